/*
 * Wraps stdio, POSIX and std::filesystem calls and reports failure as false, an empty optional or
 * a shorter list. Both write_atomic overloads go through write_atomic_raw, which writes and syncs
 * a temporary file and then renames it over the target. Both readers share read_whole, which sizes
 * its buffer from the open file. Temporary names end in TEMP_SUFFIX, which is also how
 * remove_stale_temps recognises leftovers.
 */
#include "engine/io/files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#include "engine/core/log.h"

namespace kestro {

namespace fs = std::filesystem;

namespace {
// Stays on until switched off again, failing each atomic write that gets as far as the rename.
bool fail_before_rename = false;

// "<target>.<tag>.kestro-tmp": the tag is this process's id, a per-process counter and a random
// word, so neither a second running copy nor a recycled process id can pick the same name.
constexpr const char* TEMP_SUFFIX = ".kestro-tmp";

std::string temp_name_for(const std::string& path) {
    // Atomic, so threads saving at the same moment still draw different numbers.
    static std::atomic<uint64_t> counter{0};
    static const uint64_t salt = std::random_device{}();
    char tag[64];
    std::snprintf(tag, sizeof tag, ".%ld.%llu.%llx", static_cast<long>(::getpid()),
                  static_cast<unsigned long long>(counter++), static_cast<unsigned long long>(salt));
    return path + tag + TEMP_SUFFIX;
}

void log_write_failure(const std::string& path, int err) {
    Log::warn("Файл не записан: " + path + " (" + std::strerror(err) + ")");
}

// Returns 0 or the errno of the first failing step.
int write_all(const std::string& path, const char* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return errno;
    int err = 0;
    // A short write may leave errno at 0; EIO stands in, because 0 means success to the caller. An
    // empty buffer may have a null pointer, so fwrite is skipped for it.
    if (size != 0 && std::fwrite(data, 1, size, f) != size) err = errno ? errno : EIO;
    if (std::fflush(f) != 0 && !err) err = errno;
    // fflush hands stdio's buffer to the kernel and fsync asks for it to reach the disk, so the
    // order matters. Later steps run even after an error, so the file gets closed, and the first
    // error is kept.
    if (::fsync(fileno(f)) != 0 && !err) err = errno;
    if (std::fclose(f) != 0 && !err) err = errno;
    return err;
}

bool write_atomic_raw(const std::string& path, const char* data, size_t size) {
    std::error_code ec;
    fs::path target(path);
    // A failure here is not checked: opening the temporary file then fails and supplies the
    // reason.
    if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
    // Being in the target's own folder keeps the rename within one file system, where it replaces
    // the target in one step.
    std::string tmp = temp_name_for(path);
    if (int err = write_all(tmp, data, size)) {
        fs::remove(tmp, ec);
        log_write_failure(path, err);
        return false;
    }
    if (fail_before_rename) {
        fs::remove(tmp, ec);
        return false;
    }
    fs::rename(tmp, target, ec);
    if (ec) {
        fs::remove(tmp, ec);
        log_write_failure(path, ec.value());
        return false;
    }
    return true;
}
}  // namespace

bool Files::exists(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::exists(path, ec);
}

bool Files::is_dir(const std::string& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

namespace {
// The whole file, or nothing when it is missing, unreadable or larger than max_bytes. The size is
// taken from the opened file, so a file renamed over the path meanwhile is never read half.
template <class Buffer>
std::optional<Buffer> read_whole(const std::string& path, uint64_t max_bytes) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return std::nullopt;
    struct stat st {};
    std::optional<Buffer> out;
    // Folders and devices are turned away, since their st_size is no content length. The limit is
    // checked before memory is allocated.
    if (::fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode) && uint64_t(st.st_size) <= max_bytes) {
        Buffer data(static_cast<size_t>(st.st_size), 0);
        // An empty file succeeds with an empty buffer. A file that shrinks after fstat reads short
        // and gives nothing.
        if (data.empty() || std::fread(data.data(), 1, data.size(), f) == data.size()) out = std::move(data);
    }
    std::fclose(f);
    return out;
}
}  // namespace

std::optional<Bytes> Files::read_bytes(const std::string& path, uint64_t max_bytes) {
    return read_whole<Bytes>(path, max_bytes);
}

std::optional<std::string> Files::read_text(const std::string& path, uint64_t max_bytes) {
    return read_whole<std::string>(path, max_bytes);
}

bool Files::write_atomic(const std::string& path, const std::string& data) {
    return write_atomic_raw(path, data.data(), data.size());
}

bool Files::write_atomic(const std::string& path, const Bytes& data) {
    return write_atomic_raw(path, reinterpret_cast<const char*>(data.data()), data.size());
}

bool Files::make_dirs(const std::string& path) {
    std::error_code ec;
    fs::create_directories(path, ec);
    // Asks for the end state, because create_directories returns false for a folder that already
    // exists.
    return fs::is_directory(path, ec);
}

bool Files::rename(const std::string& from, const std::string& to) {
    std::error_code ec;
    fs::rename(from, to, ec);
    return !ec;
}

// Also false when there was nothing to remove.
bool Files::remove(const std::string& path) {
    std::error_code ec;
    return fs::remove(path, ec);
}

std::vector<std::string> Files::list_dir(const std::string& path) {
    std::vector<std::string> names;
    std::error_code ec;
    // An error ends the walk and keeps the names gathered so far; a missing folder gives an empty
    // list.
    for (auto it = fs::directory_iterator(path, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
        names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

bool Files::is_temp_name(const std::string& name) {
    std::string_view n(name), suffix(TEMP_SUFFIX);
    // The bare suffix does not count as a temporary name; something must precede it.
    return n.size() > suffix.size() && n.substr(n.size() - suffix.size()) == suffix;
}

void Files::remove_stale_temps(const std::string& dir, double max_age_s) {
    std::error_code ec;
    auto now = fs::file_time_type::clock::now();
    for (const std::string& name : list_dir(dir)) {
        if (!is_temp_name(name)) continue;
        fs::path p = fs::path(dir) / name;
        auto written = fs::last_write_time(p, ec);
        if (ec) continue;
        // The age limit spares a save in progress: at the default 600 seconds, another copy's file
        // written 30 seconds ago stays.
        if (std::chrono::duration<double>(now - written).count() > max_age_s) fs::remove(p, ec);
    }
}

void Files::fail_writes_before_rename(bool fail) {
    fail_before_rename = fail;
}

}  // namespace kestro
