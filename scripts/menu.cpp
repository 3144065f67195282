/*
 * Runs a menu whose main column, map selection and help page are all built up front and shown one
 * at a time. _build_once does the building on whichever comes first, entering the tree or one of
 * the public calls that need the controls. The refresh methods then copy the current settings into
 * the stored labels, pickers and cards, and _switch_to changes the visible view along with
 * dimming, focus and fade. Choices leave the menu as signals, with pick_mode holding the mode a
 * map is being picked for.
 */
#include "scripts/menu.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/ui/box_container.h"
#include "engine/ui/button.h"
#include "engine/ui/center_container.h"
#include "engine/ui/color_rect.h"
#include "engine/ui/label.h"
#include "engine/ui/option_button.h"
#include "engine/ui/panel_container.h"
#include "engine/ui/picture_loader.h"
#include "engine/ui/scroll_container.h"
#include "engine/ui/texture_rect.h"
#include "engine/ui/tween.h"
#include "engine/ui/ui_manager.h"
#include "scripts/controls.h"
#include "scripts/maps/maps.h"
#include "scripts/settings.h"
#include "scripts/track_kit.h"
#include "scripts/ui_kit.h"

namespace kestro {

namespace {

constexpr float PANEL_W = 1180.0f;
constexpr float CARD_H = 196.0f;
constexpr int CARD_COLUMNS = 4;
// The widest entry, "РЕДАКТОР ТРАСС", needs 201 px: the two columns take the whole width.
constexpr float COLUMN_LEFT = 28.0f, COLUMN_RIGHT = 0.0f, ENTRY_GAP = 10.0f;
// What is left of the column after its margins and one gap, halved, so that two entries and the
// gap fill it exactly.
constexpr float ENTRY_W = (MenuUI::LEFT_W - COLUMN_LEFT - COLUMN_RIGHT - ENTRY_GAP) / 2;
const Color COVER_FRAME{0.12f, 0.14f, 0.19f};
const Color KEYBOARD_CHIP{0.7f, 0.8f, 0.9f};

// The actions are plain function pointers, so their lambdas cannot capture anything and get the
// menu as an argument. A null action stands for the help page.
struct Entry {
    const char* text;
    void (*act)(MenuUI&);
};

// The ten entries, left to right, row by row.
constexpr const char* ONLINE_ENTRY = "ОНЛАЙН-ГОНКИ";
// _build_main_column reads these in pairs, so their number has to stay even; with an odd one it
// would read past the end of the array.
const Entry ENTRIES[] = {
    {ONLINE_ENTRY, [](MenuUI& m) { m.open_online.emit(); }},
    {"ФРИСТАЙЛ", [](MenuUI& m) { m.show_maps_for("freestyle"); }},
    {"КАРТЫ", [](MenuUI& m) { m.show_maps_for("race"); }},
    {"РЕДАКТОР ТРАСС", [](MenuUI& m) { m.show_maps_for("editor"); }},
    {"ОБУЧЕНИЕ", [](MenuUI& m) { m.start_training.emit(); }},
    {"НАСТРОЙКИ", [](MenuUI& m) { m.open_settings.emit(); }},
    {"СБОРКА ДРОНА", [](MenuUI& m) { m.open_builder.emit(); }},
    {"ПУЛЬТ", [](MenuUI& m) { m.open_calib.emit(); }},
    {"ПОМОЩЬ", nullptr},  // the help page: a view of the menu itself
    {"ВЫХОД", [](MenuUI& m) { m.quit_app.emit(); }},
};

struct SelectionHead {
    const char* mode;
    const char* title;
    const char* subtitle;
};

// The last row must stay last: head_for falls back to it for a mode no other row names, which is
// how "race" gets its heading.
const SelectionHead HEADS[] = {
    {"freestyle", "Фристайл — выбор карты", "2 минуты, очки за флипы, бочки, нырки, гэпы и пролёты впритык."},
    {"editor", "Редактор трасс — выбор карты",
     "Ставь кольца, ворота, конусы и машины где хочешь. ЛКМ — поставить."},
    {"", "Выбор карты", "Наведи на карточку — описание. Клик — взлёт."},
};

const SelectionHead& head_for(const std::string& mode) {
    for (const SelectionHead& h : HEADS)
        if (mode == h.mode) return h;
    return HEADS[std::size(HEADS) - 1];
}

struct KeyHelp {
    const char* key;
    const char* meaning;
};

const KeyHelp KEYS[] = {
    {"W / S", "газ (липкий)"},  {"Стрелки", "крен и тангаж"}, {"A / D", "рыскание"},
    {"Пробел", "арм / дизарм"}, {"R", "перезапуск"},          {"V", "повтор полёта"},
    {"Esc", "пауза"},           {"F12", "скриншот"},
};

const char* const RADIO_HELP[] = {
    "Подключи пульт к компьютеру по USB и включи в его собственном меню режим HID / джойстика (так он "
    "называется у пультов Radiomaster, Jumper и FrSky): Windows увидит пульт как игровой контроллер.",
    "Дальше открой в меню пункт «ПУЛЬТ» и пройди мастер калибровки шаг за шагом.",
};

const char* const FLIGHT_TIPS[] = {
    "Сначала арм с газом на нуле, потом плавно поднимай газ.",
    "Режим «АНГЛ» сам выравнивает дрон — для новичков; «АКРО» даёт полный контроль.",
    "Ветер включается в настройках, вкладка «Дрон», с порывами или без.",
    "Следи за напряжением: ниже 3,5 В на банку — пора домой.",
};

std::string format_record(double seconds) {
    char buf[48];
    // Pads to five characters with two decimals: 7.5 prints as 07.50 and 83.456 as 83.46. A longer
    // time such as 123.4 simply grows to 123.40.
    std::snprintf(buf, sizeof(buf), "★ %05.2f с", seconds);
    return buf;
}

std::string format_card_number(int map_id) {
    char buf[16];
    // Map ids count from zero and the cards from one, so id 0 shows as 01.
    std::snprintf(buf, sizeof(buf), "%02d", map_id + 1);
    return buf;
}

Settings* settings() {
    return Settings::instance();
}

// Everything inside a card or a decoration lets the mouse through to what lies below.
void ignore_mouse(Control* c) {
    c->set_mouse_filter(MouseFilter::Ignore);
    // Goes down through children that are controls; one that is not is passed over together with
    // whatever hangs below it.
    for (auto& child : c->children())
        if (auto* cc = dynamic_cast<Control*>(child.get())) ignore_mouse(cc);
}

BoxContainer* hbox(Control* parent, int spacing) {
    auto* box = parent->add(std::make_unique<BoxContainer>(false));
    box->set_separation(spacing);
    return box;
}

Control* spacer(Control* parent) {
    auto* c = parent->add(std::make_unique<Control>("Spacer"));
    c->set_mouse_filter(MouseFilter::Ignore);
    c->set_size_flags_vertical(SIZE_EXPAND_FILL);
    c->set_size_flags_horizontal(SIZE_EXPAND_FILL);
    return c;
}

// A full-screen centring container with a translucent panel of the given width in it.
PanelContainer* centred_glass_panel(Control* view) {
    auto* centre = view->add(std::make_unique<CenterContainer>());
    centre->set_anchors_preset(LayoutPreset::FullRect);
    centre->set_mouse_filter(MouseFilter::Ignore);
    auto* panel = centre->add(std::make_unique<PanelContainer>());
    panel->set_theme_type_variation("GlassPanel");
    panel->set_custom_minimum_size({PANEL_W, 0.0f});
    return panel;
}

struct ViewHead {
    BoxContainer* titles;
    Button* back;
};

// The head of a sub-view: its title block at the left and "←  НАЗАД" at the right.
ViewHead view_head(Control* parent, MenuUI& menu) {
    auto* row = hbox(parent, 14);
    auto* titles = UIKit::vbox(row, 4);
    titles->set_size_flags_horizontal(SIZE_EXPAND_FILL);
    // The button lives inside the menu it refers to, so the captured reference holds for as long
    // as the button can be pressed.
    auto* back = UIKit::btn(row, "←  НАЗАД", [&menu] { menu.show_main(); });
    back->set_size_flags_vertical(SIZE_SHRINK_CENTER);
    return {titles, back};
}

// The first column of a two-column list as wide as its widest cell, so the second starts at one x.
void align_first_column(const std::vector<Control*>& cells) {
    // Measures every cell before changing one, then gives them all the largest width and keeps
    // their own minimum heights: widths 40, 90 and 60 all become 90. The texts must already be set
    // when this runs.
    float widest = 0.0f;
    for (const Control* c : cells) widest = std::max(widest, c->combined_minimum_size().x);
    for (Control* c : cells) c->set_custom_minimum_size({widest, c->custom_minimum_size().y});
}

Control* full_rect_view(Control* parent, const char* name) {
    auto* v = parent->add(std::make_unique<Control>(name));
    v->set_anchors_preset(LayoutPreset::FullRect);
    v->set_mouse_filter(MouseFilter::Ignore);
    return v;
}

}  // namespace

MenuUI::MenuUI() : Control("MenuUI") {
    set_anchors_preset(LayoutPreset::FullRect);
    set_process_mode(ProcessMode::Always);
    set_theme(UIKit::theme());
}

void MenuUI::enter_tree() {
    _build_once();
    // Entering the tree a second time builds nothing, so the focus is offered here as well. An
    // offer made by _switch_to while there was no UI manager was dropped.
    _offer_focus();
}

void MenuUI::_build_once() {
    if (_built) return;
    // Set before the work starts, so a builder that came back here through a public method could
    // not build everything twice.
    _built = true;
    for (const auto& entry : Maps::list()) _map_names.push_back(entry.name);
    // The order matters: the backdrop goes in first so the views lie above it, and the last two
    // calls use the chip, the three views, the gradient and the dimming layer made by the
    // builders.
    _build_backdrop();
    _build_main_column();
    _build_map_selection();
    _build_help();
    _refresh_source_chip();
    _switch_to(View::Main);
}

void MenuUI::_build_backdrop() {
    auto picture = PictureLoader::load(BACKDROP);
    // Remembered because _switch_to uses it to choose the dimming: without a picture the plain
    // background colour has to cover everything.
    _has_backdrop = picture != nullptr;
    if (_has_backdrop) {
        auto* bg = add(std::make_unique<TextureRect>("Backdrop"));
        bg->set_anchors_preset(LayoutPreset::FullRect);
        bg->set_picture(picture);
        bg->set_stretch(TextureRect::Stretch::KeepAspectCovered);
        bg->set_expand(true);
        bg->set_mouse_filter(MouseFilter::Ignore);
    }
    _dim = add(std::make_unique<ColorRect>(UIKit::C_BG, "Dim"));
    _dim->set_anchors_preset(LayoutPreset::FullRect);
    _gradient = full_rect_view(this, "Gradient");
    _gradient->on_draw = [](Control& c, Canvas& canvas) {
        // C_BG at 0.96 on the left edge, 0.78 at 38 % of the width, clear at the right edge.
        const float w = c.size().x, h = c.size().y, mid = 0.38f * w;
        const Color a = UIKit::C_BG.with_alpha(0.96f), b = UIKit::C_BG.with_alpha(0.78f),
                    z = UIKit::C_BG.with_alpha(0.0f);
        // Two rectangles of two triangles each meet at mid, which is 380 for a width of 1000. The
        // colour list runs parallel to the point list, so a point that is added or moved needs its
        // colour at the same index.
        canvas.draw_shaded_triangles({{0, 0},
                                      {mid, 0},
                                      {mid, h},
                                      {0, 0},
                                      {mid, h},
                                      {0, h},
                                      {mid, 0},
                                      {w, 0},
                                      {w, h},
                                      {mid, 0},
                                      {w, h},
                                      {mid, h}},
                                     {a, b, b, a, b, a, b, z, z, b, z, b});
    };
}

void MenuUI::offer_online(bool on) {
    // This may be called before the menu has entered the tree, and the entry it changes exists
    // only once the menu is built.
    _build_once();
    _online_entry->set_disabled(!on);
}

void MenuUI::_build_main_column() {
    _main_view = full_rect_view(this, "MainColumn");
    auto* column = UIKit::vbox(_main_view, 12);
    // Anchored to the left edge over the full height, so the offsets fix the width while the
    // height follows the window, less 36 at the top and 28 at the bottom.
    column->set_anchors(0, 0, 0, 1);
    column->set_offsets(COLUMN_LEFT, 36, LEFT_W - COLUMN_RIGHT, -28);
    column->set_mouse_filter(MouseFilter::Ignore);
    // This spacer and the one after the entries share the free height, which keeps the block
    // between them in the middle and pushes the source chip to the bottom.
    spacer(column);
    UIKit::chip(column, "KESTRO", "AmberChip", 13, UIKit::C_AMBER_HI);
    UIKit::text_px(column, "KESTRO", 64, UIKit::C_TEXT, "title");
    UIKit::text_px(column, "v2.2  •  8 карт  •  онлайн по коду  •  призрак  •  сборка дрона", 13,
                   UIKit::C_MUTED);
    _first_entry[int(View::Main)] = UIKit::btn_primary(column, "►   ПОЛЕТЕТЬ", [this] {
        // Set before the signal goes out, because an earlier visit to the map selection may have
        // left another mode here and a listener may read it.
        pick_mode = "race";
        play_map.emit(Settings::read<int>("ui.last_map"));
    });
    // Left blank here; _refresh_last_map fills it when show_main runs.
    _last_map = UIKit::text_px(column, "", 14, UIKit::C_MUTED);
    for (size_t i = 0; i < std::size(ENTRIES); i += 2) {
        auto* row = hbox(column, int(ENTRY_GAP));
        for (size_t k = i; k < i + 2; ++k) {
            const Entry& e = ENTRIES[k];
            // The action is copied into the lambda, so the button does not depend on the loop's
            // reference.
            auto* b = UIKit::btn_ghost(row, e.text, [this, act = e.act] {
                if (act)
                    act(*this);
                else
                    _switch_to(View::Help);
            });
            // Compares the text itself rather than the pointers. offer_online later needs this
            // button to switch it on and off.
            if (std::string_view(e.text) == ONLINE_ENTRY) _online_entry = b;
            // Two equal columns whatever the texts' widths.
            b->set_custom_minimum_size({ENTRY_W, b->custom_minimum_size().y});
            b->set_size_flags_horizontal(SIZE_EXPAND_FILL);
        }
    }
    spacer(column);
    _source_chip = UIKit::chip(column, "", "Chip", 13, KEYBOARD_CHIP);
}

void MenuUI::_build_map_selection() {
    _maps_view = full_rect_view(this, "MapSelection");
    auto* panel = centred_glass_panel(_maps_view);
    auto* body = UIKit::vbox(panel, 16);
    const ViewHead head = view_head(body, *this);
    auto* titles = head.titles;
    _maps_title = UIKit::text_px(titles, "", 30, UIKit::C_AMBER_HI, "title");
    _maps_subtitle = UIKit::text_px(titles, "", 14, UIKit::C_MUTED);

    auto* pickers = hbox(body, 18);
    _pickers.push_back(_add_picker(pickers, "ВРЕМЯ СУТОК", "world.time", {"map", "day", "sunset", "night"},
                                   {"Как на карте", "День", "Закат", "Ночь"}));
    _pickers.push_back(_add_picker(pickers, "ПОГОДА", "world.weather",
                                   {"clear", "cloudy", "fog", "rain", "storm"},
                                   {"Ясно", "Облачно", "Туман", "Дождь", "Гроза (ветер 9 м/с)"}));
    // The track picker has to be added last: _refresh_selection reaches it as the back of the list
    // to hide it outside race mode.
    _pickers.push_back(
        _add_picker(pickers, "ТРАССА", "ui.track", {"std", "custom"}, {"Штатная", "Своя ✎ (если есть)"}));

    auto* scroll = body->add(std::make_unique<ScrollContainer>());
    // Room for two rows of cards and the gap between them, 2 * 196 + 14 = 406; further rows are
    // reached by scrolling.
    scroll->set_custom_minimum_size({0.0f, 2 * CARD_H + 14});
    auto* grid = UIKit::vbox(scroll, 14);
    const auto maps = Maps::list();
    BoxContainer* row = nullptr;
    for (size_t id = 0; id < maps.size(); ++id) {
        // Ids 0 to 3 fill the first row and 4 to 7 the second. Id 0 always opens a row, so row is
        // set before the first card needs it.
        if (id % CARD_COLUMNS == 0) row = hbox(grid, 14);
        _add_card(row, int(id), maps[id].name, maps[id].desc);
    }
    // Without maps the keys land on the way back.
    _first_entry[int(View::Maps)] = _cards.empty() ? head.back : _cards.front().button;
}

// ids and entries run in parallel: the list shows the entries, and the chosen index is looked up
// in ids to get the value to store. Both need the same length and order.
MenuUI::Picker MenuUI::_add_picker(Control* row, const char* caption, const char* key,
                                   std::vector<std::string> ids, const std::vector<std::string>& entries) {
    Picker p{nullptr, nullptr, key, std::move(ids)};
    p.box = UIKit::vbox(row, 6);
    p.box->set_size_flags_horizontal(SIZE_EXPAND_FILL);
    UIKit::caps(p.box, caption, 12);
    p.list = p.box->add(std::make_unique<OptionButton>());
    p.list->set_custom_minimum_size({0.0f, 40.0f});
    p.list->set_cursor_shape(CursorShape::PointingHand);
    p.list->set_focus_mode(FocusMode::All);
    for (const std::string& e : entries) p.list->add_item(e);
    p.list->select(0);
    // Connected after the first select, so building the list cannot write a setting. The handler
    // keeps its own copy of the ids because the local picker is gone once this returns, but key is
    // kept as a bare pointer and must outlive the list, as a string literal does.
    p.list->item_selected.connect(this, [key, ids = p.ids](int index) {
        if (settings() && index >= 0 && index < int(ids.size())) settings()->setv(key, ids[size_t(index)]);
    });
    return p;
}

std::string MenuUI::cover_path(int map_id) {
    // Files are numbered by the id counted from zero, unlike the number on the card: id 3 uses
    // cover_3.png and shows 04.
    return "assets/ui/covers/cover_" + std::to_string(map_id) + ".png";
}

void MenuUI::_add_card(Control* row, int map_id, const std::string& name, const std::string& desc) {
    auto* card = row->add(std::make_unique<Button>());
    card->set_theme_type_variation("CardButton");
    card->set_custom_minimum_size({0.0f, CARD_H});
    card->set_size_flags_horizontal(SIZE_EXPAND_FILL);
    card->set_cursor_shape(CursorShape::PointingHand);
    card->set_focus_mode(FocusMode::All);
    card->set_tooltip(desc);
    card->pressed.connect(this, [this, map_id] { play_map.emit(map_id); });

    auto* inside = UIKit::vbox(card, 8);
    inside->set_anchors_preset(LayoutPreset::FullRect);
    inside->set_offsets(10, 10, -10, -10);
    auto* cover = inside->add(std::make_unique<Control>("Cover"));
    cover->set_size_flags_vertical(SIZE_EXPAND_FILL);
    auto picture = PictureLoader::load(cover_path(map_id));
    // The picture is captured by value, so it stays loaded for as long as the cover can be drawn.
    cover->on_draw = [picture](Control& c, Canvas& canvas) {
        const Rect2 frame({0, 0}, c.size());
        BoxShape shape;
        shape.fill = COVER_FRAME;
        shape.radius = 12;
        canvas.draw_box(frame, shape);
        // A missing picture leaves just the coloured frame, and an empty frame is turned away
        // before its height is used as a divisor.
        if (!picture || frame.size.x <= 0 || frame.size.y <= 0) return;
        // Cropped to cover the frame, aspect kept.
        const float pic_aspect = float(picture->width) / float(picture->height);
        const float frame_aspect = frame.size.x / frame.size.y;
        Rect2 uv(0, 0, 1, 1);
        // A picture wider than the frame loses its sides, a taller one its top and bottom, in
        // equal parts. An aspect of 1.6 in a frame of 1.2 shows the middle 0.75 of the width from
        // 0.125 on; an aspect of 1 in a frame of 2 shows the middle half of the height.
        if (pic_aspect > frame_aspect) {
            uv.size.x = frame_aspect / pic_aspect;
            uv.pos.x = (1 - uv.size.x) * 0.5f;
        } else {
            uv.size.y = pic_aspect / frame_aspect;
            uv.pos.y = (1 - uv.size.y) * 0.5f;
        }
        // Drawn 2 units smaller on each side, so the frame colour shows as a thin border.
        canvas.draw_image(frame.grown(-2, -2, -2, -2), picture, Color(1, 1, 1), uv);
    };

    auto* line = hbox(inside, 8);
    UIKit::text_px(line, format_card_number(map_id), 15, UIKit::C_AMBER_HI, "bold");
    auto* title = UIKit::text_px(line, name, 15, UIKit::C_TEXT, "bold");
    // The name takes the spare width, which pushes the track mark and the record to the right end
    // of the line.
    title->set_size_flags_horizontal(SIZE_EXPAND_FILL);
    Card c{card, UIKit::text_px(line, "✎", 15, UIKit::C_OK, "bold"), nullptr};
    c.record = UIKit::text_px(line, "", 14, UIKit::C_OK, "bold");
    // Has to come after everything inside has been added, since it only reaches children that
    // exist by now. Without it the contents would take the mouse and the card's button would miss
    // clicks.
    ignore_mouse(inside);
    // Cards are added in id order, so a card's position in this list is its map id;
    // _refresh_selection counts on that.
    _cards.push_back(c);
}

void MenuUI::_build_help() {
    _help_view = full_rect_view(this, "Help");
    auto* panel = centred_glass_panel(_help_view);
    auto* body = UIKit::vbox(panel, 16);
    const ViewHead head = view_head(body, *this);
    _first_entry[int(View::Help)] = head.back;
    UIKit::text_px(head.titles, "Помощь", 30, UIKit::C_AMBER_HI, "title");
    auto* columns = hbox(body, 16);
    auto card = [&](const char* caption) {
        auto* p = columns->add(std::make_unique<PanelContainer>());
        p->set_theme_type_variation("Card");
        p->set_size_flags_horizontal(SIZE_EXPAND_FILL);
        auto* box = UIKit::vbox(p, 10);
        UIKit::caps(box, caption);
        return box;
    };

    auto* keys = card("КЛАВИАТУРА (MODE 2)");
    std::vector<Control*> key_caps;
    for (const KeyHelp& k : KEYS) {
        auto* row = hbox(keys, 12);
        auto* cap = UIKit::chip(row, k.key, "KeyChip", 13, UIKit::C_TEXT);
        cap->set_horizontal_alignment(HAlign::Center);
        // The chip call returns the label, but the box around it is what must be widened, so its
        // parent goes into the list. The text is centred because most boxes end up wider than
        // their text needs.
        key_caps.push_back(cap->parent_control());
        auto* meaning = UIKit::text_px(row, k.meaning, 14, UIKit::C_MUTED);
        meaning->set_size_flags_vertical(SIZE_SHRINK_CENTER);
    }
    align_first_column(key_caps);

    auto* radio = card("РАДИОПУЛЬТ");
    for (const char* text : RADIO_HELP) UIKit::label(radio, text, 12);

    auto* flight = card("ПОЛЁТ");
    for (const char* tip : FLIGHT_TIPS) {
        auto* row = hbox(flight, 8);
        UIKit::text_px(row, "•", 16, UIKit::C_AMBER, "bold");
        UIKit::label(row, tip, 12)->set_size_flags_horizontal(SIZE_EXPAND_FILL);
    }
}

void MenuUI::show_main() {
    _build_once();
    show();
    // The chip and the last map are read afresh on each call; nothing here watches the settings,
    // so a change made meanwhile appears the next time the main view is opened this way.
    _refresh_source_chip();
    _refresh_last_map();
    _switch_to(View::Main);
}

void MenuUI::show_maps_for(const std::string& mode) {
    _build_once();
    // Must be set before the refresh, which chooses the heading, the track picker and the track
    // marks by it.
    pick_mode = mode;
    show();
    _refresh_selection();
    _switch_to(View::Maps);
}

bool MenuUI::is_main_screen() const {
    // The visibility test is needed because _view keeps its value while the menu is hidden.
    return is_visible() && _view == View::Main;
}

void MenuUI::_switch_to(View v) {
    _view = v;
    // Indexed by the value of View, as _first_entry is, so the order here has to match the enum; a
    // new view needs a place in both.
    Control* views[] = {_main_view, _maps_view, _help_view};
    for (Control* c : views) c->hide();
    Control* shown = views[int(v)];
    shown->show();
    _gradient->set_visible(v == View::Main);
    // Fully opaque without a backdrop picture; with one, the main view and the other two have
    // their own strengths.
    const float dim = !_has_backdrop ? 1.0f : v == View::Main ? DIM_MAIN : DIM_SUB;
    _dim->set_color(UIKit::C_BG.with_alpha(dim));
    _offer_focus();
    // Outside the tree the switch ends here without a fade, as happens when the menu is built by a
    // call made before it is added.
    if (!is_inside_tree()) return;
    // _fade is a bare pointer to a tween that may already be gone, so it is touched only while its
    // lifetime token is alive. Ending the old tween stops it from going on changing alpha during
    // the new fade.
    if (!_fade_life.expired()) _fade->queue_free();
    _fade =
        add_child(std::make_unique<Tween>(0.0f, 1.0f, FADE_SEC, [shown](float a) { shown->set_alpha(a); }));
    _fade_life = _fade->lifetime();
}

void MenuUI::_offer_focus() {
    if (UIManager* m = ui()) m->offer_focus(_first_entry[int(_view)]);
}

void MenuUI::_refresh_source_chip() {
    const std::string source = Settings::read<std::string>("control.source");
    const Controls* controls = Controls::instance();
    std::string text = "●  Управление: КЛАВИАТУРА (Mode 2)";
    Color color = KEYBOARD_CHIP;
    // The first case needs both the setting and a working device; the next takes "joy" without
    // one. A source none of the cases names keeps the keyboard text and colour set above.
    if (source == "joy" && controls && controls->joy_ok()) {
        text = "●  Управление: ПУЛЬТ — " + controls->joy_name();
        color = UIKit::C_OK;
    } else if (source == "joy") {
        text = "●  Управление: пульт НЕ НАЙДЕН (будет клавиатура)";
        color = UIKit::C_WARN;
    } else if (source == "touch") {
        text = "●  Управление: СЕНСОР (экран телефона)";
    }
    _source_chip->set_text(text);
    _source_chip->add_color_override("font_color", color);
}

void MenuUI::_refresh_last_map() {
    // Read raw: an id outside the list keeps the line as it was, where the typed reader would say 0.
    const Json stored = Settings::read<Json>("ui.last_map");
    if (!stored.is_number()) return;
    // The range is checked on the double, before the conversion to an index: 2.6 rounds to 3,
    // while a negative or far too large number is refused instead of being converted. Not-a-number
    // fails both comparisons.
    const double id = std::round(stored.get<double>());
    if (id >= 0 && id < double(_map_names.size()))
        _last_map->set_text("Последняя карта: " + _map_names[size_t(id)]);
}

void MenuUI::_refresh_selection() {
    const SelectionHead& head = head_for(pick_mode);
    _maps_title->set_text(head.title);
    _maps_subtitle->set_text(head.subtitle);
    for (Picker& p : _pickers) {
        const std::string stored = Settings::read<std::string>(p.key);
        // A stored value that is not among the ids selects the first entry; the setting itself is
        // not rewritten here.
        int index = 0;
        for (size_t i = 0; i < p.ids.size(); ++i)
            if (p.ids[i] == stored) index = int(i);
        p.list->select(index);
    }
    _pickers.back().box->set_visible(pick_mode == "race");
    for (size_t id = 0; id < _cards.size(); ++id) {
        Card& c = _cards[id];
        // The mark shows that TrackKit has a track for this id, and it is kept off in freestyle
        // even when there is one.
        c.mark->set_visible(pick_mode != "freestyle" && TrackKit::exists(int(id)));
        const double record = Settings::read<double>("records.map_" + std::to_string(id));
        // A record of zero or less counts as none and hides the label, so an old text left in it
        // is not seen.
        c.record->set_visible(record > 0.0);
        if (record > 0.0) c.record->set_text(format_record(record));
    }
}

const std::string& MenuUI::last_map_text() const {
    // The label is made by _build_once, so the menu must have been built before this is called;
    // the same goes for the two chip readers below.
    return _last_map->text();
}
const std::string& MenuUI::source_chip_text() const {
    return _source_chip->text();
}
Color MenuUI::source_chip_color() const {
    // Reads back the colour under the name _refresh_source_chip overrides, so both have to use the
    // same one.
    return _source_chip->theme_color("font_color");
}

}  // namespace kestro
