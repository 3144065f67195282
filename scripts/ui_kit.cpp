/*
 * Builds the interface's look and its ready-made widgets. The add_ functions each fill one part of
 * a Theme, build_theme runs them in turn, and theme() keeps one shared result that overlay_root
 * hands to its subtree. The factory functions create a widget under a given parent, which owns it,
 * and return a plain pointer for further changes; they pick looks by variation names registered in
 * the theme, so the names on both sides must match. Icons are painted pixel by pixel from distance
 * functions, and two formatters turn numbers into text for read-outs and clocks.
 */
#include "scripts/ui_kit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kestro {

namespace {

const Color WHITE{1.0f, 1.0f, 1.0f};
const Color BLACK{0.0f, 0.0f, 0.0f};
const Color CLEAR{0.0f, 0.0f, 0.0f, 0.0f};

Color white(float a) {
    return WHITE.with_alpha(a);
}

// The radius should equal the corner radius of the widget's own box, so that the ring follows its
// outline.
StyleBox focus_ring(float radius) {
    return StyleBox::ring(UIKit::C_AMBER.with_alpha(0.85f), 2.0f, radius);
}

// An amber ring vanishes on the amber primary button: it takes a light ring standing 4 px off it.
StyleBox primary_focus_ring() {
    constexpr float GAP = 4.0f;
    // The ring's radius is the button's 14 plus the gap, 18 in total, which keeps the two curves
    // concentric. A change to the primary button's radius has to be made here too.
    return StyleBox::ring(UIKit::C_TEXT.with_alpha(0.9f), 2.0f, 14 + GAP).expand(GAP);
}

// One row of the panel table; mx and my are the horizontal and vertical content margins handed to
// StyleBox::flat.
struct PanelStyle {
    const char* variation;  // nullptr: the plain panel
    Color fill;
    float radius, mx, my;
    Color border;  // alpha 0: none
    Color shadow;
    float shadow_size;
};

// A full set of looks for one button type. The text colours are read by position in
// set_button_look, so their order is fixed.
struct ButtonStyle {
    const char* variation;  // nullptr: the plain button
    StyleBox normal, hover, pressed, disabled, focus;
    Color text[4];  // normal, hover, pressed, disabled
    int size;
};

// Takes the box by value and changes that copy, so a base style can be reused for several states
// without picking up a border.
StyleBox with_border(StyleBox b, const Color& c, float w = 1.0f) {
    return b.border(c, w);
}

// Marks one side with a 3 px amber strip in place of a full frame; ghost buttons use it for hover
// and pressed.
StyleBox left_bar(StyleBox b) {
    return b.border_sides(UIKit::C_AMBER, 3.0f, 0.0f, 0.0f, 0.0f);
}

void add_panels(Theme& t) {
    const Color amber = UIKit::C_AMBER;
    // The radius of 999 on the chips is far beyond half their height, which asks for fully rounded
    // ends whatever the text size.
    const PanelStyle PANELS[] = {
        {nullptr, {0.07f, 0.08f, 0.11f, 0.92f}, 20, 28, 24, white(0.08f), BLACK.with_alpha(0.45f), 28},
        {"GlassPanel", {0.05f, 0.06f, 0.09f, 0.8f}, 22, 30, 26, white(0.07f), BLACK.with_alpha(0.4f), 32},
        {"Card", white(0.04f), 16, 20, 18, white(0.07f), CLEAR, 0},
        {"KeyChip", white(0.08f), 8, 10, 3, white(0.16f), CLEAR, 0},
        {"Chip", white(0.06f), 999, 16, 8, CLEAR, CLEAR, 0},
        {"AmberChip", amber.with_alpha(0.14f), 999, 14, 5, amber.with_alpha(0.45f), CLEAR, 0},
    };
    for (const auto& p : PANELS) {
        StyleBox box = StyleBox::flat(p.fill, p.radius, p.mx, p.my);
        if (p.border.a > 0.0f) box.border(p.border);
        if (p.shadow_size > 0.0f) box.shadow(p.shadow, p.shadow_size);
        // The row without a name styles PanelContainer itself. The named ones are registered as
        // variations of it, and a widget chooses one through set_theme_type_variation.
        const std::string type = p.variation ? p.variation : "PanelContainer";
        if (p.variation) t.set_type_variation(type, "PanelContainer");
        t.set_stylebox(type, "panel", box);
    }
}

// Spreads four text colours over six theme entries: a focused button keeps the normal colour, and
// one both hovered and pressed takes the pressed colour. Without these entries the text could
// change colour in the combined states.
void set_button_look(Theme& t, const std::string& type, const ButtonStyle& s) {
    t.set_stylebox(type, "normal", s.normal);
    t.set_stylebox(type, "hover", s.hover);
    t.set_stylebox(type, "pressed", s.pressed);
    t.set_stylebox(type, "disabled", s.disabled);
    t.set_stylebox(type, "focus", s.focus);
    t.set_color(type, "font_color", s.text[0]);
    t.set_color(type, "font_focus_color", s.text[0]);
    t.set_color(type, "font_hover_color", s.text[1]);
    t.set_color(type, "font_pressed_color", s.text[2]);
    t.set_color(type, "font_hover_pressed_color", s.text[2]);
    t.set_color(type, "font_disabled_color", s.text[3]);
    t.set_font_size(type, "font_size", s.size);
}

// The plain button has to stay first in the list, because add_buttons takes front() as the look of
// option lists.
std::vector<ButtonStyle> button_styles() {
    const Color amber = UIKit::C_AMBER;
    // An array cannot initialise another array member in C++, which is why the rows below list
    // these four entries one by one. The pressed entry is dark because the pressed plain button is
    // filled with amber.
    const Color plain_text[4] = {UIKit::C_TEXT, {1.0f, 0.85f, 0.4f}, {0.1f, 0.1f, 0.1f}, white(0.3f)};
    // Fully transparent, but with the same margins as the hover and pressed boxes, so the caption
    // does not shift when the state changes.
    const StyleBox ghost = StyleBox::flat(CLEAR, 12, 20, 12);
    const StyleBox primary = StyleBox::flat(amber, 14, 24, 14).shadow(amber.with_alpha(0.3f), 18);
    const StyleBox card = with_border(StyleBox::flat({0.1f, 0.12f, 0.17f, 0.92f}, 16, 10, 10), white(0.07f));
    const Color dark{0.08f, 0.08f, 0.1f};
    return {
        {nullptr,
         with_border(StyleBox::flat({0.14f, 0.16f, 0.22f, 0.95f}, 12, 20, 12), white(0.08f)),
         with_border(StyleBox::flat({0.2f, 0.26f, 0.38f, 0.98f}, 12, 20, 12), amber),
         with_border(StyleBox::flat(amber, 12, 20, 12), amber),
         StyleBox::flat(white(0.03f), 12, 20, 12),
         focus_ring(12),
         {plain_text[0], plain_text[1], plain_text[2], plain_text[3]},
         15},
        {"GhostButton",
         ghost,
         left_bar(StyleBox::flat(white(0.07f), 12, 20, 12)),
         left_bar(StyleBox::flat(amber.with_alpha(0.2f), 12, 20, 12)),
         ghost,
         focus_ring(12),
         {{0.8f, 0.84f, 0.91f}, UIKit::C_AMBER_HI, UIKit::C_AMBER_HI, white(0.3f)},
         16},
        {"PrimaryButton",
         primary,
         StyleBox::flat({1.0f, 0.78f, 0.25f}, 14, 24, 14).shadow(amber.with_alpha(0.5f), 26),
         StyleBox::flat({0.9f, 0.6f, 0.08f}, 14, 24, 14),
         primary,
         primary_focus_ring(),
         {dark, dark, dark, dark},
         18},
        {"CardButton",
         card,
         with_border(StyleBox::flat({0.16f, 0.2f, 0.3f, 0.98f}, 16, 10, 10), amber, 2.0f),
         with_border(StyleBox::flat({0.3f, 0.24f, 0.1f}, 16, 10, 10), amber, 2.0f),
         card,
         focus_ring(16),
         {plain_text[0], plain_text[1], plain_text[2], plain_text[3]},
         15},
    };
}

void add_buttons(Theme& t) {
    const auto styles = button_styles();
    for (const auto& s : styles) {
        const std::string type = s.variation ? s.variation : "Button";
        if (s.variation) t.set_type_variation(type, "Button");
        set_button_look(t, type, s);
    }
    // Set after the loop and on Button alone; the styles above carry sizes and colours but no
    // typeface.
    t.set_font("Button", "font", UIKit::font_tracked(UIKit::font_bold(), 1.0f));

    // Option lists: the plain button's look with the untracked bold face, and their pop-up list.
    set_button_look(t, "OptionButton", styles.front());
    t.set_font("OptionButton", "font", UIKit::font_bold());
    t.set_stylebox("PopupMenu", "panel",
                   with_border(StyleBox::flat({0.08f, 0.09f, 0.13f, 0.98f}, 12, 8, 8), white(0.12f)));
    t.set_stylebox("PopupMenu", "hover", StyleBox::flat(UIKit::C_AMBER.with_alpha(0.2f), 8, 8, 6));
    t.set_color("PopupMenu", "font_color", UIKit::C_TEXT);
    t.set_color("PopupMenu", "font_hover_color", UIKit::C_AMBER_HI);
    t.set_font_size("PopupMenu", "font_size", 15);
    t.set_constant("PopupMenu", "v_separation", 8);
}

// Two pictures serve four states: the disabled entries share the enabled ones, so a disabled box
// still shows whether it is ticked.
void add_check_boxes(Theme& t) {
    auto ticked = UIKit::check_icon(true);
    auto empty = UIKit::check_icon(false);
    t.set_icon("CheckBox", "checked", ticked);
    t.set_icon("CheckBox", "checked_disabled", ticked);
    t.set_icon("CheckBox", "unchecked", empty);
    t.set_icon("CheckBox", "unchecked_disabled", empty);
    t.set_constant("CheckBox", "h_separation", 12);
    t.set_stylebox("CheckBox", "focus", focus_ring(8));
    for (const char* name : {"font_color", "font_pressed_color", "font_focus_color"})
        t.set_color("CheckBox", name, UIKit::C_TEXT);
    for (const char* name : {"font_hover_color", "font_hover_pressed_color"})
        t.set_color("CheckBox", name, UIKit::C_AMBER_HI);
}

void add_sliders(Theme& t) {
    t.set_stylebox("HSlider", "slider", StyleBox::flat(white(0.14f), 3, 0, 3));
    t.set_stylebox("HSlider", "grabber_area", StyleBox::flat(UIKit::C_AMBER, 3, 0, 3));
    t.set_stylebox("HSlider", "grabber_area_highlight", StyleBox::flat(UIKit::C_AMBER_HI, 3, 0, 3));
    t.set_icon("HSlider", "grabber", UIKit::disc_icon(20, {1.0f, 0.8f, 0.3f}));
    // The highlighted knob is 24 px against 20 at rest, so it grows as well as brightens.
    t.set_icon("HSlider", "grabber_highlight", UIKit::disc_icon(24, {1.0f, 0.9f, 0.55f}));
    t.set_icon("HSlider", "grabber_disabled", UIKit::disc_icon(20, {0.5f, 0.5f, 0.56f}));
}

void add_tabs(Theme& t) {
    // The four tab states share the margins 12 and 10, so a caption keeps its place when the tab
    // is selected or hovered; the selected one differs by its amber line.
    t.set_stylebox("TabContainer", "tab_selected",
                   StyleBox::flat(CLEAR, 0, 12, 10).border_sides(UIKit::C_AMBER, 0, 0, 0, 3));
    t.set_stylebox("TabContainer", "tab_unselected", StyleBox::flat(CLEAR, 0, 12, 10));
    t.set_stylebox("TabContainer", "tab_disabled", StyleBox::flat(CLEAR, 0, 12, 10));
    t.set_stylebox("TabContainer", "tab_hovered", StyleBox::flat(white(0.05f), 8, 12, 10));
    t.set_stylebox("TabContainer", "panel", StyleBox::flat(CLEAR, 0, 0, 0).margins(0, 12, 0, 0));
    t.set_color("TabContainer", "font_selected_color", UIKit::C_AMBER_HI);
    t.set_color("TabContainer", "font_unselected_color", UIKit::C_MUTED);
    t.set_color("TabContainer", "font_hovered_color", UIKit::C_TEXT);
    t.set_font_size("TabContainer", "font_size", 15);
    t.set_font("TabContainer", "font", UIKit::font_bold());
}

void add_scroll_bars(Theme& t) {
    for (const char* type : {"VScrollBar", "HScrollBar"}) {
        t.set_stylebox(type, "scroll", StyleBox::flat(white(0.04f), 4, 4, 4));
        // Same box as the unfocused bar, so focus leaves the scroll bar's look unchanged.
        t.set_stylebox(type, "scroll_focus", StyleBox::flat(white(0.04f), 4, 4, 4));
        t.set_stylebox(type, "grabber", StyleBox::flat(white(0.22f), 4, 0, 0));
        t.set_stylebox(type, "grabber_highlight", StyleBox::flat(UIKit::C_AMBER.with_alpha(0.75f), 4, 0, 0));
        t.set_stylebox(type, "grabber_pressed", StyleBox::flat(UIKit::C_AMBER.with_alpha(0.75f), 4, 0, 0));
    }
}

void add_text_fields(Theme& t) {
    // Text fields look like plain buttons at rest and take the amber border while typing.
    const StyleBox field =
        with_border(StyleBox::flat({0.14f, 0.16f, 0.22f, 0.95f}, 12, 14, 10), white(0.08f));
    for (const char* type : {"LineEdit", "TextEdit"}) {
        t.set_stylebox(type, "normal", field);
        // with_border works on a copy, so the amber frame replaces the faint one here while field
        // itself keeps it for the next type in the loop.
        t.set_stylebox(type, "focus", with_border(field, UIKit::C_AMBER));
        t.set_stylebox(type, "read_only", StyleBox::flat(white(0.03f), 12, 14, 10).border(white(0.08f)));
        t.set_color(type, "font_color", UIKit::C_TEXT);
        t.set_color(type, "font_placeholder_color", UIKit::C_MUTED.with_alpha(0.7f));
        t.set_color(type, "selection_color", UIKit::C_AMBER.with_alpha(0.35f));
        t.set_color(type, "caret_color", UIKit::C_AMBER_HI);
        t.set_font_size(type, "font_size", 15);
    }
}

void add_misc(Theme& t) {
    t.set_constant("HSeparator", "separation", 16);
    t.set_constant("HSeparator", "thickness", 1);
    t.set_color("HSeparator", "color", white(0.1f));
    t.set_stylebox(
        "TooltipPanel", "panel",
        with_border(StyleBox::flat({0.06f, 0.07f, 0.1f, 0.97f}, 8, 12, 8), UIKit::C_AMBER.with_alpha(0.5f)));
    t.set_color("TooltipLabel", "font_color", UIKit::C_TEXT);
    t.set_font_size("TooltipLabel", "font_size", 14);
    t.set_color("Label", "font_color", UIKit::C_TEXT);
    t.set_constant("Label", "line_spacing", 4);
}

// Signed distance from p to a rounded square centred at c (negative inside).
float rounded_square_distance(Vec2 p, Vec2 c, float half, float radius) {
    // Taking the absolute value folds the four corners into one, and q is measured from the centre
    // of that corner's arc. With half 10.5 and radius 7, the centre gives 0 - 3.5 - 7 = -10.5, and
    // a point 12 px to the right gives 8.5 + 0 - 7 = 1.5.
    const Vec2 q = glm::abs(p - c) - Vec2(half - radius);
    return glm::length(glm::max(q, Vec2(0.0f))) + std::min(std::max(q.x, q.y), 0.0f) - radius;
}

// Projects p onto the line through a and b and clamps the result to the segment, so beyond an end
// the distance is measured to that end point, which rounds the stroke's ends. The points a and b
// must differ, because the squared length is a divisor.
float segment_distance(Vec2 p, Vec2 a, Vec2 b) {
    const Vec2 ab = b - a;
    const float t = std::clamp(glm::dot(p - a, ab) / glm::dot(ab, ab), 0.0f, 1.0f);
    return glm::length(p - (a + ab * t));
}

// Writes one pixel as four bytes in the order red, green, blue, alpha, rows from the top. The
// caller keeps x and y inside the picture. Channels are clamped before scaling, so a value above 1
// becomes 255 instead of wrapping round; 0.5 becomes 128.
void put(CanvasPicture& pic, int x, int y, const Color& c) {
    uint8_t* px = &pic.rgba[(size_t(y) * size_t(pic.width) + size_t(x)) * 4];
    const float ch[4] = {c.r, c.g, c.b, c.a};
    for (int i = 0; i < 4; ++i) px[i] = uint8_t(std::lround(std::clamp(ch[i], 0.0f, 1.0f) * 255.0f));
}

std::shared_ptr<CanvasPicture> blank(int w, int h) {
    auto pic = std::make_shared<CanvasPicture>();
    pic->width = w;
    pic->height = h;
    // Zero bytes mean transparent black, so unpainted pixels stay invisible. The sizes are widened
    // before multiplying, which keeps the product out of int range limits.
    pic->rgba.assign(size_t(w) * size_t(h) * 4, 0);
    return pic;
}

}  // namespace

UIKit::FontRef UIKit::font_text() {
    return Font::load(FONT_TEXT);
}
UIKit::FontRef UIKit::font_bold() {
    return Font::load(FONT_BOLD);
}
UIKit::FontRef UIKit::font_title() {
    return Font::load(FONT_TITLE);
}

// A null base gives null back, so callers test the result once, after the whole chain, and leave
// the theme's font in place if there is none.
UIKit::FontRef UIKit::font_tracked(const FontRef& base, float px) {
    return base ? base->with_spacing(px) : nullptr;
}

// The OpenType feature tnum gives digits equal widths, so a changing number does not jitter
// sideways.
UIKit::FontRef UIKit::font_tabular(const FontRef& base) {
    return base ? base->with_feature("tnum", 1) : nullptr;
}

// Scales a nominal size by FS and rounds to the nearest whole pixel. Sizes passed to text_px, caps
// and chip are not scaled there, so callers apply this themselves where they want it.
int UIKit::fs(int n) {
    return int(std::lround(double(n) * double(FS)));
}

// Makes a fresh, changeable theme on each call; theme() is the way to the shared one.
std::shared_ptr<Theme> UIKit::build_theme() {
    auto t = std::make_shared<Theme>();
    t->default_font = font_text();
    t->default_font_size = 16;
    add_panels(*t);
    add_buttons(*t);
    add_check_boxes(*t);
    add_sliders(*t);
    add_tabs(*t);
    add_scroll_bars(*t);
    add_text_fields(*t);
    add_misc(*t);
    return t;
}

std::shared_ptr<const Theme> UIKit::theme() {
    // A function-local static is built on first use, once even with several threads, and later
    // calls return the same object. It is const because a change would reach each holder of the
    // theme.
    static const std::shared_ptr<const Theme> shared = build_theme();
    return shared;
}

std::shared_ptr<CanvasPicture> UIKit::disc_icon(int s, const Color& c) {
    auto pic = blank(s, s);
    // The radius stops 1 px short of the picture's edge, leaving room for the soft rim.
    const float centre = float(s) * 0.5f, radius = float(s) * 0.5f - 1.0f;
    for (int y = 0; y < s; ++y)
        for (int x = 0; x < s; ++x) {
            const float d = glm::length(Vec2(float(x) + 0.5f, float(y) + 0.5f) - Vec2(centre));
            // Blends the rim over one pixel: a pixel centre exactly on the circle gets 0.5, one
            // half a pixel inside gets 1 and one half a pixel outside gets 0. The colour stays as
            // it is and the alpha alone is scaled.
            const float coverage = std::clamp(0.5f - (d - radius), 0.0f, 1.0f);
            put(*pic, x, y, c.with_alpha(c.a * coverage));
        }
    return pic;
}

std::shared_ptr<CanvasPicture> UIKit::check_icon(bool ticked) {
    constexpr int S = 24;
    auto pic = blank(S, S);
    const Color fill = ticked ? C_AMBER : white(0.06f);
    // With a tick, edge and fill are the same amber and the frame disappears into the box; without
    // one, a brighter frame surrounds a faint fill.
    const Color edge = ticked ? C_AMBER : white(0.3f);
    const Color ink{0.08f, 0.08f, 0.1f};
    const Vec2 tick[3] = {{6.5f, 12.5f}, {10.5f, 16.5f}, {17.5f, 8.0f}};
    for (int y = 0; y < S; ++y)
        for (int x = 0; x < S; ++x) {
            const Vec2 p(float(x) + 0.5f, float(y) + 0.5f);
            // The box is 21 px wide in a 24 px picture, which leaves 1.5 px around it for the
            // smooth edge.
            const float d = rounded_square_distance(p, Vec2(S * 0.5f), 10.5f, 7.0f);
            const float coverage = std::clamp(0.5f - d, 0.0f, 1.0f);
            // The same edge moved 1.5 px inwards, which makes the frame that wide. At d = -1 inner
            // is 0 and the pixel takes the edge colour; at d = -2 it is 1 and the pixel takes the
            // fill.
            const float inner = std::clamp(0.5f - (d + 1.5f), 0.0f, 1.0f);
            Color c = edge.lerp(fill, inner);
            c.a *= coverage;
            if (ticked) {
                const float dist =
                    std::min(segment_distance(p, tick[0], tick[1]), segment_distance(p, tick[1], tick[2]));
                // Full ink up to 0.7 px from the tick's centre line, fading to none at 1.7, so the
                // stroke looks about 2.4 px wide.
                const float k = std::clamp(1.7f - dist, 0.0f, 1.0f);
                // Mixes the colour but keeps the box's alpha, so the tick cannot paint outside the
                // rounded corners.
                c = Color(c.r + (ink.r - c.r) * k, c.g + (ink.g - c.g) * k, c.b + (ink.b - c.b) * k, c.a);
            }
            put(*pic, x, y, c);
        }
    return pic;
}

BoxContainer* UIKit::vbox(Control* parent, int spacing) {
    auto* box = parent->add(std::make_unique<BoxContainer>(true));
    box->set_separation(spacing);
    return box;
}

Label* UIKit::title(Control* parent, const std::string& text, int size) {
    auto* l = parent->add(std::make_unique<Label>(text));
    if (auto f = font_title()) l->add_font_override("font", f);
    l->add_font_size_override("font_size", fs(size));
    l->add_color_override("font_color", C_AMBER_HI);
    l->set_horizontal_alignment(HAlign::Left);
    return l;
}

// Wraps its text, unlike title and text_px, so it suits longer passages.
Label* UIKit::label(Control* parent, const std::string& text, int size) {
    auto* l = parent->add(std::make_unique<Label>(text));
    l->set_autowrap(true);
    l->add_font_size_override("font_size", fs(size));
    return l;
}

Label* UIKit::text_px(Control* parent, const std::string& txt, int px, const Color& color,
                      const std::string& kind) {
    auto* l = parent->add(std::make_unique<Label>(txt));
    l->add_font_size_override("font_size", px);
    l->add_color_override("font_color", color);
    // A kind other than "bold" or "title" adds no font override, and the label keeps the font from
    // the theme.
    const FontRef f = kind == "bold" ? font_bold() : kind == "title" ? font_title() : nullptr;
    if (f) l->add_font_override("font", f);
    return l;
}

Control* UIKit::overlay_root(Node* layer, const std::string& name) {
    auto* root = layer->emplace_child<Control>(name);
    root->set_anchors_preset(LayoutPreset::FullRect);
    // The root covers the whole screen, so it must ignore the mouse or it would catch clicks meant
    // for what lies beneath.
    root->set_mouse_filter(MouseFilter::Ignore);
    root->set_theme(theme());
    return root;
}

ColorRect* UIKit::top_band(Control* root, const Color& c, float height) {
    auto* band = root->add(std::make_unique<ColorRect>(c, "Band"));
    // Anchored to the left, top and right edges with both vertical anchors at the top, so the
    // width follows the root while the height stays as given.
    band->set_anchors(0.0f, 0.0f, 1.0f, 0.0f);
    band->set_offsets(0.0f, 0.0f, 0.0f, height);
    band->set_mouse_filter(MouseFilter::Ignore);
    return band;
}

Label* UIKit::overlay_text(Control* parent, const std::string& txt, int px, const Color& color) {
    Label* l = text_px(parent, txt, px, color);
    l->set_mouse_filter(MouseFilter::Ignore);
    // The translucent dark outline keeps light text readable over a bright scene.
    l->add_color_override("font_outline_color", Color(0.0f, 0.0f, 0.0f, 0.6f));
    l->add_constant_override("outline_size", 3);
    return l;
}

// Only spaces the letters out by 2 px; the text is shown as passed, so capitals have to come from
// the caller.
Label* UIKit::caps(Control* parent, const std::string& txt, int px, const Color& color) {
    auto* l = parent->add(std::make_unique<Label>(txt));
    if (auto f = font_tracked(font_bold(), 2.0f)) l->add_font_override("font", f);
    l->add_font_size_override("font_size", px);
    l->add_color_override("font_color", color);
    return l;
}

Button* UIKit::btn(Control* parent, const std::string& text, std::function<void()> on_press) {
    auto* b = parent->add(std::make_unique<Button>(text));
    b->set_custom_minimum_size({0.0f, 46.0f});
    b->set_cursor_shape(CursorShape::PointingHand);
    // An empty handler is not connected, so a press never tries to call an empty std::function.
    if (on_press) b->pressed.connect(b, std::move(on_press));
    return b;
}

Button* UIKit::btn_primary(Control* parent, const std::string& text, std::function<void()> on_press) {
    Button* b = btn(parent, text, std::move(on_press));
    b->set_theme_type_variation("PrimaryButton");
    // Replaces the 46 px set by btn, so it has to come after that call.
    b->set_custom_minimum_size({0.0f, 62.0f});
    return b;
}

Button* UIKit::btn_ghost(Control* parent, const std::string& text, std::function<void()> on_press) {
    Button* b = btn(parent, text, std::move(on_press));
    b->set_theme_type_variation("GhostButton");
    b->set_text_alignment(HAlign::Left);
    b->set_custom_minimum_size({0.0f, 50.0f});
    return b;
}

// Returns the label, not the pill around it; a caller that needs the panel reaches it as the
// label's parent.
Label* UIKit::chip(Control* parent, const std::string& txt, const std::string& variation, int px,
                   const Color& color) {
    auto* panel = parent->add(std::make_unique<PanelContainer>());
    panel->set_theme_type_variation(variation);
    // Keeps the pill as wide as its text instead of letting the parent stretch it across.
    panel->set_size_flags_horizontal(SIZE_SHRINK_BEGIN);
    panel->set_mouse_filter(MouseFilter::Ignore);
    Label* l = text_px(panel, txt, px, color, "bold");
    l->set_vertical_alignment(VAlign::Center);  // a pill stretched to its row's height keeps its text mid
    return l;
}

HSeparator* UIKit::sep(Control* parent) {
    return parent->add(std::make_unique<HSeparator>());
}

namespace {
BoxContainer* row(Control* parent) {
    auto* r = parent->add(std::make_unique<BoxContainer>(false));
    r->set_separation(14);
    return r;
}

// The fixed 300 px column lines up the controls of rows placed under one another. The caption must
// be added to the row first, because set_caption_width looks for it as child 0.
Label* caption(Control* row, const std::string& text) {
    auto* l = row->add(std::make_unique<Label>(text));
    l->set_custom_minimum_size({300.0f, 0.0f});
    l->add_font_size_override("font_size", UIKit::fs(12));
    l->set_vertical_alignment(VAlign::Center);
    return l;
}
}  // namespace

HSlider* UIKit::slider_row(Control* parent, const std::string& caption_text, double minv, double maxv,
                           double step, double val, const std::string& fmt,
                           std::function<void(double)> on_change) {
    BoxContainer* r = row(parent);
    caption(r, caption_text);
    auto* s = r->add(std::make_unique<HSlider>());
    // The range goes in before the value, so the value meets its final limits and step.
    s->set_range(minv, maxv, step);
    s->set_value(val);
    s->set_size_flags_horizontal(SIZE_EXPAND_FILL);
    s->set_custom_minimum_size({0.0f, 28.0f});
    s->set_cursor_shape(CursorShape::PointingHand);
    auto* value = r->add(std::make_unique<Label>(format_value(fmt, val)));
    // A fixed width with right alignment keeps the slider's length steady while the number gains
    // or loses digits.
    value->set_custom_minimum_size({90.0f, 0.0f});
    value->set_horizontal_alignment(HAlign::Right);
    value->set_vertical_alignment(VAlign::Center);
    value->add_font_size_override("font_size", fs(12));
    value->add_color_override("font_color", C_AMBER_HI);
    if (auto f = font_tabular(font_bold())) value->add_font_override("font", f);
    // Connected last: building the row reports nothing; the read-out is current when the handler runs.
    s->value_changed.connect(s, [value, fmt, on_change](double v) {
        // fmt and on_change are captured by copy because the handler outlives this call. The label
        // is captured as a plain pointer; it sits in the same row as the slider.
        value->set_text(format_value(fmt, v));
        if (on_change) on_change(v);
    });
    return s;
}

OptionButton* UIKit::option_row(Control* parent, const std::string& caption_text,
                                const std::vector<std::string>& items, int selected,
                                std::function<void(int)> on_change) {
    BoxContainer* r = row(parent);
    caption(r, caption_text);
    auto* o = r->add(std::make_unique<OptionButton>());
    for (const auto& it : items) o->add_item(it);
    // Clamps the index to the list: with three items, 7 becomes 2 and -1 becomes 0. The size is
    // cast to int before subtracting, so an empty list gives -1 rather than a huge unsigned
    // number, and the inner max keeps the upper bound at 0, as std::clamp requires.
    o->select(std::clamp(selected, 0, std::max(0, int(items.size()) - 1)));
    o->set_size_flags_horizontal(SIZE_EXPAND_FILL);
    o->set_custom_minimum_size({0.0f, 40.0f});
    o->set_cursor_shape(CursorShape::PointingHand);
    // Connected after the selection is made, so setting up the row does not call the handler.
    if (on_change) o->item_selected.connect(o, std::move(on_change));
    return o;
}

// Has no row of its own: the caption belongs to the check box, which goes straight into the
// parent.
CheckBox* UIKit::check_row(Control* parent, const std::string& caption_text, bool val,
                           std::function<void(bool)> on_change) {
    auto* c = parent->add(std::make_unique<CheckBox>(caption_text));
    c->set_checked(val);
    c->set_custom_minimum_size({0.0f, 32.0f});
    c->set_cursor_shape(CursorShape::PointingHand);
    c->add_font_size_override("font_size", fs(12));
    if (on_change) c->toggled.connect(c, std::move(on_change));
    return c;
}

// The caller receives ownership of the root and has to keep it or add it to the tree; panel is a
// plain pointer into that root and is valid while the root lives.
UIKit::CenterPanel UIKit::center_panel(float width) {
    CenterPanel out;
    out.center_root = std::make_unique<CenterContainer>("center_root");
    out.center_root->set_anchors_preset(LayoutPreset::FullRect);
    out.panel = out.center_root->add(std::make_unique<PanelContainer>());
    out.panel->set_custom_minimum_size({width, 0.0f});
    return out;
}

// Expects a control returned by slider_row or option_row, whose parent is the row with the caption
// first. A check_row box will not do, since its parent is the surrounding container and child 0
// there is something else.
void UIKit::set_caption_width(Control* row_widget, float width) {
    auto* caption = dynamic_cast<Control*>(row_widget->parent_control()->child(0));
    if (caption) caption->set_custom_minimum_size({width, 0.0f});
}

std::string UIKit::format_value(const std::string& fmt, double value) {
    // Exactly one conversion, and a floating one: anything else would read an argument we never pass.
    int conversions = 0;
    bool floating = false;
    for (size_t i = 0; i < fmt.size(); ++i) {
        if (fmt[i] != '%') continue;
        // A doubled percent sign prints a literal one and takes no argument, so it is not counted:
        // "%.0f%%" with 42 gives "42%".
        if (i + 1 < fmt.size() && fmt[i + 1] == '%') {
            ++i;
            continue;
        }
        size_t j = i + 1;
        // Skips flags, width and precision to reach the conversion letter. A length modifier or a
        // star is not in this set, so "%lf" and "%*f" end up in the plain "%g" branch below.
        while (j < fmt.size() && std::string_view("-+ #0123456789.").find(fmt[j]) != std::string_view::npos)
            ++j;
        ++conversions;
        // Holds the result of the last conversion seen, which is enough because it counts only
        // when there is exactly one. A lone percent sign at the end leaves it false.
        floating = j < fmt.size() && std::string_view("fFeEgG").find(fmt[j]) != std::string_view::npos;
        i = j;
    }
    char buf[128];
    if (conversions == 1 && floating)
        std::snprintf(buf, sizeof buf, fmt.c_str(), value);
    else
        std::snprintf(buf, sizeof buf, "%g", value);
    return buf;
}

std::string UIKit::clock_text(double seconds) {
    // Rounds to whole tenths before splitting, so seconds never read 60.0: 59.96 becomes 600
    // tenths and prints "01:00.0". Negative times and values that are not finite print as zero.
    const long long tenths = std::isfinite(seconds) ? std::llround(std::max(seconds, 0.0) * 10.0) : 0;
    char buf[32];
    // There are 600 tenths in a minute: 75.26 s is 753 tenths, giving 1 minute and 153 / 10, so
    // "01:15.3". The width of 4 counts the point and the decimal, so 5.3 is padded to "05.3".
    std::snprintf(buf, sizeof buf, "%02lld:%04.1f", tenths / 600, static_cast<double>(tenths % 600) / 10.0);
    return buf;
}

}  // namespace kestro
