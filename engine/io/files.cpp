#include "engine/io/files.h"

#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace kestro {

namespace fs = std::filesystem;

namespace {
bool fail_before_rename = false;

bool write_all(const std::string& path, const char* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
    ok = std::fflush(f) == 0 && ok;
    ok = ::fsync(fileno(f)) == 0 && ok;
    ok = std::fclose(f) == 0 && ok;
    return ok;
}

bool write_atomic_raw(const std::string& path, const char* data, size_t size) {
    std::error_code ec;
    fs::path target(path);
    if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
    std::string tmp = path + ".tmp";
    if (!write_all(tmp, data, size)) {
        fs::remove(tmp, ec);
        return false;
    }
    if (fail_before_rename) return false;
    fs::rename(tmp, target, ec);
    if (ec) {
        fs::remove(tmp, ec);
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

std::optional<Bytes> Files::read_bytes(const std::string& path) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    Bytes data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return data;
}

std::optional<std::string> Files::read_text(const std::string& path) {
    auto bytes = read_bytes(path);
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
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
    return fs::is_directory(path, ec);
}

bool Files::rename(const std::string& from, const std::string& to) {
    std::error_code ec;
    fs::rename(from, to, ec);
    return !ec;
}

bool Files::remove(const std::string& path) {
    std::error_code ec;
    return fs::remove(path, ec);
}

std::vector<std::string> Files::list_dir(const std::string& path) {
    std::vector<std::string> names;
    std::error_code ec;
    for (auto it = fs::directory_iterator(path, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
        names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

void Files::fail_writes_before_rename(bool fail) {
    fail_before_rename = fail;
}

}  // namespace kestro
