/*
 * Flies hand-placed laps through GhostLap and checks what it records, stores, shows and refuses to
 * load. A lap runs from lap_started() through tick() with the drone's position and gate() with
 * split times to lap_finished(), which keeps a lap that beats the best and writes it to the key's
 * file. While the next lap runs, the same ticks move a ghost drone and its label along the stored
 * samples, and gate() returns the difference to the stored split. The Ghosting fixture supplies a
 * real flight in a temporary user folder, so a test can damage, delete or reread the ghost file
 * between laps.
 */
#include "scripts/ghost_lap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include <glm/geometric.hpp>

#include "engine/io/files.h"
#include "engine/scene/label_3d.h"
#include "engine/scene/mesh_instance_3d.h"
#include "engine/scene/standard_material.h"
#include "engine/ui/label.h"
#include "scripts/drone.h"
#include "scripts/ui_kit.h"
#include "tests/game_fixture.h"

using namespace kestro;

namespace {

// Names both the held lap and its file, through path_of(). The tests use "track_5" as the other
// key, which shares the number, so the prefix has to count as well.
const std::string KEY = "map_5";

// A flight on the hangar whose drone the test moves by hand, with the run's ghost.
struct Ghosting : test::GameFixture {
    // The flight has to start first, since main's drone and ghost are fetched after it. The
    // drone's own physics step is switched off so that it stays where a test puts it, and
    // use_key() comes last so that the tests work on a known file.
    Ghosting() : GameFixture("kestro_ghost") {
        main->start_flight(0, false);
        drone = main->drone;
        drone->set_physics_process(false);
        ghost = main->ghost;
        ghost->use_key(KEY);
    }
    // A lap of 301 ticks at i/30 s along x at 0.0666 m a tick, with splits at the given lap times.
    void fly_lap(double lap_time, std::vector<double> splits = {5.0}, float speed = 1.0f) {
        // The flown ticks last 10 s whatever lap_time says: the time that counts is the one handed
        // to lap_finished(). A test can therefore store an 11 s or 9.25 s lap from the same
        // flight. The speed factor stretches only the path, so x ends at 19.98 for 1 and at 39.96
        // for 2.
        ghost->lap_started();
        for (int i = 0; i <= 300; ++i) {
            const double t = i / 30.0;
            drone->set_pos(DVec3(0.0666 * i * speed, 30.0, 300.0));
            ghost->tick(drone, t, 1.0 / 30.0);
            // A split fires only if it falls on a tick, that is on a multiple of 1/30 s. 5.0 is
            // met at i = 150.
            for (double s : splits)
                if (std::abs(s - t) < 1e-9) ghost->gate(s);
        }
        ghost->lap_finished(lap_time);
    }
    // The pilot far from the ghost's line at lap time t.
    void tick_away(double t) {
        // Flown laps run at y = 30 and z = 300, so from here the pilot is never close enough for
        // the ghost drone to hide.
        drone->set_pos(DVec3(0.0, 200.0, 0.0));
        ghost->tick(drone, t, 1.0 / 60.0);
    }
    // Reads the file and not the ghost's memory. The result is empty both when there is no file
    // and when decode() refuses its content.
    std::optional<GhostLap::Lap> stored() const {
        const auto bytes = Files::read_text(GhostLap::path_of(KEY));
        return bytes ? GhostLap::decode(*bytes) : std::nullopt;
    }
    // Returns void because a failing ASSERT leaves the function with a plain return.
    void write_file(const std::string& bytes) const {
        ASSERT_TRUE(Files::write_atomic(GhostLap::path_of(KEY), bytes));
    }
    // Forgets the key, so the next use_key reads the file again.
    void reread() {
        // use_key() does nothing for the key it already holds, so the key has to be changed first.
        ghost->key = "";
        ghost->use_key(KEY);
    }

    // Both belong to the running flight and are not freed here.
    Drone* drone = nullptr;
    GhostLap* ghost = nullptr;
};

std::string good_file() {
    GhostLap::Lap lap;
    lap.time = 10.0;
    lap.gates = {5.0f};
    // A sample is nine floats, the value of STRIDE. The first is its time, here 0, 1 and 2 s, and
    // the second is x.
    for (int i = 0; i < 3; ++i) lap.frames.insert(lap.frames.end(), {i * 1.0f, 0, 0, 0, 0, 0, 0, 1, 0.5f});
    return GhostLap::encode(lap);
}

}  // namespace

// The lap of the example: flown, stored, read back from its file and raced against.
TEST(GhostLap, StoredLapIsReadBackAndFlownInStep) {
    Ghosting g;
    g.fly_lap(10.0);
    EXPECT_FALSE(g.ghost->delta_label()->is_visible()) << "the first lap has nothing to compare with";
    ASSERT_TRUE(std::filesystem::exists(GhostLap::path_of(KEY)));
    const auto lap = g.stored();
    ASSERT_TRUE(lap);
    EXPECT_DOUBLE_EQ(lap->time, 10.0);
    EXPECT_EQ(lap->gates, std::vector<float>{5.0f});
    // About one sample a tick: a tick that comes a rounding error before the due time waits for the next.
    EXPECT_GE(lap->frames.size() / GhostLap::STRIDE, 280u);

    // Emptying the samples in memory first makes sure that what is raced below came from the file.
    g.ghost->best.clear();
    g.reread();
    ASSERT_TRUE(g.ghost->has_ghost());
    EXPECT_DOUBLE_EQ(g.ghost->best_time, 10.0);
    g.ghost->lap_started();
    g.tick_away(5.0);
    Drone* ghost_drone = g.ghost->ghost_drone();
    ASSERT_NE(ghost_drone, nullptr);
    EXPECT_EQ(ghost_drone->name(), "GhostLap");
    EXPECT_TRUE(ghost_drone->is_visible());
    // Tick 150 was flown at 5 s, so the stored x is 0.0666 * 150 = 9.99.
    EXPECT_LT(glm::distance(ghost_drone->position(), Vec3(10, 30, 300)), 0.2f);
    EXPECT_FALSE(ghost_drone->is_physics_processing()) << "a puppet";
    Label3D* label = g.ghost->label();
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->is_visible());
    EXPECT_EQ(label->text, "ПРИЗРАК  10.00");
    EXPECT_NEAR(label->position().y, ghost_drone->position().y + 0.5f, 1e-4f);

    // The stored split is 5.0, so passing the gate at 4.5 gives 4.5 - 5.0 = -0.5, and negative
    // means ahead.
    const double d = g.ghost->gate(4.5);
    EXPECT_NEAR(d, -0.5, 1e-5);
    EXPECT_TRUE(g.ghost->delta_label()->is_visible());
    EXPECT_EQ(g.ghost->delta_label()->text(), "−0.50") << "the typographic minus: ahead";
    EXPECT_EQ(g.ghost->delta_label()->theme_color("font_color"), UIKit::C_OK);
    // The line runs down in the race step only, and goes after 1.6 s.
    for (int i = 0; i < 100; ++i) g.tick_away(5.0 + i / 60.0);
    // 100 ticks of 1/60 s add up to about 1.67 s, just past the 1.6 s.
    EXPECT_FALSE(g.ghost->delta_label()->is_visible());
}

// Every mesh of the ghost drone: unshaded, see-through cyan, both faces, no shadow.
TEST(GhostLap, GhostDroneLooksLikeAGhost) {
    Ghosting g;
    // Builds the drone and label directly, so no lap has to be flown first.
    g.ghost->_ensure_visual();
    int meshes = 0;
    // A std::function, because the lambda has to call itself for the children. A failing ASSERT
    // inside leaves only the current call, so the walk goes on with that node's siblings.
    std::function<void(Node*)> walk = [&](Node* n) {
        if (auto* m = dynamic_cast<MeshInstance3D*>(n)) {
            ++meshes;
            auto mat = std::dynamic_pointer_cast<StandardMaterial>(m->material_override());
            ASSERT_TRUE(mat) << m->name();
            EXPECT_TRUE(mat->unshaded);
            EXPECT_EQ(mat->transparency, Transparency::AlphaBlend);
            EXPECT_EQ(mat->albedo, GhostLap::COLOR.with_alpha(0.62f));
            EXPECT_EQ(mat->cull, CullMode::Disabled);
            EXPECT_FALSE(m->cast_shadow());
        }
        for (const auto& c : n->children()) walk(c.get());
    };
    walk(g.ghost->ghost_drone());
    // Without a minimum, a drone that had no meshes would pass the checks above.
    EXPECT_GT(meshes, 10);
    EXPECT_TRUE(g.ghost->label()->no_depth_test) << "seen through walls";
    EXPECT_TRUE(g.ghost->label()->fixed_size);
}

// Only a strictly faster lap replaces the stored one; a slower lap shows how far behind it was.
TEST(GhostLap, OnlyAFasterLapReplacesTheBest) {
    const struct {
        double lap;
        double stored;
        const char* delta;
    } cases[] = {{11.0, 10.0, "+1.00"}, {10.0, 10.0, "+0.00"}, {9.25, 9.25, "−0.75"}};
    // The second lap has no splits and twice the speed, so its gates and samples can be told from
    // the first lap's. Equal times count as not faster: the second 10.0 shows "+0.00" and the
    // first lap stays.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lap);
        Ghosting g;
        g.fly_lap(10.0);
        g.fly_lap(c.lap, {}, 2.0f);
        EXPECT_EQ(g.ghost->delta_label()->text(), c.delta);
        EXPECT_DOUBLE_EQ(g.ghost->best_time, c.stored);
        const auto lap = g.stored();
        ASSERT_TRUE(lap);
        EXPECT_DOUBLE_EQ(lap->time, c.stored);
        const bool replaced = c.stored != 10.0;
        EXPECT_EQ(lap->gates.empty(), replaced) << "the splits go with their lap";
        // The last sample starts STRIDE floats before the end, and x is its second value. The
        // tolerance of 0.01 is smaller than the 0.0666 m flown in a tick, so the lap's final
        // position must have been recorded.
        const float last_x = lap->frames[lap->frames.size() - GhostLap::STRIDE + 1];
        EXPECT_NEAR(last_x, replaced ? 39.96f : 19.98f, 0.01f) << "the samples go with their lap";
    }
}

// A ghost file is outside input: anything but a sound lap is no ghost, and stays until a lap replaces it.
TEST(GhostLap, BrokenFilesAreNoGhost) {
    const std::string good = good_file();
    // Swaps one piece of text in a sound file, for damage to the format itself. It uses EXPECT
    // because an ASSERT cannot stand in a function that returns a value.
    auto with = [](const std::string& from, const std::string& to) {
        std::string s = good_file();
        const size_t at = s.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return s.replace(at, from.size(), to);
    };
    // Encodes a lap after one change to its values, so the file is well formed and decode() has to
    // refuse it for what it contains.
    auto lap_with = [](auto change) {
        GhostLap::Lap lap;
        lap.time = 10.0;
        for (int i = 0; i < 3; ++i)
            lap.frames.insert(lap.frames.end(), {i * 1.0f, 0, 0, 0, 0, 0, 0, 1, 0.5f});
        change(lap);
        return GhostLap::encode(lap);
    };
    // Sample times must rise strictly: 0, 1, 0.5 and 0, 0, 2 are both refused. At least two whole
    // samples are needed, so 9 floats are too few and 22 are not a multiple of 9. The binary case
    // passes its length because the first byte is zero and would otherwise end the string. 1e999
    // is beyond the range of a double.
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"truncated", good.substr(0, good.size() / 2)},
        {"not a dictionary", "[1.0, 10.0]"},
        {"binary junk", std::string("\x00\xff\x13\x37", 4)},
        {"no version", with("\"ver\":1.0", "\"vers\":1.0")},
        {"wrong version", with("\"ver\":1.0", "\"ver\":2.0")},
        {"version as text", with("\"ver\":1.0", "\"ver\":\"1.0\"")},
        {"NaN time", lap_with([](GhostLap::Lap& l) { l.time = std::nan(""); })},
        {"infinite time", with("\"time\":10.0", "\"time\":1e999")},
        {"zero time", lap_with([](GhostLap::Lap& l) { l.time = 0.0; })},
        {"negative time", lap_with([](GhostLap::Lap& l) { l.time = -3.0; })},
        {"falling times", lap_with([](GhostLap::Lap& l) { l.frames[2 * GhostLap::STRIDE] = 0.5f; })},
        {"a repeated time", lap_with([](GhostLap::Lap& l) { l.frames[GhostLap::STRIDE] = 0.0f; })},
        {"one sample", lap_with([](GhostLap::Lap& l) { l.frames.resize(GhostLap::STRIDE); })},
        {"half a sample", lap_with([](GhostLap::Lap& l) { l.frames.resize(2 * GhostLap::STRIDE + 4); })},
        {"a NaN position", lap_with([](GhostLap::Lap& l) { l.frames[1] = std::nanf(""); })},
        {"a NaN split", lap_with([](GhostLap::Lap& l) { l.gates = {std::nanf("")}; })},
        {"frames not floats", with("\"frames\":{\"f32le\":", "\"frames\":{\"f64le\":")},
        {"bad base64", with("\"frames\":{\"f32le\":\"", "\"frames\":{\"f32le\":\"*")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Ghosting g;
        // The fixture has already looked up the key in an empty folder, so the file is noticed
        // only through reread().
        g.write_file(c.bytes);
        g.reread();
        EXPECT_FALSE(g.ghost->has_ghost());
        EXPECT_EQ(g.ghost->best_time, 0.0);
        EXPECT_TRUE(g.ghost->best_gates.empty());
        EXPECT_TRUE(std::isnan(g.ghost->gate(1.0))) << "nothing to compare a split with";
        g.ghost->lap_started();
        g.tick_away(0.5);
        // The ghost drone may not have been built at all, so a null pointer counts as hidden.
        EXPECT_TRUE(!g.ghost->ghost_drone() || !g.ghost->ghost_drone()->is_visible());
        EXPECT_EQ(*Files::read_text(GhostLap::path_of(KEY)), c.bytes) << "left alone";
    }
    // The next finished lap replaces a broken file.
    Ghosting g;
    g.write_file(good.substr(0, 40));
    g.reread();
    // 12 s is slower than the 10 s lap the cut file came from, yet it is stored, since an
    // unreadable file leaves no best time to beat.
    g.fly_lap(12.0);
    ASSERT_TRUE(g.stored());
    EXPECT_DOUBLE_EQ(g.stored()->time, 12.0);
    // The good file itself reads.
    g.write_file(good);
    g.reread();
    EXPECT_TRUE(g.ghost->has_ghost());
}

TEST(GhostLap, UseKeyReadsOnlyForAnotherKey) {
    Ghosting g;
    g.fly_lap(10.0);
    std::filesystem::remove(GhostLap::path_of(KEY));
    g.ghost->use_key(KEY);
    EXPECT_TRUE(g.ghost->has_ghost()) << "the held key keeps its lap in memory and reads no file";
    EXPECT_DOUBLE_EQ(g.ghost->best_time, 10.0);
    // Changing the key also drops the held lap, so going back to the first key below has to read
    // its file.
    g.ghost->use_key("track_5");
    EXPECT_FALSE(g.ghost->has_ghost()) << "another key starts from its own file, here none";
    g.write_file(good_file());
    g.ghost->use_key(KEY);
    EXPECT_TRUE(g.ghost->has_ghost());
    // The flown lap had about 300 samples and the written file has three, so the size tells which
    // one is held.
    EXPECT_EQ(g.ghost->best.size(), 3u * GhostLap::STRIDE) << "read from the file";
}

TEST(GhostLap, SwitchedOffItStillRecords) {
    Ghosting g;
    g.settings->setv("ui.ghost", false);
    g.fly_lap(10.0);
    g.ghost->lap_started();
    g.tick_away(5.0);
    EXPECT_TRUE(!g.ghost->ghost_drone() || !g.ghost->ghost_drone()->is_visible());
    // The setting hides the ghost but must not stop recording or storing, and 9.0 beats the stored
    // 10.0.
    g.fly_lap(9.0);
    ASSERT_TRUE(g.stored());
    EXPECT_DOUBLE_EQ(g.stored()->time, 9.0) << "a faster lap still replaces the stored one";
    g.settings->setv("ui.ghost", true);
    g.ghost->lap_started();
    g.tick_away(5.0);
    EXPECT_TRUE(g.ghost->ghost_drone()->is_visible());
}

TEST(GhostLap, SplitsCountOnlyWhileRecordingAndAgainstTheSameGate) {
    Ghosting g;
    EXPECT_TRUE(std::isnan(g.ghost->gate(3.0))) << "before lap_started";
    g.fly_lap(10.0, {1.0, 2.0, 3.0});
    ASSERT_EQ(g.ghost->best_gates.size(), 3u) << "the split before the lap started was not stored";
    g.ghost->lap_started();
    // Splits are paired by their order in the lap and not by time: 1.5 meets the stored 1.0, 2.0
    // meets 2.0, 2.5 meets 3.0, and a fourth call finds no partner and returns NaN.
    EXPECT_NEAR(g.ghost->gate(1.5), 0.5, 1e-6);
    EXPECT_EQ(g.ghost->delta_label()->text(), "+0.50");
    EXPECT_EQ(g.ghost->delta_label()->theme_color("font_color"), GhostLap::SLOWER_COLOR);
    g.ghost->gate(2.0);
    g.ghost->gate(2.5);
    EXPECT_TRUE(std::isnan(g.ghost->gate(4.0))) << "the best lap has no fourth split";
    EXPECT_EQ(g.ghost->delta_label()->text(), "−0.50") << "the third split's delta still shows";
    // stop() ends the recording, so a later gate counts no more than one before lap_started().
    g.ghost->stop();
    EXPECT_TRUE(std::isnan(g.ghost->gate(5.0)));
}

TEST(GhostLap, GhostShowsOnlyWhereItsLapFlewAndHidesAroundThePilot) {
    Ghosting g;
    g.fly_lap(10.0);
    g.ghost->lap_started();
    // The pilot right in the ghost: its drone hides, its label stays.
    g.drone->set_pos(DVec3(0.0666 * 150 + 0.3, 30.0, 300.0));
    // At 5 s the ghost is at x = 9.99 and the pilot 0.3 m further on, close enough for the drone
    // to block the view.
    g.ghost->tick(g.drone, 5.0, 1.0 / 60.0);
    EXPECT_FALSE(g.ghost->ghost_drone()->is_visible());
    EXPECT_TRUE(g.ghost->label()->is_visible());
    // Past the best lap's last sample both go, until the next lap.
    g.tick_away(10.5);
    // The last sample is at 10.0 s, so at 10.5 s there is no position left to show.
    EXPECT_FALSE(g.ghost->ghost_drone()->is_visible());
    EXPECT_FALSE(g.ghost->label()->is_visible());
    g.ghost->lap_started();
    g.tick_away(1.0);
    EXPECT_TRUE(g.ghost->ghost_drone()->is_visible());
    g.ghost->stop();
    EXPECT_FALSE(g.ghost->ghost_drone()->is_visible());
    EXPECT_FALSE(g.ghost->label()->is_visible());
    // Puts a delta on screen first, so that free_visual() has something to clear.
    g.ghost->_show_delta(-0.3);
    g.ghost->free_visual();
    EXPECT_EQ(g.ghost->ghost_drone(), nullptr);
    EXPECT_FALSE(g.ghost->delta_label()->is_visible()) << "no delta left over the menu";
}

TEST(GhostLap, EraseDropsTheFileAndTheHeldLap) {
    Ghosting g;
    g.fly_lap(10.0);
    // erase() is called without an object but also reaches the live ghost, which gives up its lap
    // only if it holds the erased key.
    GhostLap::erase("track_5");
    EXPECT_TRUE(g.ghost->has_ghost()) << "another key's erase leaves this lap";
    GhostLap::erase(KEY);
    EXPECT_FALSE(std::filesystem::exists(GhostLap::path_of(KEY)));
    EXPECT_FALSE(g.ghost->has_ghost());
    EXPECT_EQ(g.ghost->best_time, 0.0);
    // The key is still held after the erase, so this lap goes to the same file. At 12 s it would
    // be refused if the 10 s lap were still in memory.
    g.fly_lap(12.0);
    EXPECT_FALSE(g.ghost->delta_label()->is_visible()) << "no best lap to compare with";
    ASSERT_TRUE(g.stored());
    EXPECT_DOUBLE_EQ(g.stored()->time, 12.0) << "the next lap becomes the best";
}
