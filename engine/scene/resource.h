#pragma once

#include <cstdint>
#include <string>

namespace kestro {

// Base of the shared scene resources (meshes, materials, textures): a unique run-time id that caches
// key on, an optional name, and a version that grows on every change so the renderer uploads once.
class Resource {
public:
    virtual ~Resource() = default;

    uint64_t id() const { return _id; }
    const std::string& resource_name() const { return _name; }
    void set_resource_name(std::string name) { _name = std::move(name); }

    uint64_t version() const { return _version; }
    // Call after editing a resource's public fields, so a renderer that uploaded it uploads again.
    void mark_changed() { ++_version; }

protected:
    Resource();
    // A copy is a new resource: new id, same name, fresh version.
    Resource(const Resource& other);
    Resource& operator=(const Resource& other);

private:
    uint64_t _id;
    std::string _name;
    uint64_t _version = 1;
};

}  // namespace kestro
