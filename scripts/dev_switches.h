#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kestro {

// The command-line switches the root reads at the end of its start-up, as one table. A switch of
// either list counts anywhere on the line; a user switch only after "--", where its values are the
// user arguments that follow it (up to the next switch).
class DevSwitches {
public:
    enum class List { Either, User };
    struct Switch {
        const char* name;
        List list;
        int max_values;    // user arguments taken after it
        bool needs_value;  // ignored without a following value
        bool shot_mode;    // turns the screenshot mode on
    };
    // In the order start-up tests them.
    static const Switch TABLE[];

    struct Found {
        const Switch* row;
        std::vector<std::string> values;
    };

    DevSwitches(const std::vector<std::string>& all, const std::vector<std::string>& user);

    // The switches present, in the table's order.
    const std::vector<Found>& found() const { return _found; }
    const Found* find(const std::string& name) const;
    // Whether any switch present turns the screenshot mode on.
    bool shot_mode() const;
    // --fx TIME[,WEATHER]: the time of day and weather of every flight ("clear" when left out).
    std::optional<std::pair<std::string, std::string>> fx() const;

private:
    std::vector<Found> _found;
};

}  // namespace kestro
