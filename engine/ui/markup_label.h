#pragma once

#include "engine/ui/label.h"

namespace kestro {

// A label whose text colours parts of itself with [color=#rgb]...[/color] (also #rrggbb, #rrggbbaa);
// every other bracket is plain text.
class MarkupLabel : public Label {
public:
    explicit MarkupLabel(std::string markup = "", std::string name = "MarkupLabel");
    void set_markup(const std::string& markup);
    const std::string& markup() const { return _markup; }

private:
    std::string _markup;
};

}  // namespace kestro
