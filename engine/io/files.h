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
    // No reader loads more than this unless it asks for a limit of its own.
    static constexpr uint64_t MAX_READ = uint64_t(1) << 30;
    static constexpr double STALE_TEMP_AGE_S = 600.0;

    static bool exists(const std::string& path);
    static bool is_dir(const std::string& path);
    // A file larger than max_bytes reads as nothing, like a missing one.
    static std::optional<std::string> read_text(const std::string& path, uint64_t max_bytes = MAX_READ);
    static std::optional<Bytes> read_bytes(const std::string& path, uint64_t max_bytes = MAX_READ);
    // Writes a temporary file of its own beside the target (unique per process and write, so two
    // running copies never share one), then renames it over the target: a crash mid-save never leaves
    // a broken file, and the last writer wins. Creates missing parent folders. A failure is logged
    // with the file's full path and the reason.
    static bool write_atomic(const std::string& path, const std::string& data);
    static bool write_atomic(const std::string& path, const Bytes& data);
    // Removes this game's temporary files in a folder that are older than max_age_s (left by a copy
    // that died mid-save).
    static void remove_stale_temps(const std::string& dir, double max_age_s = STALE_TEMP_AGE_S);
    // Whether a folder entry's name is one of this game's temporary files.
    static bool is_temp_name(const std::string& name);
    static bool make_dirs(const std::string& path);
    static bool rename(const std::string& from, const std::string& to);
    static bool remove(const std::string& path);
    // Names (not paths) of the entries of a folder, sorted.
    static std::vector<std::string> list_dir(const std::string& path);

    // Test hook: makes the next atomic writes fail after the temporary file was written.
    static void fail_writes_before_rename(bool fail);
};

}  // namespace kestro
