/*
 * Checks the file, JSON, compression, Base64, UTF-8 and path helpers, mostly at their limits and
 * on broken input, where they are expected to return an empty result and not throw. File tests
 * work in a TempDir of their own that disappears with the test. The write-failure switch, the log
 * capture and the environment variables apply to the whole process, so a test that changes one
 * puts it back before it ends.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "engine/core/log.h"
#include "engine/io/base64.h"
#include "engine/io/files.h"
#include "engine/io/json_io.h"
#include "engine/io/paths.h"
#include "engine/io/utf8.h"
#include "engine/io/zlib_codec.h"

using namespace kestro;
namespace fs = std::filesystem;

namespace {
// A scratch folder that lives as long as the object. The process id separates test programs
// running side by side and the counter separates folders within one program; the destructor also
// runs when a failed ASSERT leaves the test early.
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
    // The folder `sub` doesn't exist yet, so the first write must create it as well.
    std::string path = dir.file("sub/fpv_settings.json");
    ASSERT_TRUE(Files::write_atomic(path, std::string("{\"v\":1}")));
    // From here on writes stop before the rename, the step that puts new content in place. The
    // target must still hold version 1 and nothing of the half-written version 2.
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

TEST(Files, EveryWriteUsesATemporaryFileOfItsOwnAndLogsAFailureWithThePath) {
    TempDir dir;
    std::string path = dir.file("fpv_settings.json");
    Files::fail_writes_before_rename(true);
    Files::write_atomic(path, std::string("a"));
    Files::write_atomic(path, std::string("b"));
    Files::fail_writes_before_rename(false);
    EXPECT_TRUE(Files::list_dir(dir.path.string()).empty()) << "a failed write leaves no temporary file";
    // A folder that is a file stands for any unwritable place (the tests may run as root).
    ASSERT_TRUE(Files::write_atomic(dir.file("blocker"), std::string("x")));
    std::string log;
    // The log writes into a local string, so the capture has to be taken off again before that
    // string is destroyed.
    Log::set_capture(&log);
    EXPECT_FALSE(Files::write_atomic(dir.file("blocker/x.json"), std::string("y")));
    Log::set_capture(nullptr);
    EXPECT_NE(log.find(dir.file("blocker/x.json")), std::string::npos) << log;
    EXPECT_NE(log.find("Not a directory"), std::string::npos) << log;
}

TEST(Files, TwoWritingCopiesNeverLeaveATornOrEmptyFile) {
    TempDir dir;
    std::string path = dir.file("fpv_settings.json");
    // Gives the readers a complete file from the start; without it, a read before the first write
    // of a child would count as bad.
    ASSERT_TRUE(JsonIO::write_file(path, Json{{"writer", -1}}));
    auto writer = [&](int id) {
        // The padding of 20000 characters, all `a` for writer 0 and all `b` for writer 1, makes
        // the file long enough for a partial write to show up as broken JSON.
        Json big = {{"writer", id}, {"pad", std::string(20000, 'a' + id)}};
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
        while (std::chrono::steady_clock::now() < until) JsonIO::write_file(path, big);
        // Ends the child at once without running destructors. A normal return would go on with the
        // test in the child and delete the folder the parent is still using.
        std::_Exit(0);
    };
    pid_t kids[2];
    for (int id = 0; id < 2; ++id)
        if ((kids[id] = ::fork()) == 0) writer(id);
    int reads = 0, bad = 0;
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    while (std::chrono::steady_clock::now() < until) {
        std::optional<Json> j = JsonIO::read_file(path);
        ++reads;
        // A read counts as bad when the file is missing, doesn't parse or lacks the key.
        if (!j || !j->contains("writer")) ++bad;
    }
    // Both writers must be finished before the folder is listed, since a running one may rightly
    // have a temporary file there.
    for (pid_t kid : kids) ::waitpid(kid, nullptr, 0);
    EXPECT_EQ(bad, 0) << "of " << reads << " reads";
    for (const std::string& name : Files::list_dir(dir.path.string()))
        EXPECT_FALSE(Files::is_temp_name(name)) << name;
}

TEST(Files, ReadersRefuseFilesAboveTheirLimit) {
    TempDir dir;
    std::string path = dir.file("big.bin");
    ASSERT_TRUE(Files::write_atomic(path, std::string(1000, 'x')));
    // The limit is inclusive: 1000 bytes pass a limit of 1000. At 999 the whole read is refused,
    // and no shortened content comes back.
    EXPECT_EQ(Files::read_bytes(path, 1000).value().size(), 1000u);
    EXPECT_FALSE(Files::read_bytes(path, 999).has_value());
    EXPECT_FALSE(Files::read_text(path, 999).has_value());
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
    // The two invalid bytes sit inside a string value. Dump has to replace them, so that its
    // output is valid UTF-8 and can be parsed again.
    Json j = {{"name", std::string("RC \xff\xfe pad")}};
    std::string out = JsonIO::dump(j);
    EXPECT_TRUE(Utf8::is_valid(out));
    EXPECT_TRUE(JsonIO::parse(out).has_value());
}

TEST(JsonIO, NestingIsLimited) {
    // nested(3) gives `[[[]]]`. The deepest allowed level is MAX_DEPTH itself; 160000 levels stand
    // for input that could exhaust the stack of a recursive parser.
    auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    EXPECT_TRUE(JsonIO::parse(nested(JsonIO::MAX_DEPTH)).has_value());
    EXPECT_FALSE(JsonIO::parse(nested(JsonIO::MAX_DEPTH + 1)).has_value());
    EXPECT_FALSE(JsonIO::parse(nested(160000)).has_value());
    // Objects count towards the depth just as arrays do.
    std::string objects;
    for (int i = 0; i < 1000; ++i) objects += "{\"a\":";
    objects += "1" + std::string(1000, '}');
    EXPECT_FALSE(JsonIO::parse(objects).has_value());
    // Brackets inside strings, escaped quotes among them, open nothing.
    const std::string in_text = "[\"\\\"" + std::string(1000, '[') + "\"]";
    EXPECT_TRUE(JsonIO::parse(in_text).has_value());
}

TEST(ZlibCodec, RoundTripAndSizeLimit) {
    Bytes data(100000);
    // The values repeat every 13 bytes (0, 7, 1, 8, 2 and so on), so the data is sure to shrink.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>((i * 7) % 13);
    Bytes packed = ZlibCodec::deflate(data);
    ASSERT_LT(packed.size(), data.size());
    EXPECT_EQ(ZlibCodec::inflate(packed, data.size()).value(), data);
    EXPECT_FALSE(ZlibCodec::inflate(packed, data.size() - 1).has_value()) << "over the limit";
    // Half a stream unpacks to a valid beginning, yet the result must be empty, so a caller never
    // takes partial data for the whole.
    Bytes truncated(packed.begin(), packed.begin() + packed.size() / 2);
    EXPECT_FALSE(ZlibCodec::inflate(truncated, data.size()).has_value());
    EXPECT_FALSE(ZlibCodec::inflate(Bytes{1, 2, 3, 4}, 1000).has_value());
}

// One spare byte gives two padding signs: `f` is 01100110, split into 011001 (Z) and 10 filled up
// to 100000 (g). `Zh==` would yield the same byte with a stray low bit set, and refusing it leaves
// one valid spelling per value.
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
    // Wrong lengths, misplaced padding, foreign bytes, non-zero padding bits, white space inside.
    for (const char* bad : {"Zg=", "Z===", "Zm9v!A==", "Zg==Zg==", "=Zg=", "Zh==", "Zm9=", "Zm9v Ym Fy", "Zm\n9v"})
        EXPECT_FALSE(Base64::decode(bad).has_value()) << bad;
    EXPECT_EQ(Base64::decode(" \tZm9v\r\n").value(), Bytes({'f', 'o', 'o'})) << "white space at the ends";
}

TEST(Utf8, CyrillicLengthsAndBadSequences) {
    // Lengths count code points: these 10 take 19 bytes, two for each Cyrillic letter and three
    // for the number sign. Truncate counts the same way and so never cuts through a letter.
    EXPECT_EQ(Utf8::length("ПУСТЫНЯ №1"), 10u);
    EXPECT_EQ(Utf8::truncate("КЕСТРО", 3), "КЕС");
    EXPECT_FALSE(Utf8::is_valid("\xd0"));
    EXPECT_FALSE(Utf8::is_valid("\xc0\xaf"));  // overlong
    // The single bad byte turns into the three-byte replacement character, so the text can grow.
    EXPECT_EQ(Utf8::sanitize("a\xffz"), "a\xef\xbf\xbdz");
    // Code points without a UTF-8 form encode as the replacement character.
    for (char32_t cp : {char32_t(0xD800), char32_t(0xDFFF), char32_t(0x110000), char32_t(0xFFFFFFFF)})
        EXPECT_EQ(Utf8::encode(cp), "\xef\xbf\xbd") << std::hex << uint32_t(cp);
    EXPECT_EQ(Utf8::encode(char32_t(0x10FFFF)), "\xf4\x8f\xbf\xbf");
}

TEST(Paths, EnvironmentOverridesAndAssetResolution) {
    setenv("KESTRO_USER_DIR", "/tmp/kestro_user_x", 1);
    setenv("KESTRO_DATA", "/tmp/kestro_data_x", 1);
    // The variables take effect on reload, which is why it is called after setting them and again
    // after removing them; otherwise later tests would keep these folders.
    Paths::reload();
    EXPECT_EQ(Paths::user_path("fpv_settings.json"), "/tmp/kestro_user_x/fpv_settings.json");
    EXPECT_EQ(Paths::resolve("assets/fonts/Inter-Medium.otf"),
              "/tmp/kestro_data_x/assets/fonts/Inter-Medium.otf");
    // An absolute path is returned as it is, without the data folder in front.
    EXPECT_EQ(Paths::resolve("/abs/x.png"), "/abs/x.png");
    unsetenv("KESTRO_USER_DIR");
    unsetenv("KESTRO_DATA");
    Paths::reload();
}
