#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kestro {

using Bytes = std::vector<uint8_t>;

// Plain file access that never throws: a failure is an empty result or false.
class Files {
public:
    static bool exists(const std::string& path);
    static bool is_dir(const std::string& path);
    static std::optional<std::string> read_text(const std::string& path);
    static std::optional<Bytes> read_bytes(const std::string& path);
    // Writes a temporary file beside the target, then renames it over the target, so a crash
    // mid-save never leaves a broken file. Creates missing parent folders.
    static bool write_atomic(const std::string& path, const std::string& data);
    static bool write_atomic(const std::string& path, const Bytes& data);
    static bool make_dirs(const std::string& path);
    static bool rename(const std::string& from, const std::string& to);
    static bool remove(const std::string& path);
    // Names (not paths) of the entries of a folder, sorted.
    static std::vector<std::string> list_dir(const std::string& path);

    // Test hook: makes the next atomic writes fail after the temporary file was written.
    static void fail_writes_before_rename(bool fail);
};

}  // namespace kestro
