#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/io/paths.h"
#include "scripts/maps/maps.h"

// An empty asset folder as the data root for as long as it lives, the map caches empty before and after.
struct EmptyAssets {
    EmptyAssets()
        : dir(std::filesystem::temp_directory_path() /
              ("kestro_bench_assets_" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(dir / "assets");
        ::setenv("KESTRO_DATA", dir.c_str(), 1);
        kestro::Paths::reload();
        kestro::Maps::clear_caches();
    }
    ~EmptyAssets() {
        kestro::Maps::clear_caches();
        std::filesystem::remove_all(dir);
    }
    std::filesystem::path dir;
};
