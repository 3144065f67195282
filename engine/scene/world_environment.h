#pragma once

#include "engine/core/node.h"
#include "engine/scene/environment.h"

namespace kestro {

// Holds the environment of the world it belongs to; the renderer finds the first one in the tree.
class WorldEnvironment : public Node {
public:
    explicit WorldEnvironment(std::string name = "WorldEnvironment") : Node(std::move(name)) {}

    Environment& environment() { return _environment; }
    const Environment& environment() const { return _environment; }

    // The first one under `root` in tree order (root included), or null.
    static WorldEnvironment* find_first(Node* root);

private:
    Environment _environment;
};

}  // namespace kestro
