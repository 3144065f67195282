/*
 * Runs command lines through Args and DevSwitches and compares the switches found, their values
 * and the screenshot mode. Args::set stores the line, and its full list and the user list after
 * the separator go into each DevSwitches.
 */
#include "scripts/dev_switches.h"

#include <gtest/gtest.h>

#include "engine/os/args.h"

using namespace kestro;

namespace {

// Keeps the order in which found() lists the switches, so the comparison checks order as well as
// presence.
std::vector<std::string> names(const DevSwitches& s) {
    std::vector<std::string> out;
    for (const DevSwitches::Found& f : s.found()) out.push_back(f.row->name);
    return out;
}

}  // namespace

TEST(DevSwitches, ParsesTheTableFromBothLists) {
    using V = std::vector<std::string>;
    struct Case {
        const char* what;
        V line;
        V present;
        V demo_values;
        bool shot_mode;
    } cases[] = {
        {"nothing", {}, {}, {}, false},
        {"a switch of either list before the separator", {"--cityshot"}, {"--cityshot"}, {}, true},
        {"and after it", {"--", "--cityshot"}, {"--cityshot"}, {}, true},
        {"a user switch before the separator does not count", {"--demoshot", "4"}, {}, {}, false},
        {"user values stop at the next switch",
         {"--", "--demoshot", "4", "--touchshot"},
         {"--demoshot", "--touchshot"},
         {"4"},
         true},
        {"at most as many values as the switch takes",
         {"--", "--demoshot", "4", "300", "9"},
         {"--demoshot"},
         {"4", "300"},
         true},
        {"a switch that needs a value is ignored without one", {"--", "--mapshot"}, {}, {}, false},
        {"the table's order, not the line's",
         {"--trailer", "--", "--modeshot", "ghost", "--avtotest"},
         {"--avtotest", "--modeshot", "--trailer"},
         {},
         true},
        {"names match whole", {"--", "--trailer2check"}, {"--trailer2check"}, {}, false},
        {"--fx is no screenshot mode", {"--", "--fx", "night"}, {"--fx"}, {}, false},
    };
    for (const Case& c : cases) {
        Args::set(c.line);
        const DevSwitches s(Args::all(), Args::user());
        EXPECT_EQ(names(s), c.present) << c.what;
        // find gives null for an absent switch, which the next line treats as having no values.
        const DevSwitches::Found* demo = s.find("--demoshot");
        EXPECT_EQ(demo ? demo->values : V{}, c.demo_values) << c.what;
        EXPECT_EQ(s.shot_mode(), c.shot_mode) << c.what;
    }
    // Args is global, so the last row's line is cleared for the tests that follow.
    Args::set({});
}

TEST(DevSwitches, FxGivesTimeAndWeather) {
    using Pair = std::pair<std::string, std::string>;
    struct Case {
        std::vector<std::string> user;
        std::optional<Pair> fx;
    } cases[] = {
        {{"--fx", "night"}, Pair{"night", "clear"}},
        {{"--fx", "sunset,rain"}, Pair{"sunset", "rain"}},
        {{"--fx"}, std::nullopt},
        {{}, std::nullopt},
    };
    // One word gives the time and leaves the weather at clear; a comma separates the two. An --fx
    // without a value, like a missing one, gives no pair at all.
    for (const Case& c : cases) EXPECT_EQ(DevSwitches(c.user, c.user).fx(), c.fx) << c.user.size();
}
