#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "engine/io/base64.h"
#include "engine/io/files.h"
#include "engine/io/json_io.h"
#include "engine/io/paths.h"
#include "engine/io/utf8.h"
#include "engine/io/zlib_codec.h"

using namespace kestro;
namespace fs = std::filesystem;

namespace {
struct TempDir {
    TempDir() {
        path = fs::temp_directory_path() /
               ("kestro_io_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
        fs::create_directories(path);
    }
    ~TempDir() { fs::remove_all(path); }
    std::string file(const std::string& name) const { return (path / name).string(); }
    fs::path path;
    static inline int counter = 0;
};
}  // namespace

TEST(Files, AtomicWriteKeepsTheOldFileWhenTheWriteFails) {
    TempDir dir;
    std::string path = dir.file("sub/fpv_settings.json");
    ASSERT_TRUE(Files::write_atomic(path, std::string("{\"v\":1}")));
    Files::fail_writes_before_rename(true);
    EXPECT_FALSE(Files::write_atomic(path, std::string("{\"v\":2, \"half")));
    Files::fail_writes_before_rename(false);
    EXPECT_EQ(Files::read_text(path).value(), "{\"v\":1}");
    // A target that cannot be created (its folder is a file) fails cleanly too.
    ASSERT_TRUE(Files::write_atomic(dir.file("blocker"), std::string("x")));
    EXPECT_FALSE(Files::write_atomic(dir.file("blocker/inner.json"), std::string("y")));
    EXPECT_TRUE(Files::write_atomic(path, std::string("{\"v\":3}")));
    EXPECT_EQ(JsonIO::read_file(path).value()["v"], 3);
}

TEST(Files, MissingFilesGiveEmptyResults) {
    TempDir dir;
    EXPECT_FALSE(Files::read_text(dir.file("nope.txt")).has_value());
    EXPECT_FALSE(JsonIO::read_file(dir.file("nope.json")).has_value());
    EXPECT_FALSE(Files::read_bytes(dir.path.string()).has_value()) << "a folder is not a file";
    EXPECT_TRUE(Files::list_dir(dir.file("none")).empty());
}

TEST(JsonIO, BrokenTextAndInvalidUtf8NeverThrow) {
    const char* bad[] = {"{", "[1,2", "{\"a\": tru}", "\"\xff\xfe\"", ""};
    for (const char* text : bad) EXPECT_FALSE(JsonIO::parse(text).has_value()) << text;
    Json j = {{"name", std::string("RC \xff\xfe pad")}};
    std::string out = JsonIO::dump(j);
    EXPECT_TRUE(Utf8::is_valid(out));
    EXPECT_TRUE(JsonIO::parse(out).has_value());
}

TEST(ZlibCodec, RoundTripAndSizeLimit) {
    Bytes data(100000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>((i * 7) % 13);
    Bytes packed = ZlibCodec::deflate(data);
    ASSERT_LT(packed.size(), data.size());
    EXPECT_EQ(ZlibCodec::inflate(packed, data.size()).value(), data);
    EXPECT_FALSE(ZlibCodec::inflate(packed, data.size() - 1).has_value()) << "over the limit";
    Bytes truncated(packed.begin(), packed.begin() + packed.size() / 2);
    EXPECT_FALSE(ZlibCodec::inflate(truncated, data.size()).has_value());
    EXPECT_FALSE(ZlibCodec::inflate(Bytes{1, 2, 3, 4}, 1000).has_value());
}

TEST(Base64, KnownVectorsAndRejects) {
    struct Case {
        std::string plain, coded;
    };
    const Case cases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"}};
    for (const Case& c : cases) {
        Bytes b(c.plain.begin(), c.plain.end());
        EXPECT_EQ(Base64::encode(b), c.coded);
        EXPECT_EQ(Base64::decode(c.coded).value(), b);
    }
    for (const char* bad : {"Zg=", "Z===", "Zm9v!A==", "Zg==Zg==", "=Zg="})
        EXPECT_FALSE(Base64::decode(bad).has_value()) << bad;
}

TEST(Utf8, CyrillicLengthsAndBadSequences) {
    EXPECT_EQ(Utf8::length("ПУСТЫНЯ №1"), 10u);
    EXPECT_EQ(Utf8::truncate("КЕСТРО", 3), "КЕС");
    EXPECT_FALSE(Utf8::is_valid("\xd0"));
    EXPECT_FALSE(Utf8::is_valid("\xc0\xaf"));  // overlong
    EXPECT_EQ(Utf8::sanitize("a\xffz"), "a\xef\xbf\xbdz");
}

TEST(Paths, EnvironmentOverridesAndAssetResolution) {
    setenv("KESTRO_USER_DIR", "/tmp/kestro_user_x", 1);
    setenv("KESTRO_DATA", "/tmp/kestro_data_x", 1);
    Paths::reload();
    EXPECT_EQ(Paths::user_path("fpv_settings.json"), "/tmp/kestro_user_x/fpv_settings.json");
    EXPECT_EQ(Paths::resolve("assets/fonts/Inter-Medium.otf"),
              "/tmp/kestro_data_x/assets/fonts/Inter-Medium.otf");
    EXPECT_EQ(Paths::resolve("/abs/x.png"), "/abs/x.png");
    unsetenv("KESTRO_USER_DIR");
    unsetenv("KESTRO_DATA");
    Paths::reload();
}
