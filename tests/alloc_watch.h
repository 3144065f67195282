#pragma once

#include <cstddef>

namespace kestro::test {

// The largest single allocation (operator new) this thread makes while the watch lives: proof that a
// reader of outside input never reserves memory sized by a number the input only claims.
class AllocWatch {
public:
    AllocWatch();
    ~AllocWatch();
    AllocWatch(const AllocWatch&) = delete;
    AllocWatch& operator=(const AllocWatch&) = delete;
    size_t largest() const { return _largest; }

private:
    size_t _largest = 0;
    size_t* _outer = nullptr;
};

}  // namespace kestro::test
