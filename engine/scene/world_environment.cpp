/*
 * Searches a node tree depth first, testing a parent before its children, and stops at the first
 * WorldEnvironment it meets.
 */
#include "engine/scene/world_environment.h"

namespace kestro {

WorldEnvironment* WorldEnvironment::find_first(Node* root) {
    if (!root) return nullptr;
    if (auto* env = dynamic_cast<WorldEnvironment*>(root)) return env;
    for (const auto& c : root->children()) {
        if (auto* env = find_first(c.get())) return env;
    }
    return nullptr;
}

}  // namespace kestro
