#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace kestro::content {

// Values made once per key for the whole run, shared by the generators' worker threads: the first
// caller of a key makes it while later callers of that key wait, and other keys are not held up.
template <class V>
class OnceCache {
public:
    template <class Make>
    const V& get(const std::string& key, Make make) {
        Entry* e;
        {
            std::lock_guard<std::mutex> lock(_mutex);
            std::unique_ptr<Entry>& slot = _entries[key];
            if (!slot) slot = std::make_unique<Entry>();
            e = slot.get();  // entries are never removed, so it stays valid
        }
        std::call_once(e->once, [&] { e->value = make(); });
        return e->value;
    }

private:
    struct Entry {
        std::once_flag once;
        V value;
    };
    std::mutex _mutex;
    std::map<std::string, std::unique_ptr<Entry>> _entries;
};

}  // namespace kestro::content
