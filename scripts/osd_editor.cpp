/*
 * Shows a draggable preview of the OSD and stores what the user changes. The working copy,
 * _layout, is filled from HUD::layout() by _reload and written back by _save, while _lay_out turns
 * it into sizes, fonts and positions on the preview. A drag edits _layout on each mouse move and
 * reaches the settings only on release; check boxes save at once, and size and colour bypass
 * _layout for settings keys of their own. _layout has to hold an entry for every HUD item, since
 * most lookups use at(), which throws on a missing id.
 */
#include "scripts/osd_editor.h"

#include <algorithm>
#include <cmath>

#include "engine/ui/box_container.h"
#include "engine/ui/check_box.h"
#include "engine/ui/color_rect.h"
#include "engine/ui/label.h"
#include "engine/ui/panel_container.h"
#include "engine/ui/scroll_container.h"
#include "scripts/settings.h"
#include "scripts/settings_ui.h"
#include "scripts/ui_kit.h"

namespace kestro {

namespace {

struct PresetButton {
    const char* text;
    const char* id;
};
const PresetButton PRESET_BUTTONS[] = {
    {"МИНИМУМ", "min"}, {"ГОНКА", "race"}, {"КЛАССИКА", "classic"}, {"ПОЛНЫЙ", "full"}};

constexpr Color SKY{0.36f, 0.52f, 0.68f};
constexpr Color GROUND{0.24f, 0.27f, 0.22f};
constexpr Color HAZE{0.42f, 0.5f, 0.56f};
constexpr Color GRID_LINE{1.0f, 1.0f, 1.0f, 0.07f};
constexpr Color OUTLINE{1.0f, 1.0f, 1.0f, 0.25f};
constexpr Color TRACK{0.0f, 0.0f, 0.0f, 0.5f};
constexpr Color FILL{1.0f, 0.7f, 0.1f};
// Floor for label fonts on a small preview: a base of 14 px at scale 0.4 gives 14 * 0.4 * 1.15 =
// 6.44, rounded to 6 and raised to 7.
constexpr int MIN_PX = 7;
constexpr float LABEL_GROWTH = 1.15f;  // labels read smaller on the preview than over a flight

Settings& store() {
    return *Settings::instance();
}

// Nearest multiple of unit, which must not be zero. It keeps float noise out of the stored values:
// 31/60 with unit 1e-4 is stored as 0.5167.
double round_to(double v, double unit) {
    return std::round(v / unit) * unit;
}

// The side panel is narrower than a settings tab: its two rows keep short captions.
void narrow_caption(Control* row_widget) {
    UIKit::set_caption_width(row_widget, OsdEditor::SIDE_CAPTION_W);
}

// Hands its argument back so the call can be chained, but as a plain Control*: code that needs the
// derived type keeps its own pointer.
Control* ignoring(Control* c) {
    c->set_mouse_filter(MouseFilter::Ignore);
    return c;
}

}  // namespace

OsdEditor::OsdEditor() : Control("OsdEditor") {
    set_anchors_preset(LayoutPreset::FullRect);
    set_theme(UIKit::theme());
}

// Entering the tree again neither rebuilds nor reloads. _build has to come first, because _reload
// writes to the check boxes and elements it creates.
void OsdEditor::enter_tree() {
    if (_built) return;
    _built = true;
    _build();
    _reload();
}

void OsdEditor::_build() {
    ignoring(add(std::make_unique<ColorRect>(UIKit::C_BG, "Background")))
        ->set_anchors_preset(LayoutPreset::FullRect);
    auto* columns = add(std::make_unique<BoxContainer>(false, "Columns"));
    ignoring(columns)->set_anchors_preset(LayoutPreset::FullRect);
    columns->set_offsets(24.0f, 20.0f, -24.0f, -20.0f);
    columns->set_separation(20);
    auto* left = UIKit::vbox(columns, 8);
    ignoring(left)->set_size_flags_horizontal(SIZE_EXPAND_FILL);
    UIKit::title(left, "Редактор OSD", 24);
    UIKit::label(left, "Тащи элементы мышью. Они прилипают к сетке, как в Betaflight.", 12)
        ->add_color_override("font_color", UIKit::C_MUTED);
    _build_preview(left);
    _build_side(columns);
}

void OsdEditor::_build_preview(Control* parent) {
    _area = ignoring(parent->add(std::make_unique<Control>("Area")));
    _area->set_size_flags_vertical(SIZE_EXPAND_FILL);
    // The preview keeps its own aspect ratio inside the free space, so it is refitted by hand
    // whenever that space changes.
    _area->resized.connect(this, [this] { _fit_preview(); });
    _preview = _area->add(std::make_unique<Control>("Preview"));
    _preview->set_mouse_filter(MouseFilter::Pass);
    _preview->set_clip_contents(true);
    _preview->on_draw = [this](Control&, Canvas& canvas) { _draw_background(canvas); };
    // _elements shares its index with HUD::ITEMS. The order of adding is also the stacking order,
    // which _element_at relies on when it searches from the last item back.
    for (int i = 0; i < HUD::ITEM_COUNT; ++i) {
        const HUD::Item& item = HUD::ITEMS[i];
        const std::string id = item.id;
        Control* c = nullptr;
        if (id == "thr") {
            c = _preview->add(std::make_unique<ColorRect>(TRACK, id));
            _thr_fill = c->add(std::make_unique<ColorRect>(FILL, "Fill"));
            ignoring(_thr_fill);
        } else if (id == "horizon") {
            c = _preview->add(std::make_unique<Control>(id));
            // Reads _s and _color at draw time, so it follows the latest lay-out without being set
            // up again. Drawing around the middle of its own box is what lets _lay_out centre it
            // by size.
            c->on_draw = [this](Control& self, Canvas& canvas) {
                HUD::draw_horizon(canvas, self.size() * 0.5f, 0.0f, SAMPLE_BANK, _s, _color);
            };
        } else {
            auto* l = _preview->add(std::make_unique<Label>(item.sample, id));
            l->add_color_override("font_shadow_color", HUD::SHADOW_COLOR);
            l->add_constant_override("shadow_offset_x", 1);
            l->add_constant_override("shadow_offset_y", 1);
            c = l;
        }
        // The editor itself takes the press: it knows the layout and keeps the drag wherever the mouse goes.
        c->set_mouse_filter(MouseFilter::Pass);
        c->set_cursor_shape(CursorShape::Move);
        c->set_tooltip(item.caption);
        _elements[size_t(i)] = c;
    }
}

void OsdEditor::_build_side(Control* parent) {
    auto* panel = parent->add(std::make_unique<PanelContainer>("Side"));
    panel->set_theme_type_variation("GlassPanel");
    panel->set_custom_minimum_size({SIDE_WIDTH, 0.0f});
    auto* scroll = panel->add(std::make_unique<ScrollContainer>());
    auto* column = UIKit::vbox(scroll, 8);
    column->set_size_flags_horizontal(SIZE_EXPAND_FILL);

    UIKit::caps(column, "ПРЕСЕТ");
    BoxContainer* pair = nullptr;
    for (size_t i = 0; i < std::size(PRESET_BUTTONS); ++i) {
        // Two buttons to a row: indices 0 and 2 open a new row, 1 and 3 fill it.
        if (i % 2 == 0) {
            pair = column->add(std::make_unique<BoxContainer>(false));
            pair->set_separation(8);
        }
        // The pointer may outlive this loop inside the handler, as it refers to a string literal.
        const char* id = PRESET_BUTTONS[i].id;
        UIKit::btn(pair, PRESET_BUTTONS[i].text, [this, id] {
            _choose_preset(id);
        })->set_size_flags_horizontal(SIZE_EXPAND_FILL);
    }

    UIKit::caps(column, "ПОКАЗЫВАТЬ");
    for (int i = 0; i < HUD::ITEM_COUNT; ++i) {
        const std::string id = HUD::ITEMS[i].id;
        _checks[size_t(i)] = UIKit::check_row(column, HUD::ITEMS[i].caption, false, [this, id](bool on) {
            HUD::LayoutEntry& e = _layout[id];
            // Stops here when the box only catches up with _layout, as in _reload. Saving then
            // would turn a freshly chosen preset into hand-made items.
            if (on == e.on) return;
            e.on = on;
            _save();
        });
    }

    UIKit::sep(column);
    narrow_caption(UIKit::slider_row(column, "Размер", HUD::SCALE_MIN, HUD::SCALE_MAX, 0.05,
                                     Settings::read<double>("osd.scale"), "%.2f", [this](double v) {
                                         store().setv("osd.scale", round_to(v, 1e-6));
                                         _lay_out();
                                     }));
    // Same order as OSD_COLORS, because the handler uses the chosen row directly as an index into
    // it.
    std::vector<std::string> colours;
    for (const SettingsUI::Choice& c : SettingsUI::OSD_COLORS) colours.push_back(c.text);
    narrow_caption(UIKit::option_row(column, "Цвет", colours,
                                     SettingsUI::stored_choice("osd.color", SettingsUI::OSD_COLORS),
                                     [this](int i) {
                                         store().setv("osd.color", SettingsUI::OSD_COLORS[i].id);
                                         _lay_out();
                                     }));
    UIKit::sep(column);
    UIKit::btn_primary(column, "ГОТОВО", [this] {
        // Emitted first, while the editor still exists for whoever listens.
        closed.emit();
        queue_free();
    });
}

// Null for an unknown id, and for a known one until the editor has entered the tree.
Control* OsdEditor::element(const std::string& id) const {
    const int i = _index(id);
    return i < 0 ? nullptr : _elements[size_t(i)];
}

CheckBox* OsdEditor::check_box(const std::string& id) const {
    const int i = _index(id);
    return i < 0 ? nullptr : _checks[size_t(i)];
}

int OsdEditor::_index(const std::string& id) const {
    for (int i = 0; i < HUD::ITEM_COUNT; ++i)
        if (id == HUD::ITEMS[i].id) return i;
    return -1;
}

void OsdEditor::_choose_preset(const char* id) {
    // The items placed or switched by hand go first, so the preset shows as it is.
    store().setv("osd.items", Json::object());
    store().setv("osd.preset", id);
    _reload();
}

void OsdEditor::_reload() {
    // Must precede the check boxes: their handler compares against _layout, and the new values
    // have to be there already.
    _layout = HUD::layout();
    for (int i = 0; i < HUD::ITEM_COUNT; ++i)
        _checks[size_t(i)]->set_checked(_layout.at(HUD::ITEMS[i].id).on);
    _lay_out();
}

void OsdEditor::_save() {
    // All sixteen: from now on the stored items alone decide the layout, whatever the preset.
    Json items = Json::object();
    for (const HUD::Item& row : HUD::ITEMS) {
        const HUD::LayoutEntry& e = _layout.at(row.id);
        // Rounding touches only the stored copy. It shifts an item by at most 0.00005 of the
        // preview, about 0.06 px at a width of 1280.
        items[row.id] = {{"on", e.on}, {"x", round_to(e.x, 1e-4)}, {"y", round_to(e.y, 1e-4)}};
    }
    store().setv("osd.items", items);
    _lay_out();
}

// Fits the largest 16:9 rectangle into the area and centres it on whole pixels. A room of 1000 x
// 500 is limited by its height: the preview becomes about 888.9 x 500 and starts at x = 55.
void OsdEditor::_fit_preview() {
    const Vec2 room = _area->size();
    const float w = std::min(room.x, room.y * 16.0f / 9.0f);
    const Vec2 size(w, w * 9.0f / 16.0f);
    _preview->set_position(glm::floor((room - size) * 0.5f));
    // The position is set before this test because the room can grow along one side and move the
    // preview without resizing it.
    if (size == _preview->size()) return;
    _preview->set_size(size);
    _lay_out();
}

void OsdEditor::_lay_out() {
    const Vec2 size = _preview->size();
    // Until the preview has a real size there is nothing to place, and _s keeps its previous
    // value.
    if (size.x < 10.0f) return;
    // A preview 960 wide with an OSD scale of 1.2 gives 960 / 1280 * 1.2 = 0.9.
    _s = size.x / REF_WIDTH * HUD::osd_scale();
    _color = HUD::osd_color();
    for (int i = 0; i < HUD::ITEM_COUNT; ++i) {
        const std::string id = HUD::ITEMS[i].id;
        const HUD::LayoutEntry& e = _layout.at(id);
        Control* c = _elements[size_t(i)];
        // Hidden items stay faintly visible, so they can still be found and dragged.
        c->set_alpha(e.on ? 1.0f : OFF_ALPHA);
        if (id == "thr") {
            // The minimum goes first: one left from a larger scale would keep the bar from
            // shrinking.
            c->set_custom_minimum_size(HUD::THR_TRACK * _s);
            c->set_size(HUD::THR_TRACK * _s);
            _thr_fill->set_position(HUD::THR_FILL_AT * _s);
            _thr_fill->set_size(SAMPLE_THR * _s);
        } else if (id == "horizon") {
            c->set_custom_minimum_size(HORIZON_SIZE * _s);
            c->set_size(HORIZON_SIZE * _s);
        } else {
            const long px = std::lround(HUD::base_px(id) * _s * LABEL_GROWTH);
            c->add_font_size_override("font_size", std::max<int>(MIN_PX, static_cast<int>(px)));
            c->add_color_override("font_color", _color);
            c->set_size({0.0f, 0.0f});  // shrinks to its text
        }
        // Sizes are settled by now. For the horizon this position is replaced below: at (0.5, 0.5)
        // on 960 x 540 with _s = 0.9 its box is 270 x 54 and starts at (345, 243).
        HUD::place(*c, e.x, e.y, size);
        // Centred on its point, where the flight's OSD puts the horizon's origin.
        if (id == "horizon") c->set_position(Vec2(e.x * size.x, e.y * size.y) - c->size() * 0.5f);
    }
}

void OsdEditor::_draw_background(Canvas& canvas) const {
    const float w = _preview->size().x, h = _preview->size().y;
    canvas.draw_rect({0.0f, 0.0f, w, h * 0.55f}, SKY);
    canvas.draw_rect({0.0f, h * 0.55f, w, h * 0.45f}, GROUND);
    // Painted after the sky, covering its lowest strip just above the ground.
    canvas.draw_rect({0.0f, h * 0.5f, w, h * 0.05f}, HAZE);
    // Only every second grid step gets a line, so items also snap halfway between the visible
    // lines.
    for (int i = 2; i <= int(GRID.x) - 2; i += 2) {
        const float x = w * float(i) / GRID.x;
        canvas.draw_line({x, 0.0f}, {x, h}, GRID_LINE, 1.0f);
    }
    for (int j = 2; j <= int(GRID.y) - 2; j += 2) {
        const float y = h * float(j) / GRID.y;
        canvas.draw_line({0.0f, y}, {w, y}, GRID_LINE, 1.0f);
    }
    // Half a pixel inwards, so the one-pixel outline is not cut by the preview's clipping; the
    // first corner is repeated to close it.
    const Vec2 corners[] = {
        {0.5f, 0.5f}, {w - 0.5f, 0.5f}, {w - 0.5f, h - 0.5f}, {0.5f, h - 0.5f}, {0.5f, 0.5f}};
    canvas.draw_polyline({std::begin(corners), std::end(corners)}, OUTLINE, 1.0f);
}

// Clamping comes after rounding, so a point dragged outside ends on the edge: (0.512, 1.03)
// becomes (31/60, 1).
Vec2 OsdEditor::snapped(Vec2 p) {
    return glm::clamp(glm::round(p * GRID) / GRID, Vec2(0.0f), Vec2(1.0f));
}

int OsdEditor::_element_at(Vec2 global) const {
    // An item that shows wins over a faint one under it (the cross lies on the horizon), then the top one.
    for (bool shown : {true, false})
        for (int i = HUD::ITEM_COUNT - 1; i >= 0; --i)
            if (_layout.at(HUD::ITEMS[i].id).on == shown &&
                _elements[size_t(i)]->global_rect().has_point(global))
                return i;
    return -1;
}

// Not clamped, so a mouse outside the preview gives values below 0 or above 1. With the preview at
// (24, 100) and 960 x 540 in size, a mouse at (504, 370) gives (0.5, 0.5).
Vec2 OsdEditor::_at(Vec2 local) const {
    return (global_position() + local - _preview->global_position()) / _preview->size();
}

bool OsdEditor::gui_input(const InputEvent& ev, Vec2 local) {
    using K = InputEvent::Kind;
    // Tested before the button number, so the release of any button ends a drag.
    if (ev.kind == K::MouseButton && !ev.pressed) {
        // Wherever the button comes up, also outside the window: the drag ends and is stored once.
        if (_drag.empty()) return true;
        _drag.clear();
        _save();
        return true;
    }
    if (ev.kind == K::MouseButton && ev.button == 1) {
        const Vec2 at = global_position() + local;
        if (!_preview->global_rect().has_point(at)) return true;
        const int i = _element_at(at);
        if (i >= 0) {
            _drag = HUD::ITEMS[i].id;
            const HUD::LayoutEntry& e = _layout.at(_drag);
            // Remembers how far from the item's point it was gripped, so it doesn't jump to the
            // mouse. Gripped at 0.53 with the item at 0.5, the offset is 0.03; moving to 0.63 then
            // puts the item at 0.6.
            _grab = _at(local) - Vec2(e.x, e.y);
        }
        return true;
    }
    if (ev.kind == K::MouseMotion && !_drag.empty()) {
        // The offset is removed before snapping, so it is the item's own point that lands on the
        // grid.
        const Vec2 p = snapped(_at(local) - _grab);
        HUD::LayoutEntry& e = _layout[_drag];
        e.x = p.x;
        e.y = p.y;
        _lay_out();
        return true;
    }
    // Remaining mouse buttons and plain motion are reported as handled too; other kinds of event
    // are not.
    return ev.kind == K::MouseButton || ev.kind == K::MouseMotion;
}

}  // namespace kestro
