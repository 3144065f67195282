#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/io/files.h"
#include "engine/io/gltf_loader.h"

// The loader reads from a path: each input goes through one file of this process's own.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = "/tmp/kestro_gltf_fuzz_" + std::to_string(::getpid()) +
                                    (size > 0 && data[0] == '{' ? ".gltf" : ".glb");
    kestro::Files::write_atomic(path, kestro::Bytes(data, data + size));
    kestro::GltfLoader::load(path);
    return 0;
}
