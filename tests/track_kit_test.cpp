/*
 * Follows track data along each of its routes: to a share code and back, to a file and back, from
 * a map's gates to items, and from items into a built map with collision. A code is the prefix
 * FPV1, a byte count and Base64 of zlib-packed JSON, joined by colons; code_of builds such codes
 * from any text so that single parts can be made wrong. Decoding and loading report failure as an
 * empty value, which is why the tests ask for empty() and expect no exceptions. Tests that touch
 * files or the ghost lap run in the TrackFiles fixture.
 */
#include "scripts/track_kit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "engine/core/rng.h"
#include "engine/io/base64.h"
#include "engine/io/files.h"
#include "engine/io/zlib_codec.h"
#include "engine/physics/collision_world.h"
#include "engine/scene/mesh_instance_3d.h"
#include "scripts/ghost_lap.h"
#include "scripts/map_collision.h"
#include "scripts/maps/maps.h"
#include "tests/alloc_watch.h"
#include "tests/game_fixture.h"

using namespace kestro;

namespace {

// Made by another zlib writer from the compact, key-sorted text of FIXTURE_TRACK.
const std::string FIXTURE_CODE =
    "FPV1:194:eJxFzsEKwjAMxvF3yTkNabqq9FVkhyJFdtjUrh5k9N3NLJ2XHD5+/"
    "MkGU0nzCuG6wVMvk0cmRiMkfkQoEGAtMRdA+EBwZAep2KxVK7t1/"
    "Md5Wu7NaqpLY3cnZNGctN67r3fMqWHDdL4cflD9+8L6Q98eS+phrjrOUamrX9b8MRc=";

// Must stay in step with FIXTURE_CODE, which is compared in both directions. The compact text of
// this track is 194 bytes long, counting the decimals of values such as 0.0 and 2.0, and that is
// the count in the code.
Json fixture_track() {
    return {{"map", 3},
            {"items",
             {{{"t", "start"}, {"p", {0.5, 0.0, -2.25}}, {"y", 3.142}},
              {{"t", "ring"}, {"p", {1.5, 2.0, -30.25}}, {"y", 0.5}},
              {{"t", "square"}, {"p", {-12.0, 2.1, -60.0}}, {"y", -0.785}},
              {{"t", "cone"}, {"p", {4.0, 0.0, -15.0}}, {"y", 0.0}}}}};
}

// A code of any text, honest about its length unless told otherwise.
std::string code_of(const std::string& text, long declared = -1) {
    // The count is in bytes, not characters. A negative declared value means the true length; zero
    // or more is written as given, even if it is a lie.
    const Bytes bytes(text.begin(), text.end());
    return "FPV1:" + std::to_string(declared < 0 ? long(bytes.size()) : declared) + ":" +
           Base64::encode(ZlibCodec::deflate(bytes));
}

struct TrackFiles : test::GameFixture {
    TrackFiles() : GameFixture("kestro_tracks") {}
    void write(const std::string& path, const std::string& text) {
        // An output stream does not create folders, so they come first. The temporary stream in
        // the next statement closes at its end, and the file can be read right after write
        // returns.
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path) << text;
    }
    // A ghost of the map's user track on disk and held by the run's ghost.
    void give_ghost(int map_id) {
        GhostLap::Lap lap;
        lap.time = 10.0;
        // Each pass appends one frame of nine floats to a flat list, so the lap holds 27 values.
        for (int i = 0; i < 3; ++i)
            lap.frames.insert(lap.frames.end(), {i * 1.0f, 0, 0, 0, 0, 0, 0, 1, 0.5f});
        // A failed ASSERT returns from this helper only; the calling test would go on.
        ASSERT_TRUE(
            Files::write_atomic(GhostLap::path_of(TrackKit::ghost_key(map_id)), GhostLap::encode(lap)));
        // With the key cleared, use_key gets a different key even when the ghost already held this
        // one, as on the second call in a test.
        main->ghost->key = "";
        main->ghost->use_key(TrackKit::ghost_key(map_id));
        ASSERT_TRUE(main->ghost->has_ghost());
    }
};

}  // namespace

TEST(TrackKit, FixtureCodeDecodesToItsTrackAndTheTrackEncodesToIt) {
    EXPECT_EQ(TrackKit::from_code(FIXTURE_CODE), fixture_track());
    // Compared character by character, so a change in key order, number format or compression
    // breaks this even when the code would still decode to the same track.
    EXPECT_EQ(TrackKit::to_code(fixture_track()), FIXTURE_CODE);
    Json odd = {{"map", 5}, {"items", {{{"t", "arch"}, {"p", {1e-3, -7.125, 99999.99}}, {"y", -3.1415}}}}};
    // A code carries the numbers unrounded: 99999.99 and -3.1415 come back as they went in. The
    // rounding to steps belongs to the editor's export.
    EXPECT_EQ(TrackKit::from_code(TrackKit::to_code(odd)), odd);
}

TEST(TrackKit, CodeFormsThatDecodeAndThatDoNot) {
    const std::string text = JsonIO::dump(fixture_track());
    // The bare Base64 data without its nine leading characters, ready to be joined to other
    // prefixes and counts.
    const std::string body = FIXTURE_CODE.substr(std::string("FPV1:194:").size());
    struct Case {
        const char* what;
        std::string code;
        bool decodes;
    };
    // The count is an upper limit, not an exact length: 195 for a text of 194 bytes decodes, 193
    // does not. It must be plain ASCII digits above zero, and there must be exactly three fields.
    // Blanks are accepted around the whole code but not inside the count.
    const Case cases[] = {
        {"spaces and line breaks around", " \n\t" + FIXTURE_CODE + "\r\n ", true},
        {"a larger count", "FPV1:195:" + body, true},
        {"a count one short", "FPV1:193:" + body, false},
        {"two fields", "FPV1:" + body, false},
        {"four fields", FIXTURE_CODE + ":x", false},
        {"lower-case prefix", "fpv1:194:" + body, false},
        {"count with a sign", "FPV1:+194:" + body, false},
        {"count with a space", "FPV1: 194:" + body, false},
        {"count in other digits", "FPV1:١٩٤:" + body, false},
        {"count zero", "FPV1:0:" + body, false},
        {"empty count", "FPV1::" + body, false},
        {"empty data", "FPV1:194:", false},
        {"not Base64", "FPV1:194:" + body.substr(0, 20) + "*" + body.substr(21), false},
        {"truncated", "FPV1:194:" + body.substr(0, body.size() - 8), false},
        {"a list", code_of("[1,2,3]"), false},
        {"an object without items", code_of("{\"map\":1}"), false},
        {"items that are no list", code_of("{\"items\":{\"t\":\"ring\"}}"), false},
        {"not JSON", code_of("{\"items\":["), false},
    };
    for (const Case& c : cases) {
        const Json got = TrackKit::from_code(c.code);
        EXPECT_EQ(!got.empty(), c.decodes) << c.what;
        // A code that decodes must give the whole track, not merely something that is not empty.
        if (c.decodes) EXPECT_EQ(got, fixture_track()) << c.what;
    }
}

// Codes made to hurt: each gives {} without reserving memory by what it claims.
TEST(TrackKit, HostileCodesGiveNothingWithoutLargeAllocations) {
    const std::string zeros(64 << 20, ' ');  // 64 MiB of blanks pack into about 64 KiB
    // Stays 16 bytes under the size limit, so the length check lets it through and the JSON parser
    // has to cope with the nesting.
    const std::string deep(TrackKit::MAX_CODE_BYTES - 16, '[');
    struct Case {
        const char* what;
        std::string code;
        size_t max_alloc;
    };
    // Codes that can be refused from their length or count get 64 KiB, those that must be unpacked
    // first get 4 MiB. The bomb declares exactly the permitted maximum, so it has to be stopped
    // while unpacking, far below its real 64 MiB.
    const Case cases[] = {
        {"a huge declared size", "FPV1:4000000000:" + FIXTURE_CODE.substr(9), 64 << 10},
        {"just above the limit", "FPV1:1048577:" + FIXTURE_CODE.substr(9), 64 << 10},
        {"a zip bomb", code_of(zeros, TrackKit::MAX_CODE_BYTES), 4 << 20},
        {"deep JSON", code_of(deep), 4 << 20},
        {"a pasted text beyond the cap", std::string(TrackKit::MAX_CODE_TEXT + 1, 'A'), 64 << 10},
    };
    for (const Case& c : cases) {
        // Starts after the cases are built, so the big strings of the test itself are not counted.
        test::AllocWatch watch;
        EXPECT_TRUE(TrackKit::from_code(c.code).empty()) << c.what;
        EXPECT_LT(watch.largest(), c.max_alloc) << c.what;
    }
}

// Random damage to a good code never crashes and never reserves much: flipped, dropped, doubled and
// inserted characters, the count changed.
TEST(TrackKit, MutatedCodesNeverCrashOrAllocateMuch) {
    // The fixed seed repeats the same damage on each run, so a failure can be reproduced.
    Rng rng(2026);
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=: \n9";
    int decoded = 0;
    // One watch spans all rounds, so the limit after the loop holds for the largest request of the
    // whole run, the test's own short strings included.
    test::AllocWatch watch;
    for (int n = 0; n < 20000; ++n) {
        std::string code = FIXTURE_CODE;
        const int edits = static_cast<int>(rng.randi_range(1, 4));
        // The check for an empty string keeps the index range below valid, since its upper end is
        // size - 1.
        for (int e = 0; e < edits && !code.empty(); ++e) {
            const size_t at = static_cast<size_t>(rng.randi_range(0, int64_t(code.size()) - 1));
            const char c = alphabet[static_cast<size_t>(rng.randi_range(0, int64_t(alphabet.size()) - 1))];
            switch (rng.randi_range(0, 3)) {
                case 0:
                    code[at] = c;
                    break;
                case 1:
                    code.erase(at, 1);
                    break;
                case 2:
                    code.insert(at, 1, c);
                    break;
                default:
                    // Doubles a piece of 1 to 12 characters in place, fewer near the end of the
                    // string. substr makes a copy first, so inserting into the same string is
                    // fine.
                    code.insert(at, code.substr(at, static_cast<size_t>(rng.randi_range(1, 12))));
                    break;
            }
        }
        const Json got = TrackKit::from_code(code);
        // Some damage is harmless: a count changed from 194 to 994 is still a valid upper limit.
        // What decodes must then have a list of items.
        if (!got.empty()) {
            ++decoded;
            ASSERT_TRUE(got["items"].is_array());
        }
    }
    EXPECT_LT(watch.largest(), size_t(256) << 10);
    // At least one damaged code has to be refused; a decoder that accepted everything would fail
    // here.
    EXPECT_LT(decoded, 20000);
}

// Hand-edited files and pasted codes: what is unusable is skipped, never thrown on.
TEST(TrackKit, UnusableEntriesAreSkipped) {
    const Json track = JsonIO::parse(R"({"map": 2, "items": [
        7, "ring", null, [1, 2, 3],
        {"t": "ring", "p": [1, 2]},
        {"t": "ring", "p": [1, "2", 3]},
        {"t": "ring", "p": [1, 2, 200000]},
        {"t": "ring", "p": "here"},
        {"t": "ring", "p": [1, 2, 3], "y": "left"},
        {"t": "ring_s", "p": [1, 2, 3, 4], "y": 0.25},
        {"p": [5, 6, 7]},
        {"t": 12, "y": 1.5},
        {"t": "cone"}
    ]})")
                           .value();
    // Four of the thirteen entries survive. A missing place or yaw becomes zero, but one that is
    // present and unusable discards the entry, as does a coordinate of 200000. A missing or
    // non-text type is kept as "". Coordinates after the third are dropped.
    const Json expected = {{"map", 2},
                           {"items",
                            {{{"t", "ring_s"}, {"p", {1, 2, 3}}, {"y", 0.25}},
                             {{"t", ""}, {"p", {5, 6, 7}}, {"y", 0.0}},
                             {{"t", ""}, {"p", {0.0, 0.0, 0.0}}, {"y", 1.5}},
                             {{"t", "cone"}, {"p", {0.0, 0.0, 0.0}}, {"y", 0.0}}}}};
    EXPECT_EQ(TrackKit::from_code(code_of(JsonIO::dump(track))), expected);
    // items_of applies the same filter to a track that did not come from a code, so callers need
    // not check the entries themselves.
    ASSERT_EQ(TrackKit::items_of(track).size(), 4u);
    EXPECT_EQ(TrackKit::items_of(track)[1].p, Vec3(5, 6, 7));
}

TEST(TrackKit, LoadReadsOnlyAnObjectWithAListOfItems) {
    TrackFiles f;
    struct Case {
        const char* what;
        const char* text;
        bool track;
    };
    const Case cases[] = {
        {"a track", R"({"items": [{"t": "ring", "p": [1, 2, 3], "y": 0}], "map": 1})", true},
        {"no JSON", "{\"items\": [", false},
        {"a list", "[{\"t\": \"ring\"}]", false},
        {"no items", "{\"map\": 1}", false},
        {"items not a list", "{\"items\": 5}", false},
    };
    // A missing file gives the same empty result as a damaged one; exists tells the two apart.
    EXPECT_TRUE(TrackKit::load_track(1).empty()) << "no file";
    for (const Case& c : cases) {
        // Each write truncates the file of the case before, so every case is read on its own.
        f.write(TrackKit::path(1), c.text);
        EXPECT_EQ(!TrackKit::load_track(1).empty(), c.track) << c.what;
    }
}

TEST(TrackKit, SaveWritesTheLayoutAndErasesTheTracksGhost) {
    TrackFiles f;
    f.give_ghost(3);
    // The keys are given out of order on purpose of the check below: the file must list them
    // sorted.
    Json track = {{"items", {{{"y", 0.5}, {"t", "ring"}, {"p", {1.25, 2, -3}}}}}};
    ASSERT_TRUE(TrackKit::save_track(3, track));
    EXPECT_EQ(track["map"], 3) << "the caller's track gets its map";
    // One space of indent per level, sorted keys and no line break at the end. Whole numbers stay
    // as they were given, 2 and not 2.0.
    const std::string expected =
        "{\n \"items\": [\n  {\n   \"p\": [\n    1.25,\n    2,\n    -3\n   ],\n   \"t\": \"ring\",\n"
        "   \"y\": 0.5\n  }\n ],\n \"map\": 3\n}";
    EXPECT_EQ(Files::read_text(TrackKit::path(3)).value_or(""), expected);
    EXPECT_EQ(TrackKit::path(3), Paths::user_path("tracks/map_3.json"));
    // The ghost was flown on the track being replaced, so its file goes with the save.
    EXPECT_FALSE(Files::exists(GhostLap::path_of("track_3")));
    EXPECT_FALSE(f.main->ghost->has_ghost()) << "the lap in memory goes too";
    EXPECT_EQ(TrackKit::load_track(3), track);

    // The save above erased the ghost, so a new one is needed to show that removing the track
    // erases it too.
    f.give_ghost(3);
    TrackKit::remove_track(3);
    EXPECT_FALSE(TrackKit::exists(3));
    EXPECT_FALSE(f.main->ghost->has_ghost());
}

// A save that cannot be written keeps the old file, the ghost and the caller's track as they were.
TEST(TrackKit, FailedSaveKeepsEverything) {
    TrackFiles f;
    struct Case {
        const char* what;
        bool folder_is_file;
    };
    for (const Case& c :
         {Case{"the rename fails", false}, Case{"a file stands where the folder goes", true}}) {
        // Clears what the previous case left, either a folder with a track or a plain file of the
        // same name.
        std::filesystem::remove_all(Paths::user_path("tracks"));
        if (c.folder_is_file) {
            f.write(Paths::user_path("tracks"), "not a folder");
        } else {
            f.write(TrackKit::path(4), "{\"items\": [], \"map\": 4}");
        }
        // Must come before writes are made to fail, because the ghost is written with write_atomic
        // as well.
        f.give_ghost(4);
        Json track = {{"items", Json::array()}};
        // Only the first case needs the forced failure. In the second, the plain file in the
        // folder's place is enough.
        Files::fail_writes_before_rename(!c.folder_is_file);
        EXPECT_FALSE(TrackKit::save_track(4, track)) << c.what;
        // The switch is global to Files and would otherwise make writes fail in the next case and
        // in later tests.
        Files::fail_writes_before_rename(false);
        // save_track adds the map number to the caller's track only once the write has succeeded.
        EXPECT_FALSE(track.contains("map")) << c.what;
        EXPECT_TRUE(Files::exists(GhostLap::path_of("track_4"))) << c.what;
        EXPECT_TRUE(f.main->ghost->has_ghost()) << c.what;
        if (!c.folder_is_file) EXPECT_EQ(Files::read_text(TrackKit::path(4)), "{\"items\": [], \"map\": 4}");
    }
}

TEST(TrackKit, GatesBecomeRingsByRadius) {
    struct Case {
        float r;
        const char* t;
    };
    // Both limits belong to the middle size: below 2.2 is small, above 4.0 is large, and 2.2 and
    // 4.0 themselves give a plain ring.
    const Case cases[] = {
        {2.6f, "ring"}, {2.19f, "ring_s"}, {4.01f, "ring_l"}, {2.2f, "ring"}, {4.0f, "ring"}};
    std::vector<Gate> gates;
    for (const Case& c : cases) gates.push_back({Vec3(1, 2, 3), glm::normalize(Vec3(1, 0, -1)), c.r});
    const Json items = TrackKit::from_gates(gates);
    ASSERT_EQ(items.size(), gates.size());
    for (size_t i = 0; i < gates.size(); ++i) {
        EXPECT_EQ(items[i]["t"], cases[i].t) << cases[i].r;
        EXPECT_EQ(items[i]["p"], Json({1.0f, 2.0f, 3.0f}));
        // The yaw is atan2(x, z) of the gate's direction, so (1, 0, -1) gives 135 degrees, about
        // 2.356.
        EXPECT_NEAR(items[i]["y"].get<double>(), std::atan2(1.0, -1.0), 1e-6);
    }
}

TEST(TrackKit, ItemTableAndLift) {
    struct Case {
        const char* t;
        float lift;
    };
    // An unknown type gets the lift of a plain ring, so the function has an answer for any name.
    const Case cases[] = {{"arch", 1.75f},  {"square", 2.1f}, {"ring", 3.6f},
                          {"ring_s", 2.1f}, {"ring_l", 5.6f}, {"nothing", 3.6f}};
    for (const Case& c : cases) EXPECT_NEAR(TrackKit::gate_lift(c.t), c.lift, 1e-6f) << c.t;
    // An unknown type has no table row, so callers of info must be ready for a null pointer.
    EXPECT_EQ(TrackKit::info("nothing"), nullptr);
    EXPECT_TRUE(TrackKit::is_gate("arch"));
    EXPECT_FALSE(TrackKit::is_gate("start"));
    // Pins positions in the table, since rows are also addressed by number, as in the editor's
    // palette.
    EXPECT_STREQ(TrackKit::ITEMS[9].name, "Ящики");
    EXPECT_STREQ(TrackKit::ITEMS[18].t, "table");
}

// A map built for a track: its own rings go, the track's gates join in list order, the start pad moves
// the spawn, unknown items add nothing, and the items collide in flight.
TEST(TrackKit, PopulatedItemsFormTheCourseAndCollide) {
    const Json track = {{"items",
                         {{{"t", "ring"}, {"p", {0, 4, -20}}, {"y", 0.0}},
                          {{"t", "start"}, {"p", {1, 0, 2}}, {"y", 0.5}},
                          {{"t", "rocket"}, {"p", {9, 9, 9}}},
                          {{"t", "arch"}, {"p", {10, 1.75, -40}}, {"y", PI * 0.5}},
                          {{"t", "start"}, {"p", {2, 0, 3}}, {"y", 1.0}},
                          {{"t", "container"}, {"p", {-20, 0, -30}}}}}};
    MapMeta meta = Maps::build(0, 0.5f, track);
    // Only the ring and the arch are gates; the pads, the container and the unknown rocket add
    // none.
    ASSERT_EQ(meta.gates.size(), 2u);
    ASSERT_EQ(meta.gate_nodes.size(), 2u);
    EXPECT_EQ(meta.gates[0].pos, Vec3(0, 4, -20));
    // Yaw 0 points along +z and a quarter turn along +x, the inverse of the atan2(x, z) used when
    // gates become items.
    EXPECT_NEAR(meta.gates[0].dir.z, 1.0f, 1e-6f);
    EXPECT_EQ(meta.gates[0].r, 3.0f);
    EXPECT_FALSE(meta.gates[0].is_rect());
    EXPECT_NEAR(meta.gates[1].dir.x, 1.0f, 1e-6f);
    EXPECT_EQ(meta.gates[1].hw, 2.5f);
    EXPECT_EQ(meta.gates[1].hh, 1.5f);
    EXPECT_FALSE(meta.std_gates.empty());
    EXPECT_TRUE(meta.custom);
    EXPECT_EQ(meta.spawn, Vec3(2, 0.12f, 3)) << "the later start pad wins";
    // The drone's yaw is the pad's plus half a turn.
    EXPECT_NEAR(meta.spawn_yaw, 1.0f + PI, 1e-6f);
    // One tagged node per list entry, the rocket and the first pad included, although neither
    // shapes the course.
    EXPECT_EQ(meta.node->find_all_by_tag("track_item").size(), 6u);

    SceneTree tree;
    // Hands the node over to the tree, so checks that go through meta.node have to come before
    // this.
    tree.root()->add_child(std::move(meta.node));
    CollisionWorld* world = CollisionWorld::of(&tree);
    ASSERT_NE(world, nullptr);
    // Down through the ring's tube at its top, into the arch's top bar, onto the container's roof.
    struct Probe {
        Vec3 at;
        float top;
    };
    // The ring's centre is at 4 and its radius 3, so a top of 7.12 leaves 0.12 for the tube. The
    // arch's opening ends at 1.75 + 1.5 = 3.25 and its bar reaches 3.5.
    for (const Probe& p :
         {Probe{{0, 9, -20}, 7.12f}, Probe{{10, 9, -40}, 3.5f}, Probe{{-20, 9, -30}, 2.62f}}) {
        // The ray runs from y = 9 to y = 0.5 and ends above the ground at 0, so an item without
        // collision shows up as a miss.
        auto hit = world->ray_cast(p.at, p.at - Vec3(0, 8.5f, 0), MapCollision::LAYER);
        ASSERT_TRUE(hit.has_value()) << p.at.x;
        EXPECT_NEAR(hit->point.y, p.top, 0.05f) << p.at.x;
    }
}

TEST(TrackKit, TrackWithoutStartKeepsTheMapsSpawn) {
    // The same map built without a track gives the spawn to compare with, so no coordinates of the
    // map are repeated here.
    const MapMeta own = Maps::build(0, 0.5f);
    const MapMeta meta = Maps::build(0, 0.5f, {{"items", {{{"t", "cone"}, {"p", {1, 0, 1}}}}}});
    EXPECT_EQ(meta.spawn, own.spawn);
    EXPECT_EQ(meta.spawn_yaw, own.spawn_yaw);
    // The map's own rings give way to any track, even one that brings no gates.
    EXPECT_TRUE(meta.gates.empty());
}
