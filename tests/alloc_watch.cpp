/*
 * Replaces global operator new and delete so that requests report their size through t_largest, a
 * per-thread pointer to the innermost live watch's counter. A watch redirects the pointer to
 * itself and restores it on destruction, so watches must end in reverse order on their own thread.
 */
#include "tests/alloc_watch.h"

#include <cstdlib>
#include <new>

namespace {

// Plain data, so reading it inside operator new allocates nothing itself.
thread_local size_t* t_largest = nullptr;

void* allocate(size_t n) {
    if (t_largest && n > *t_largest) *t_largest = n;
    // malloc(0) may return null, which would read as a failure here, so zero bytes become one.
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}

}  // namespace

void* operator new(size_t n) {
    return allocate(n);
}
void* operator new[](size_t n) {
    return allocate(n);
}
void* operator new(size_t n, const std::nothrow_t&) noexcept {
    if (t_largest && n > *t_largest) *t_largest = n;
    return std::malloc(n ? n : 1);
}
void* operator new[](size_t n, const std::nothrow_t&) noexcept {
    if (t_largest && n > *t_largest) *t_largest = n;
    return std::malloc(n ? n : 1);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}

namespace kestro::test {

AllocWatch::AllocWatch() : _outer(t_largest) {
    t_largest = &_largest;
}

AllocWatch::~AllocWatch() {
    // A nested peak counts outside too: inner 500 over outer 200 leaves the outer at 500.
    if (_outer && _largest > *_outer) *_outer = _largest;
    t_largest = _outer;
}

}  // namespace kestro::test
