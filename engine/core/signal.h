#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kestro {

// A synchronous notification: listeners run in connection order. A listener connected with an owner's
// lifetime token is dropped once the owner is gone, so a signal never calls into freed memory.
template <class... Args>
class Signal {
public:
    using Id = uint64_t;

    Id connect(std::function<void(Args...)> fn) { return add(std::nullopt, std::move(fn)); }
    Id connect(std::weak_ptr<void> owner, std::function<void(Args...)> fn) {
        return add(std::move(owner), std::move(fn));
    }
    // Any object with a lifetime() token (every Node).
    template <class Owner>
    Id connect(const Owner* owner, std::function<void(Args...)> fn) {
        return add(owner->lifetime(), std::move(fn));
    }

    void disconnect(Id id) {
        for (auto& s : *_slots)
            if (s.id == id) s.fn = nullptr;
    }
    void disconnect_all() {
        for (auto& s : *_slots) s.fn = nullptr;
    }
    size_t listener_count() const {
        size_t n = 0;
        for (auto& s : *_slots)
            if (s.fn && !s.dead()) ++n;
        return n;
    }

    void emit(Args... args) const {
        // Listeners may connect or disconnect while we run; walk the ones present at the start.
        auto slots = _slots;
        auto depth = _depth;  // the signal may die inside a listener
        ++*depth;
        const size_t count = slots->size();
        for (size_t i = 0; i < count; ++i) {
            auto& s = (*slots)[i];
            if (!s.fn || s.dead()) continue;
            auto fn = s.fn;
            fn(args...);
        }
        // Compact only when no outer emit is walking the list by index.
        if (--*depth == 0) std::erase_if(*slots, [](const Slot& s) { return !s.fn || s.dead(); });
    }

private:
    struct Slot {
        Id id;
        std::optional<std::weak_ptr<void>> owner;
        std::function<void(Args...)> fn;
        bool dead() const { return owner && owner->expired(); }
    };
    Id add(std::optional<std::weak_ptr<void>> owner, std::function<void(Args...)> fn) {
        Id id = ++_next;
        _slots->push_back({id, std::move(owner), std::move(fn)});
        return id;
    }

    std::shared_ptr<std::vector<Slot>> _slots = std::make_shared<std::vector<Slot>>();
    std::shared_ptr<int> _depth = std::make_shared<int>(0);
    Id _next = 0;
};

}  // namespace kestro
