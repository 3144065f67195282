#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "engine/core/clock.h"
#include "engine/io/paths.h"
#include "scripts/race.h"
#include "scripts/settings.h"

using namespace kestro;

namespace {

// Three gates: a ring ahead of the spawn, a rectangular opening to the right, a ring on the way back.
const std::vector<Gate> GATES = {
    {{0, 2, 0}, {0, 0, -1}, 3.0f},
    {{20, 3, -30}, {1, 0, 0}, 2.0f, 4.0f, 2.0f},
    {{40, 2, 0}, {0, 0, 1}, 3.0f},
};

struct Fly {
    int gate;           // the gate flown through
    Vec3 offset{0.0f};  // from its centre, in the plane of the gate
    int64_t after_ms;   // time since the previous move
    bool backwards = false;
};

// A race on the three gates under a fake clock.
struct Pilot {
    Pilot() {
        Clock::set_fake_msec(10000);
        race.reset(true, Vec3(0, 0.12f, 8));
    }
    ~Pilot() { Clock::set_fake_msec(std::nullopt); }

    // One tick just before the gate's plane, one just past it. Returns the pass of the second tick.
    RacePass fly(const Fly& f) {
        const Gate& g = GATES[f.gate];
        const Vec3 d = f.backwards ? -g.dir : g.dir;
        Clock::advance_fake_msec(f.after_ms);
        race.step(GATES, g.pos + f.offset - d * 0.5f, Clock::ticks_msec());
        return race.step(GATES, g.pos + f.offset + d * 0.5f, Clock::ticks_msec());
    }
    Race race;
};

}  // namespace

TEST(Race, CrossingNeedsThePlaneForwardsInsideTheOpening) {
    struct Case {
        int gate;
        Vec3 offset;
        bool backwards;
        bool counts;
        const char* what;
    };
    const Case cases[] = {
        {0, {0, 0, 0}, false, true, "centre"},
        {0, {2.9f, 0, 0}, false, true, "2.9 m from the centre of an r 3 ring"},
        {0, {3.1f, 0, 0}, false, false, "3.1 m from the centre of an r 3 ring"},
        {0, {2.0f, 2.0f, 0}, false, true, "diagonal inside"},
        {0, {2.2f, 2.2f, 0}, false, false, "diagonal outside"},
        {0, {0, 0, 0}, true, false, "backwards"},
        {1, {0, 1.8f, -3.6f}, false, true, "0.9 hw to the side and 0.9 hh up"},
        {1, {0, -1.8f, 3.6f}, false, true, "the other corner"},
        {1, {0, 0, 4.4f}, false, false, "beyond the half width"},
        {1, {0, 2.2f, 0}, false, false, "above the half height"},
        {1, {0, 0, 3.0f}, false, true, "beyond r but inside hw: r does not count"},
        {1, {0, 0, 0}, true, false, "backwards through the rectangle"},
    };
    for (const Case& c : cases) {
        const Gate& g = GATES[c.gate];
        const Vec3 d = c.backwards ? -g.dir : g.dir;
        const Vec3 before = g.pos + c.offset - d * 0.3f, after = g.pos + c.offset + d * 0.3f;
        EXPECT_EQ(Race::crosses(g, before, after), c.counts) << c.what;
    }
    // Landing exactly on the plane counts; leaving it does not count again.
    EXPECT_TRUE(Race::crosses(GATES[0], {0, 2, 0.5f}, {0, 2, 0}));
    EXPECT_FALSE(Race::crosses(GATES[0], {0, 2, 0}, {0, 2, -0.5f}));
}

TEST(Race, LapSequence) {
    Pilot pilot;
    Race& race = pilot.race;
    auto fly = [&](const Fly& f) { return pilot.fly(f); };
    struct Step {
        Fly fly;
        RacePass::Kind kind;
        int next, lap, passed;
        double last, best;
    };
    using K = RacePass::Kind;
    const Step steps[] = {
        {{0, {}, 500}, K::Start, 1, 0, 1, 0.0, 0.0},            // the first pass starts the clock, no lap
        {{2, {}, 3000}, K::None, 1, 0, 1, 0.0, 0.0},            // gate 2 while gate 1 is next
        {{1, {}, 1000, true}, K::None, 1, 0, 1, 0.0, 0.0},      // gate 1 backwards
        {{1, {0, 0, 5.0f}, 1000}, K::None, 1, 0, 1, 0.0, 0.0},  // lateral miss
        {{1, {0, 1, 1}, 2000}, K::Gate, 2, 0, 2, 0.0, 0.0},    {{2, {}, 4000}, K::Gate, 0, 0, 3, 0.0, 0.0},
        {{0, {}, 4500}, K::Lap, 1, 1, 4, 15.5, 15.5},  // lap 1: 15.5 s after the start
        {{1, {}, 5000}, K::Gate, 2, 1, 5, 15.5, 15.5},         {{2, {}, 5000}, K::Gate, 0, 1, 6, 15.5, 15.5},
        {{0, {}, 7000}, K::Lap, 1, 2, 7, 17.0, 15.5},  // slower: best stays
        {{1, {}, 4000}, K::Gate, 2, 2, 8, 17.0, 15.5},         {{2, {}, 4000}, K::Gate, 0, 2, 9, 17.0, 15.5},
        {{0, {}, 4000}, K::Lap, 1, 3, 10, 12.0, 12.0},  // faster: new best
    };
    int i = 0;
    for (const Step& s : steps) {
        const RacePass pass = fly(s.fly);
        const RaceRecord& r = race.record();
        SCOPED_TRACE("step " + std::to_string(i++));
        EXPECT_EQ(pass.kind, s.kind);
        EXPECT_EQ(r.next, s.next);
        EXPECT_EQ(r.lap, s.lap);
        EXPECT_EQ(r.passed, s.passed);
        EXPECT_DOUBLE_EQ(r.last, s.last);
        EXPECT_DOUBLE_EQ(r.best, s.best);
        if (s.kind == K::Lap) {
            EXPECT_DOUBLE_EQ(pass.time, s.last);
        }
    }
    EXPECT_TRUE(race.clock_running());
    // The running lap counts up from the last gate 0 pass.
    Clock::advance_fake_msec(2250);
    race.step(GATES, {0, 50, -10}, Clock::ticks_msec());
    EXPECT_DOUBLE_EQ(race.record().cur, 2.25);
}

TEST(Race, SplitsAreTimedOnlyOnceTheClockRuns) {
    Pilot pilot;
    auto fly = [&](const Fly& f) { return pilot.fly(f); };
    RacePass p = fly({0, {}, 1000});
    EXPECT_EQ(p.kind, RacePass::Kind::Start);
    p = fly({1, {}, 3250});
    EXPECT_TRUE(p.timing);
    EXPECT_DOUBLE_EQ(p.time, 3.25);
}

TEST(Race, PauseTimeIsNotLapTime) {
    Pilot pilot;
    Race& race = pilot.race;
    auto fly = [&](const Fly& f) { return pilot.fly(f); };
    fly({0, {}, 0});
    Clock::advance_fake_msec(2000);
    race.pause(Clock::ticks_msec());
    Clock::advance_fake_msec(60000);  // a minute in the pause menu
    race.resume(Clock::ticks_msec());
    fly({1, {}, 1000});
    race.pause(Clock::ticks_msec());
    race.pause(Clock::ticks_msec() + 500);  // a second pause call keeps the first start
    Clock::advance_fake_msec(5000);
    race.resume(Clock::ticks_msec());
    race.resume(Clock::ticks_msec());  // a second resume adds nothing
    fly({2, {}, 1000});
    const RacePass lap = fly({0, {}, 1000});
    EXPECT_EQ(lap.kind, RacePass::Kind::Lap);
    EXPECT_DOUBLE_EQ(lap.time, 5.0);
    // A pause before the clock runs shifts nothing.
    Race fresh;
    fresh.reset(true, std::nullopt);
    fresh.pause(0);
    fresh.resume(5000);
    EXPECT_FALSE(fresh.clock_running());
}

TEST(Race, LapWithResetToSpawnIsTimedButNoBest) {
    Pilot pilot;
    Race& race = pilot.race;
    auto fly = [&](const Fly& f) { return pilot.fly(f); };
    fly({0, {}, 0});
    fly({1, {}, 4000});
    fly({2, {}, 4000});
    EXPECT_TRUE(fly({0, {}, 4000}).counts);  // 12 s, flown in full
    fly({1, {}, 1000});
    fly({2, {}, 1000});
    race.drone_reset();  // R after the last gate: the spawn lies just before gate 0
    RacePass cut = fly({0, {}, 1000});
    EXPECT_EQ(cut.kind, RacePass::Kind::Lap);
    EXPECT_FALSE(cut.counts);
    EXPECT_DOUBLE_EQ(race.record().last, 3.0) << "timed and shown";
    EXPECT_DOUBLE_EQ(race.record().best, 12.0) << "never the best lap";
    EXPECT_EQ(race.record().lap, 2);
    // The next lap is clean again.
    fly({1, {}, 3000});
    fly({2, {}, 3000});
    EXPECT_TRUE(fly({0, {}, 4000}).counts);
    EXPECT_DOUBLE_EQ(race.record().best, 10.0);
    // R before the clock runs taints nothing.
    Race fresh;
    fresh.reset(true, std::nullopt);
    fresh.drone_reset();
    EXPECT_FALSE(fresh.clock_running());
}

TEST(Race, ResetStartsOverAndTheSpawnIsNoCrossing) {
    Pilot pilot;
    Race& race = pilot.race;
    auto fly = [&](const Fly& f) { return pilot.fly(f); };
    fly({0, {}, 0});
    fly({1, {}, 1000});
    race.reset(true, Vec3(0, 2, 0.4f));  // put back just before gate 0
    const RaceRecord& r = race.record();
    EXPECT_EQ(r.next, 0);
    EXPECT_EQ(r.lap, 0);
    EXPECT_EQ(r.passed, 0);
    EXPECT_FALSE(race.clock_running());
    EXPECT_EQ(race.step(GATES, {0, 2, -0.2f}, 5000).kind, RacePass::Kind::Start);
    // A drone reset onto the far side of the plane does not count.
    race.reset(true, Vec3(0, 2, -0.1f));
    EXPECT_EQ(race.step(GATES, {0, 2, -0.3f}, 6000).kind, RacePass::Kind::None);
    // An inactive race counts nothing.
    race.reset(false, Vec3(0, 2, 1));
    EXPECT_EQ(race.step(GATES, {0, 2, -1}, 7000).kind, RacePass::Kind::None);
    EXPECT_EQ(race.record().passed, 0);
}

TEST(Race, RecordsAndCues) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("kestro_race_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    setenv("KESTRO_USER_DIR", dir.c_str(), 1);
    Paths::reload();
    {
        Settings settings;
        EXPECT_EQ(Race::record_key("race", 3), "records.map_3");
        EXPECT_EQ(Race::record_key("custom", 3), "records.track_3");
        EXPECT_EQ(Race::record_key("online", 7), "records.map_7");

        struct Case {
            const char* key;
            double lap;
            bool stored;
            double after;
        };
        const Case cases[] = {
            {"records.map_0", 31.07, true, 31.07},   // no record yet
            {"records.map_0", 31.07, false, 31.07},  // exactly as fast: no new record
            {"records.map_0", 35.0, false, 31.07},  {"records.map_0", 29.95, true, 29.95},
            {"records.track_0", 40.0, true, 40.0},  // a user track keeps its own record
        };
        for (const Case& c : cases) {
            EXPECT_EQ(Race::store_if_record(c.key, c.lap), c.stored) << c.key << " " << c.lap;
            EXPECT_DOUBLE_EQ(settings.get_number(c.key, 0.0), c.after);
        }
        // Stored in the file, through setv.
        Settings reread;
        EXPECT_DOUBLE_EQ(reread.get_number("records.map_0", 0.0), 29.95);
    }
    fs::remove_all(dir);

    struct CueCase {
        RacePass pass;
        int beeps;
        double freq;
        std::string note;
    };
    using K = RacePass::Kind;
    const CueCase cues[] = {
        {{K::Start}, 1, 1800.0, ""},
        {{K::Gate, 1}, 1, 2100.0, ""},
        {{K::Lap, 0, 29.95, false, true, true}, 3, 2600.0, "★ НОВЫЙ РЕКОРД КАРТЫ: 29.95 ★"},
        {{K::Lap, 0, 7.5, false, true, true}, 3, 2600.0, "★ НОВЫЙ РЕКОРД КАРТЫ: 07.50 ★"},
        {{K::Lap, 0, 35.0, false, true, false}, 2, 2400.0, ""},
        {{K::Lap, 0, 6.0, false, false, false}, 2, 2400.0, "Круг 06.00 с возвратом [R] — не в рекорд"},
        {{K::None}, 0, 0.0, ""},
    };
    for (const CueCase& c : cues) {
        const RaceCue cue = Race::cue(c.pass);
        EXPECT_EQ(cue.beeps, c.beeps);
        EXPECT_DOUBLE_EQ(cue.freq_hz, c.freq);
        EXPECT_EQ(cue.note, c.note);
    }
}
