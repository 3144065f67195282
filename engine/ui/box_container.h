#pragma once

#include "engine/ui/container.h"

namespace kestro {

// A vertical or horizontal row of children with `separation` pixels between them (theme constant
// "separation" unless set here). Free space goes to the children that expand, by stretch ratio; with
// none expanding, the children sit at the start, centre or end by `alignment`.
class BoxContainer : public Container {
public:
    enum class Align { Begin, Center, End };

    explicit BoxContainer(bool vertical, std::string name = "");
    bool vertical() const { return _vertical; }
    void set_separation(int px) { add_constant_override("separation", px); }
    int separation() const { return theme_constant("separation"); }
    void set_alignment(Align a) { _align = a; }

    std::string_view theme_type() const override { return _vertical ? "VBoxContainer" : "HBoxContainer"; }
    void layout_children() override;

protected:
    Vec2 content_minimum_size() const override;

private:
    bool _vertical;
    Align _align = Align::Begin;
};

}  // namespace kestro
