#include "engine/scene/resource.h"

#include <atomic>

namespace kestro {

namespace {
uint64_t next_id() {
    static std::atomic<uint64_t> counter{0};
    return ++counter;
}
}  // namespace

Resource::Resource() : _id(next_id()) {}

Resource::Resource(const Resource& other) : _id(next_id()), _name(other._name) {}

Resource& Resource::operator=(const Resource& other) {
    // Keeps its own id: assigning content does not make it the other resource.
    _name = other._name;
    mark_changed();
    return *this;
}

}  // namespace kestro
