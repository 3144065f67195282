#pragma once

#include <memory>
#include <optional>
#include <string>

#include "engine/scene/node_3d.h"

namespace kestro {

// Models (glTF scenes) by asset path, read from disk once and kept for the whole run; a missing or
// broken file is remembered as none. Instances share the cached meshes and materials. Main thread
// only.
class ModelCache {
public:
    // The cached scene, not to be attached anywhere; null when missing.
    static const Node3D* get(const std::string& path);
    // A fresh copy of the scene to place; null when missing.
    static std::unique_ptr<Node3D> instance(const std::string& path);
    // The scene's bounds in its own axes, measured once; none when missing or empty.
    static std::optional<AABB> bounds(const std::string& path);
    static bool contains(const std::string& path);
};

}  // namespace kestro
