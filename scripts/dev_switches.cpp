/*
 * Matches the command line once, in the constructor, against a fixed table and stores the rows
 * present with their values. The queries then read only that stored list, so nothing rescans the
 * arguments. Names are compared whole, which keeps "--trailer" from matching "--trailer2".
 */
#include "scripts/dev_switches.h"

#include <algorithm>

namespace kestro {

using L = DevSwitches::List;

const DevSwitches::Switch DevSwitches::TABLE[] = {
    {"--avtotest", L::Either, 0, false, false},
    {"--physicstest", L::Either, 0, false, false},
    {"--screenshots", L::Either, 0, false, true},
    {"--cityshot", L::Either, 0, false, true},
    {"--forestshot", L::Either, 0, false, true},
    {"--warehouseshot", L::Either, 0, false, true},
    {"--mapshot", L::User, 1, true, true},
    {"--campose", L::User, 1, true, false},
    {"--droneshot", L::Either, 0, false, true},
    {"--menushot", L::Either, 0, false, true},
    {"--fx", L::User, 1, true, false},
    {"--trainershot", L::User, 0, false, true},
    {"--demoshot", L::User, 2, false, true},
    {"--nettest", L::User, 1, true, false},
    {"--modeshot", L::User, 1, true, true},
    {"--touchshot", L::User, 0, false, true},
    {"--trailer3", L::User, 0, false, false},
    {"--trailer2", L::User, 0, false, false},
    {"--trailer2check", L::User, 0, false, false},
    {"--trailer", L::Either, 0, false, false},
};

namespace {

bool is_switch(const std::string& arg) {
    return arg.rfind("--", 0) == 0;
}

}  // namespace

// Only the first occurrence of a name counts; a repeated switch adds no second entry and no
// further values.
DevSwitches::DevSwitches(const std::vector<std::string>& all, const std::vector<std::string>& user) {
    for (const Switch& row : TABLE) {
        const std::vector<std::string>& list = row.list == List::Either ? all : user;
        auto at = std::find(list.begin(), list.end(), row.name);
        if (at == list.end()) continue;
        Found f{&row, {}};
        // Values end at the list's end, the next "--" word or the row's maximum: "--demoshot a b
        // c" keeps a and b. A single dash does not end them, so "-5" can be a value.
        for (auto v = at + 1; row.list == List::User && v != list.end() && !is_switch(*v); ++v) {
            if (static_cast<int>(f.values.size()) == row.max_values) break;
            f.values.push_back(*v);
        }
        // Dropping the row here is what lets fx() call front() without testing for an empty list.
        if (row.needs_value && f.values.empty()) continue;
        _found.push_back(std::move(f));
    }
}

const DevSwitches::Found* DevSwitches::find(const std::string& name) const {
    for (const Found& f : _found)
        if (name == f.row->name) return &f;
    return nullptr;
}

bool DevSwitches::shot_mode() const {
    return std::any_of(_found.begin(), _found.end(), [](const Found& f) { return f.row->shot_mode; });
}

std::optional<std::pair<std::string, std::string>> DevSwitches::fx() const {
    const Found* f = find("--fx");
    if (!f) return std::nullopt;
    const std::string& v = f->values.front();
    const size_t comma = v.find(',');
    // "dusk" gives dusk and clear; "dusk,rain" splits at the first comma into dusk and rain.
    if (comma == std::string::npos) return std::make_pair(v, std::string("clear"));
    return std::make_pair(v.substr(0, comma), v.substr(comma + 1));
}

}  // namespace kestro
