/*
 * Lets the user fly a free camera over the map and build a track from gates, a start pad and
 * props. Each frame process() moves the camera, finds the aim point and the item under the
 * crosshair, then redraws the path ribbon; input handlers and overlay buttons act on that aim and
 * target. The item list is the state everything shares: its order is the gate order, and
 * to_track() turns it into the form used for both the saved file and the shareable code. Edits set
 * the unsaved flag, which leave() checks and a successful save clears.
 */
#include "scripts/track_editor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include <glm/geometric.hpp>

#include "engine/core/scene_tree.h"
#include "engine/input/input.h"
#include "engine/math/transform.h"
#include "engine/os/cursor.h"
#include "engine/physics/collision_world.h"
#include "engine/scene/camera_3d.h"
#include "engine/scene/label_3d.h"
#include "engine/ui/clipboard.h"
#include "engine/ui/label.h"
#include "engine/ui/panel_container.h"
#include "engine/ui/scroll_container.h"
#include "engine/ui/text_edit.h"
#include "engine/ui/ui_layer.h"
#include "engine/ui/ui_manager.h"
#include "scripts/audio.h"
#include "scripts/gate_line.h"
#include "scripts/main.h"
#include "scripts/map_collision.h"
#include "scripts/maps/maps.h"
#include "scripts/track_kit.h"
#include "scripts/ui_kit.h"

namespace kestro {

namespace {

constexpr float MARGIN = 16.0f;
constexpr float PANEL_W = 440.0f;
constexpr float PALETTE_W = 300.0f;
constexpr float ACTIONS_W = 290.0f;
constexpr float PALETTE_TOP = 190.0f;
constexpr float LABEL_GAP = 1.0f;       // a gate's number above its opening
constexpr float START_LABEL_UP = 1.6f;  // "СТАРТ" above the pad
constexpr float TARGET_LIFT = 1.0f;     // what the crosshair aims at on an item that is no gate
constexpr float PATH_START_UP = 0.5f;
constexpr float PATH_STEP = 2.0f;
constexpr float DEFAULT_R = 1.5f;  // for reach and labels of types without a radius
// A water height at or below this means there is no water at that spot.
constexpr float WATER_NONE = -1e8f;
// Flatter views skip the water test, which divides by the vertical part of the view.
constexpr float WATER_LEVEL_VIEW = 0.01f;
constexpr const char* HELP =
    "ЛКМ — поставить · ПКМ (зажать) — осмотреться · WASD — лететь, Q/E — вниз/вверх, Shift — быстрее · "
    "колесо — поворот, Shift+колесо — высота · 1…0/Tab — предмет · Delete — удалить";

bool held(Key k) {
    return Input::is_key_pressed(k);
}
bool shift_held() {
    return held(Key::LeftShift) || held(Key::RightShift);
}
bool ctrl_held() {
    return held(Key::LeftCtrl) || held(Key::RightCtrl);
}

float reach_r(const TrackKit::Item* row) {
    return row && row->r > 0.0f ? row->r : DEFAULT_R;
}

// Only ten digit keys exist: indices 0 to 8 show "1" to "9", index 9 shows "0", and later items
// are reached with Tab.
std::string palette_key(int i) {
    if (i < 9) return std::to_string(i + 1);
    return i == 9 ? "0" : "Tab";
}

}  // namespace

TrackEditor::TrackEditor(int id) : PlayMode("TrackEditor", WhilePaused::Runs), map_id(id) {
    set_process(true);
    set_process_unhandled_input(true);
}

TrackEditor::~TrackEditor() = default;

// Must use the same angles and order as _move_camera(), or the aim would drift from the middle of
// the picture. Zero pitch and heading look along -Z.
Vec3 TrackEditor::view_dir() const {
    const Mat3 b = Transform3D::basis_from_euler_yxz(Vec3(pitch, heading, 0.0f));
    return b * Vec3(0.0f, 0.0f, -1.0f);
}

// Rounds to the nearest multiple of step; halves go up, also below zero: -2.5 with step 1 gives
// -2.
double TrackEditor::round_to(double value, double step) {
    return std::floor(value / step + 0.5) * step;
}

// ---- start and end --------------------------------------------------------------------------------

void TrackEditor::enter_tree() {
    // Entering the tree again must not build a second camera, overlay and set of items.
    if (_started) return;
    _started = true;
    _start();
}

void TrackEditor::_start() {
    if (!main || !main->world) return;
    const MapMeta& meta = main->map_meta;
    heading = meta.spawn_yaw;
    // Opposite to the horizontal view direction: heading 0 looks along -Z, so back is +Z and the
    // camera starts behind the spawn point.
    const Vec3 back(std::sin(heading), 0.0f, std::cos(heading));
    auto cam = std::make_unique<Camera3D>("EditorCam");
    cam->far = CAM_FAR;
    cam->fov_deg = CAM_FOV;
    // The camera and the ribbon belong to the world node, not to this one, so _free_own_nodes()
    // has to free them explicitly.
    _cam = main->world->add_child(std::move(cam));
    _cam->set_position(meta.spawn + Vec3(0.0f, START_UP, 0.0f) + back * START_BACK);
    _cam->make_current();
    _ribbon = main->world->emplace_child<GateLine>();
    // Built before the track is loaded, so that the status and message labels already exist when
    // items arrive.
    _build_overlay();
    const Json track = TrackKit::load_track(map_id);
    if (track.empty()) {
        _add_track_items({{"items", TrackKit::from_gates(meta.std_gates)}});
        _set_message("Своей трассы ещё нет — взяты штатные кольца карты. Меняй как хочешь.");
    } else {
        _add_track_items(track);
        _set_message("Загружена своя трасса: " + std::to_string(items.size()) + " предметов.");
    }
    // Loading is no edit. Leaving at once writes no file, so untouched standard rings do not
    // become a user track.
    _unsaved = false;
    _select(0);
    if (UIManager* m = UIManager::of(this)) {
        m->set_flight_keys_guard(false);
        m->set_mouse_visible(true);
    } else {
        Cursor::set_visible(true);
    }
    // _select(0) spawned the preview before any aim was known; this moves it to the real one.
    _update_aim();
}

void TrackEditor::exit_tree() {
    _free_own_nodes();
}

// Clearing the pointers makes a second call harmless and stops process(), which tests _cam. The
// capture is dropped first, so the cursor is not left captured once the editor is gone.
void TrackEditor::_free_own_nodes() {
    _set_captured(false);
    if (_cam) _cam->queue_free();
    if (_ribbon) _ribbon->queue_free();
    _cam = nullptr;
    _ribbon = nullptr;
    if (UIManager* m = UIManager::of(this)) {
        m->set_mouse_visible(true);
    } else {
        Cursor::set_visible(true);
    }
}

// ---- the overlay -----------------------------------------------------------------------------------

void TrackEditor::_build_overlay() {
    _overlay = emplace_child<UILayer>(LAYER, "EditorOverlay");
    auto* root = UIKit::overlay_root(_overlay);

    Label* cross = UIKit::overlay_text(root, "+", 30, UIKit::C_TEXT);
    // A 60 by 60 box around the screen centre, the point the view ray of _update_aim() passes
    // through.
    cross->set_anchors(0.5f, 0.5f, 0.5f, 0.5f);
    cross->set_offsets(-30.0f, -30.0f, 30.0f, 30.0f);
    cross->set_horizontal_alignment(HAlign::Center);
    cross->set_vertical_alignment(VAlign::Center);
    _aim_label = UIKit::overlay_text(root, "", 16, AIM_COLOR);
    _aim_label->set_anchors(0.5f, 0.5f, 0.5f, 0.5f);
    _aim_label->set_offsets(-400.0f, 30.0f, 400.0f, 60.0f);
    _aim_label->set_horizontal_alignment(HAlign::Center);

    auto* head = root->add(std::make_unique<PanelContainer>("Head"));
    head->set_theme_type_variation("GlassPanel");
    head->set_position({MARGIN, MARGIN});
    head->set_custom_minimum_size({PANEL_W, 0.0f});
    auto* column = UIKit::vbox(head, 6);
    const auto maps = Maps::list();
    const std::string name = map_id >= 0 && map_id < int(maps.size()) ? maps[size_t(map_id)].name : "?";
    _title = UIKit::text_px(column, "РЕДАКТОР ТРАСС · " + name, 22, UIKit::C_AMBER_HI, "title");
    _status = UIKit::text_px(column, "", 15, UIKit::C_TEXT);
    _message_label = UIKit::text_px(column, "", 14, UIKit::C_MUTED);
    _message_label->set_autowrap(true);
    _message_label->set_custom_minimum_size({PANEL_W - 60.0f, 0.0f});

    _build_palette(root);
    _build_actions(root);

    Label* help = UIKit::overlay_text(root, HELP, 14, UIKit::C_TEXT);
    help->set_anchors(0.0f, 1.0f, 1.0f, 1.0f);
    // Starts to the right of the palette, at 16 + 300 + 16 = 332 from the left edge.
    help->set_offsets(MARGIN + PALETTE_W + MARGIN, -52.0f, -MARGIN, -8.0f);
    help->set_horizontal_alignment(HAlign::Center);
    help->set_vertical_alignment(VAlign::Bottom);
    help->set_autowrap(true);

    _build_code_box(root);
}

void TrackEditor::_build_palette(Control* root) {
    auto* panel = root->add(std::make_unique<PanelContainer>("Palette"));
    panel->set_theme_type_variation("GlassPanel");
    panel->set_anchors(0.0f, 0.0f, 0.0f, 1.0f);
    panel->set_offsets(MARGIN, PALETTE_TOP, MARGIN + PALETTE_W, -56.0f);
    auto* scroll = panel->add(std::make_unique<ScrollContainer>());
    auto* column = UIKit::vbox(scroll, 4);
    column->set_size_flags_horizontal(SIZE_EXPAND_FILL);
    // Buttons are stored in the order of ITEMS, so an index means the same in _palette, in ITEMS
    // and in _select().
    for (int i = 0; i < TrackKit::ITEM_COUNT; ++i) {
        Button* b =
            UIKit::btn(column, palette_key(i) + "   " + TrackKit::ITEMS[i].name, [this, i] { _select(i); });
        b->set_toggle_mode(true);
        b->set_focus_mode(FocusMode::None);
        b->set_size_flags_horizontal(SIZE_EXPAND_FILL);
        _palette.push_back(b);
    }
}

void TrackEditor::_build_actions(Control* root) {
    auto* column = UIKit::vbox(root, 8);
    column->set_anchors(1.0f, 0.0f, 1.0f, 0.0f);
    column->set_offsets(-MARGIN - ACTIONS_W, MARGIN, -MARGIN, MARGIN);
    // The gaps between the buttons must let the mouse through to the scene, or clicks there would
    // place nothing.
    column->set_mouse_filter(MouseFilter::Ignore);
    struct Action {
        const char* text;
        bool primary;
        void (TrackEditor::*fn)();
    };
    // A null fn stands for save(), which returns bool and therefore does not fit this pointer
    // type.
    static const Action ACTIONS[] = {
        {"▶  ЛЕТЕТЬ  (F5)", true, &TrackEditor::fly},
        {"СОХРАНИТЬ  (Ctrl+S)", false, nullptr},
        {"ОТМЕНИТЬ  (Ctrl+Z)", false, &TrackEditor::undo},
        {"ОЧИСТИТЬ ВСЁ", false, &TrackEditor::clear_all},
        {"ШТАТНЫЕ КОЛЬЦА", false, &TrackEditor::load_std},
        {"КОПИРОВАТЬ КОД", false, &TrackEditor::copy_code},
        {"ВСТАВИТЬ КОД", false, &TrackEditor::open_code_box},
        {"ВЫХОД  (ESC)", false, &TrackEditor::leave},
    };
    for (const Action& a : ACTIONS) {
        // Copied so that the handler holds the pointer itself and no reference to the loop
        // variable.
        auto fn = a.fn;
        auto press = [this, fn] {
            if (fn) {
                (this->*fn)();
            } else {
                save();
            }
        };
        Button* b = a.primary ? UIKit::btn_primary(column, a.text, press) : UIKit::btn(column, a.text, press);
        b->set_focus_mode(FocusMode::None);
        _actions.push_back(b);
    }
}

void TrackEditor::_build_code_box(Control* root) {
    UIKit::CenterPanel centre = UIKit::center_panel(620.0f);
    auto* column = UIKit::vbox(centre.panel, 12);
    UIKit::title(column, "Код трассы", 24);
    UIKit::text_px(column, "Вставь код, который прислал друг (начинается с FPV1:).", 14, UIKit::C_MUTED);
    _code_field = column->add(std::make_unique<TextEdit>("CodeField"));
    _code_field->set_custom_minimum_size({0.0f, 150.0f});
    _code_field->set_max_length(TrackKit::MAX_CODE_TEXT);
    auto* row = column->add(std::make_unique<BoxContainer>(false));
    row->set_separation(10);
    UIKit::btn_primary(row, "ЗАГРУЗИТЬ", [this] {
        load_code();
    })->set_size_flags_horizontal(SIZE_EXPAND_FILL);
    UIKit::btn(row, "ОТМЕНА", [this] { close_code_box(); })->set_size_flags_horizontal(SIZE_EXPAND_FILL);
    // Moving the root hands over ownership only; the nodes stay where they are, so _code_field and
    // the pointer kept here remain valid.
    _code_box = root->add(std::move(centre.center_root));
    _code_box->hide();
}

// Matches the whole caption, including its symbol and shortcut text; gives nullptr if no button
// has it.
Button* TrackEditor::action_button(const std::string& text) const {
    for (Button* b : _actions)
        if (b->text() == text) return b;
    return nullptr;
}

// Unknown types count as props and start pads count as neither: three gates, a start pad, two
// props and one unknown item read as 3 and 3.
std::string TrackEditor::status() const {
    int gates = 0;
    int props = 0;
    for (const EditItem& it : items) {
        const TrackKit::Item* row = TrackKit::info(it.t);
        if (row && row->kind == TrackKit::Kind::Gate) {
            ++gates;
        } else if (!row || row->kind == TrackKit::Kind::Prop) {
            ++props;
        }
    }
    return "Ворот: " + std::to_string(gates) + "   ·   предметов: " + std::to_string(props);
}

// Indexes items without a range check, so _target must be reset whenever the list shrinks, as
// _remove() does.
std::string TrackEditor::aim_line() const {
    if (!_target) return "";
    const TrackKit::Item* row = TrackKit::info(items[size_t(*_target)].t);
    return std::string("Под прицелом: ") + (row ? row->name : "?") + " — Delete/X удалить";
}

void TrackEditor::_set_message(const std::string& text) {
    _message = text;
    if (_message_label) _message_label->set_text(text);
}

void TrackEditor::_mark_unsaved() {
    _unsaved = true;
}

// ---- items -----------------------------------------------------------------------------------------

void TrackEditor::_add(const std::string& t, const Vec3& p, float y) {
    Node3D* map = main ? main->map_node : nullptr;
    if (!map) return;
    EditItem item{t, p, y, TrackKit::spawn(map, t, p, y), nullptr};
    const TrackKit::Item* row = TrackKit::info(t);
    // Only known gates and start pads get a label. _renumber() relies on this when it uses the
    // table row of a labelled item without a null test.
    if (row && row->kind != TrackKit::Kind::Prop) {
        auto* label = map->emplace_child<Label3D>("ItemLabel");
        label->font_size = 72;
        label->outline_size = 12;
        label->pixel_size = 0.01f;
        label->billboard = BillboardMode::Enabled;
        label->no_depth_test = true;
        item.label = label;
    }
    items.push_back(item);
    _renumber();
}

// The label is a child of the map, not of the item's node, so both are freed. This has to come
// before the erase, which invalidates the reference.
void TrackEditor::_remove(size_t index) {
    if (index >= items.size()) return;
    EditItem& item = items[index];
    if (item.node) item.node->queue_free();
    if (item.label) item.label->queue_free();
    items.erase(items.begin() + long(index));
    // Later items move down by one: a target of 4 would name a different item once item 2 is gone.
    // The next _update_aim() finds it anew.
    _target.reset();
    _renumber();
}

void TrackEditor::_add_track_items(const Json& track) {
    for (const TrackKit::TrackItem& it : TrackKit::items_of(track)) _add(it.t, it.p, it.y);
}

// Gate numbers follow list order, counting gates only. When gate 2 of 4 is removed, the former 3
// and 4 become 2 and 3.
void TrackEditor::_renumber() {
    int n = 0;
    for (EditItem& it : items) {
        if (!it.label) continue;
        const TrackKit::Item* row = TrackKit::info(it.t);
        if (row->kind == TrackKit::Kind::Gate) {
            it.label->text = std::to_string(++n);
            // A gate type without a radius counts as 1.5, which puts its number 2.5 above the
            // item's position.
            it.label->set_position(it.p + Vec3(0.0f, reach_r(row) + LABEL_GAP, 0.0f));
        } else {
            it.label->text = "СТАРТ";
            it.label->set_position(it.p + Vec3(0.0f, START_LABEL_UP, 0.0f));
        }
    }
    if (_status) _status->set_text(status());
}

// Uses the aim, turn and height that _update_aim() last computed, so the item lands exactly where
// the preview stands.
void TrackEditor::place() {
    if (_selected < 0) return;
    const std::string t = TrackKit::ITEMS[_selected].t;
    if (TrackKit::info(t)->kind == TrackKit::Kind::Start) {
        // At most one start pad.
        for (size_t i = items.size(); i-- > 0;)
            if (items[i].t == t) _remove(i);
    }
    _add(t, _aim, _preview ? _aim_yaw : 0.0f);
    _mark_unsaved();
    if (AudioSys* a = AudioSys::instance()) a->beep(1, PLACE_HZ);
}

// Takes the last item off the list, loaded ones included. It keeps no history, so a deleted item
// does not come back.
void TrackEditor::undo() {
    if (items.empty()) return;
    _remove(items.size() - 1);
    _mark_unsaved();
}

void TrackEditor::delete_target() {
    if (!_target) return;
    _remove(size_t(*_target));
    _mark_unsaved();
    if (AudioSys* a = AudioSys::instance()) a->beep(1, DELETE_HZ);
}

// Removes from the end, so no erase has to shift items. The flag is set even if the list was
// already empty.
void TrackEditor::clear_all() {
    while (!items.empty()) _remove(items.size() - 1);
    _mark_unsaved();
    _set_message("Трасса очищена.");
}

// clear_all() has already marked the edit and set its own message, so the message here must come
// after it.
void TrackEditor::load_std() {
    clear_all();
    if (main) _add_track_items({{"items", TrackKit::from_gates(main->map_meta.std_gates)}});
    _set_message("Взяты штатные кольца карты.");
}

// Keeps list order, since that is the gate order. Positions are rounded to 0.01 and the turn to
// 0.001 radians: x = 1.2345 is stored as 1.23.
Json TrackEditor::to_track() const {
    Json list = Json::array();
    for (const EditItem& it : items) {
        list.push_back({{"t", it.t},
                        {"p", {round_to(it.p.x, 0.01), round_to(it.p.y, 0.01), round_to(it.p.z, 0.01)}},
                        {"y", round_to(it.y, 0.001)}});
    }
    return {{"map", map_id}, {"items", std::move(list)}};
}

bool TrackEditor::save() {
    Json track = to_track();
    if (!TrackKit::save_track(map_id, track)) {
        _set_message("Не удалось сохранить!");
        return false;
    }
    // Cleared only after a successful write, so that after a failure leave() still tries again.
    _unsaved = false;
    std::error_code ec;
    // The error_code overload does not throw; if the absolute path cannot be found, the message
    // shows the path as TrackKit gives it.
    const std::filesystem::path full = std::filesystem::absolute(TrackKit::path(map_id), ec);
    _set_message("Сохранено: " + (ec ? TrackKit::path(map_id) : full.string()));
    return true;
}

// Needs at least one gate, then a successful save, because the flight is started by map id alone
// and not from the items held here.
void TrackEditor::fly() {
    const bool any_gate =
        std::any_of(items.begin(), items.end(), [](const EditItem& it) { return TrackKit::is_gate(it.t); });
    if (!any_gate) {
        _set_message("Поставь хотя бы одни ворота или кольцо.");
        return;
    }
    // A failed save stays here: flying the old file would drop the track being built.
    if (!save() || !main) return;
    main->start_custom_flight(map_id, true);  // tears this editor down
}

void TrackEditor::leave() {
    if (_unsaved) save();
    if (main) main->exit_to_menu();  // a failed save still leaves: a read-only folder traps no one
}

void TrackEditor::_select(int i) {
    i = std::clamp(i, 0, TrackKit::ITEM_COUNT - 1);
    // Done before the early return below: these are toggle buttons, and a click on the one already
    // selected would otherwise leave it unpressed.
    for (size_t k = 0; k < _palette.size(); ++k) _palette[k]->set_pressed_state(int(k) == i);
    if (i == _selected && _preview) return;
    _selected = i;
    Node3D* map = main ? main->map_node : nullptr;
    if (!map) return;
    if (_preview) _preview->queue_free();
    _preview_t = TrackKit::ITEMS[i].t;
    // Spawned at the last aim with no turn; the next _update_aim() sets both.
    _preview = TrackKit::spawn(map, _preview_t, _aim, 0.0f);
}

// ---- the code box ----------------------------------------------------------------------------------

void TrackEditor::copy_code() {
    Clipboard::set(TrackKit::to_code(to_track()));
    _set_message("Код трассы скопирован — отправь его другу.");
}

// Fills the field from the clipboard only if the text has the code prefix and fits the length
// limit; otherwise the field starts empty.
void TrackEditor::open_code_box() {
    const std::string clip = Clipboard::get();
    const bool code = clip.size() <= TrackKit::MAX_CODE_TEXT && clip.rfind("FPV1:", 0) == 0;
    _code_field->set_text(code ? clip : "");
    // While the box is open unhandled_input() returns early, so the release of the look button
    // would not be seen and the mouse would stay captured.
    _set_captured(false);
    _code_box->show();
    if (UIManager* m = UIManager::of(this)) m->offer_focus(_code_field);
}

bool TrackEditor::code_box_open() const {
    return _code_box && _code_box->is_visible();
}

void TrackEditor::close_code_box() {
    if (_code_box) _code_box->hide();
}

bool TrackEditor::load_code() {
    // Decoded before anything is cleared, so an unrecognised code leaves the current track and the
    // open box as they were.
    const Json track = TrackKit::from_code(_code_field->text());
    if (track.empty()) {
        _set_message("Код не распознан.");
        return false;
    }
    close_code_box();
    clear_all();
    _add_track_items(track);
    _mark_unsaved();
    const auto m = track.find("map");
    // A code without a map entry counts as made for this one. The comparison is done in double, so
    // 2.5 does not pass for map 2.
    const bool same = m == track.end() || (m->is_number() && m->get<double>() == double(map_id));
    if (same) {
        _set_message("Трасса из кода загружена — не забудь сохранить.");
        return true;
    }
    std::string name = "?";
    const double id = m->get<double>();
    const auto maps = Maps::list();
    // The id comes from pasted text and is checked for range and wholeness before it becomes an
    // index: -1 or 2.5 leaves the name as "?". The items are loaded either way; only the message
    // differs.
    if (id >= 0.0 && id < double(maps.size()) && id == std::floor(id)) name = maps[size_t(id)].name;
    _set_message("Внимание: трасса сделана для другой карты (" + name + ").");
    return true;
}

// ---- every frame -----------------------------------------------------------------------------------

void TrackEditor::process(double dt) {
    if (has_ended() || !_cam || code_box_open()) return;
    _move_camera(dt);
    _update_aim();
    _update_path();
}

void TrackEditor::_move_camera(double dt) {
    const Mat3 b = Transform3D::basis_from_euler_yxz(Vec3(pitch, heading, 0.0f));
    // Orientation is rebuilt from pitch and heading each frame, so mouse movement has only to
    // change those two numbers.
    _cam->set_transform(Transform3D(b, _cam->position()));
    const Vec3 fwd = b * Vec3(0, 0, -1);
    const Vec3 right = b * Vec3(1, 0, 0);
    Vec3 move(0.0f);
    if (held(Key::W)) move += fwd;
    if (held(Key::S)) move -= fwd;
    if (held(Key::D)) move += right;
    if (held(Key::A)) move -= right;
    // Up and down follow the world axis, while W and S follow the view and so also climb or dive.
    if (held(Key::E) || held(Key::Space)) move += Vec3(0, 1, 0);
    if (held(Key::Q)) move -= Vec3(0, 1, 0);
    // Opposite keys such as W and S cancel out, and normalizing a zero vector would give NaN
    // positions.
    if (glm::length(move) < 1e-6f) return;
    const float speed = SPEED * (shift_held() ? FAST : 1.0f);
    _cam->set_position(_cam->position() + glm::normalize(move) * speed * float(dt));
}

// The aim is the map surface hit by the view ray, or a point SKY_AIM ahead if nothing is hit;
// water above that point takes over. The turn and height offsets are added last, then the preview
// is moved and the target chosen.
void TrackEditor::_update_aim() {
    if (!_cam || !main) return;
    const Vec3 from = _cam->position();
    const Vec3 view = view_dir();
    Vec3 aim = from + view * SKY_AIM;
    if (const CollisionWorld* world = CollisionWorld::of(tree())) {
        if (auto hit = world->ray_cast(from, from + view * AIM_RANGE, MapCollision::LAYER)) aim = hit->point;
    }
    if (const HeightFunc& water = main->map_meta.water_func) {
        const float w = float(water(aim.x, aim.z));
        if (w > WATER_NONE && aim.y < w && std::abs(view.y) > WATER_LEVEL_VIEW) {
            // Distance along the view to the water level: from height 10 with water at 2 and
            // view.y = -0.5, t = 16. A negative t means the level lies behind the view, as when
            // looking down from under water, and the aim stays as it was.
            const float t = (w - from.y) / view.y;
            if (t > 0.0f) aim = from + view * t;
        }
    }
    // The item's +Z axis points away from the camera at zero offset: looking along -Z gives a turn
    // of pi.
    _aim_yaw = std::atan2(view.x, view.z) + rot_offset;
    const std::string t = _selected >= 0 ? TrackKit::ITEMS[_selected].t : "";
    aim.y += (TrackKit::is_gate(t) ? TrackKit::gate_lift(t) : 0.0f) + height_offset;
    _aim = aim;
    if (_preview) {
        _preview->set_position(_aim);
        _preview->set_rotation(Vec3(0.0f, _aim_yaw, 0.0f));
    }
    // The target: the item nearest along the view within its reach of the view line.
    _target.reset();
    float best = 0.0f;
    for (size_t i = 0; i < items.size(); ++i) {
        const TrackKit::Item* row = TrackKit::info(items[i].t);
        const bool gate = row && row->kind == TrackKit::Kind::Gate;
        // A gate is aimed at by its stored position, which already includes the lift added above;
        // other items are aimed at slightly above their base.
        const Vec3 c = items[i].p + Vec3(0.0f, gate ? 0.0f : TARGET_LIFT, 0.0f);
        const float along = glm::dot(c - from, view);
        if (along < TARGET_MIN_ALONG) continue;
        const float off = glm::length(c - (from + view * along));
        // Large items are easier to hit, with a floor of 2: radius 1 gives 1.6 and is raised to 2,
        // radius 3 gives 3.6.
        const float limit = std::max(2.0f, reach_r(row) + 0.6f);
        // best has a meaning only once a target is set. At equal distance the earlier item stays.
        if (off > limit || (_target && along >= best)) continue;
        _target = int(i);
        best = along;
    }
    // Runs over all labels, so the previous target also gets its white back.
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].label)
            items[i].label->color = _target && *_target == int(i) ? LABEL_TARGET : Color(1, 1, 1, 1);
    if (_aim_label) _aim_label->set_text(aim_line());
}

// Builds a closed lap: from the start pad, or the map's spawn if there is none, through the gates
// in list order and back to the first gate, not to the start.
void TrackEditor::_update_path() {
    if (!_ribbon || !main) return;
    Vec3 start = main->map_meta.spawn;
    std::vector<Vec3> gates;
    for (const EditItem& it : items) {
        const TrackKit::Item* row = TrackKit::info(it.t);
        if (!row) continue;
        if (row->kind == TrackKit::Kind::Start) start = it.p + Vec3(0.0f, PATH_START_UP, 0.0f);
        if (row->kind == TrackKit::Kind::Gate) gates.push_back(it.p);
    }
    if (gates.empty()) {
        _ribbon->clear();
        return;
    }
    std::vector<Vec3> chain{start};
    chain.insert(chain.end(), gates.begin(), gates.end());
    chain.push_back(gates.front());
    std::vector<Vec3> points;
    for (size_t i = 0; i + 1 < chain.size(); ++i) {
        const Vec3 a = chain[i];
        const Vec3 b = chain[i + 1];
        // A leg of length 7 gives int(3.5) = 3 points, at 0, 7/3 and 14/3. Its end is left out,
        // being the first point of the next leg. The minimum of 1 prevents a division by zero when
        // two points coincide, as with a single gate.
        const int n = std::max(int(glm::length(b - a) / PATH_STEP), 1);
        for (int k = 0; k < n; ++k) points.push_back(a + (b - a) * (float(k) / float(n)));
    }
    // No leg follows the last one, so its end point is added here.
    points.push_back(chain.back());
    _ribbon->update_path(points, _cam ? std::optional<Vec3>(_cam->position()) : std::nullopt);
}

// ---- input -----------------------------------------------------------------------------------------

bool TrackEditor::unhandled_input(const InputEvent& ev) {
    if (has_ended() || code_box_open()) return false;
    if (_mouse_input(ev)) return true;
    return _key_input(ev);
}

bool TrackEditor::_mouse_input(const InputEvent& ev) {
    switch (ev.kind) {
        case InputEvent::Kind::MouseButton:
            // Looking around lasts as long as the button is held: press captures the mouse,
            // release frees it.
            if (ev.button == 3) _set_captured(ev.pressed);
            if (ev.button == 1 && ev.pressed) place();
            return true;
        case InputEvent::Kind::MouseWheel: {
            if (ev.value == 0.0f) return true;
            const float sign = ev.value > 0.0f ? 1.0f : -1.0f;
            if (shift_held()) {
                height_offset += sign * HEIGHT_STEP;
            } else {
                rot_offset += sign * WHEEL_TURN;
            }
            // Applied at once, so a click before the next frame already places the item with the
            // new turn or height.
            _update_aim();
            return true;
        }
        case InputEvent::Kind::MouseMotion:
            if (!_captured) return false;
            heading -= LOOK_PER_PX * ev.dx;
            pitch = std::clamp(pitch - LOOK_PER_PX * ev.dy, -PITCH_LIMIT, PITCH_LIMIT);
            return true;
        default:
            return false;
    }
}

bool TrackEditor::_key_input(const InputEvent& ev) {
    // Key repeats are ignored, so holding Delete removes one item and not a whole row of them.
    if (ev.kind != InputEvent::Kind::Key || !ev.pressed || ev.echo) return false;
    const Key k = ev.key();
    // Relies on the digit keys being consecutive with Num0 last, which makes Num0 index 9.
    // _select() clamps an index beyond the table.
    if (k >= Key::Num1 && k <= Key::Num0) {
        _select(int(k) - int(Key::Num1));
        return true;
    }
    switch (k) {
        case Key::Tab: {
            // Stepping back adds ITEM_COUNT - 1 instead of subtracting 1, which keeps the
            // remainder from going negative: with 12 items, 0 goes to 11.
            const int step = shift_held() ? TrackKit::ITEM_COUNT - 1 : 1;
            _select((_selected + step) % TrackKit::ITEM_COUNT);
            return true;
        }
        case Key::Delete:
        case Key::X:
            delete_target();
            return true;
        case Key::Z:
            if (!ctrl_held()) return false;
            undo();
            return true;
        case Key::S:
            // Plain S is left unhandled; flying backwards reads the key state in _move_camera(),
            // not this event.
            if (!ctrl_held()) return false;
            save();
            return true;
        case Key::F5:
            fly();
            return true;
        case Key::PageUp:
            height_offset += HEIGHT_STEP;
            return true;
        case Key::PageDown:
            height_offset -= HEIGHT_STEP;
            return true;
        case Key::Home:
            rot_offset = 0.0f;
            height_offset = 0.0f;
            return true;
        default:
            return false;
    }
}

void TrackEditor::_set_captured(bool on) {
    // Callers may ask for a state already set, as _free_own_nodes() does on every exit; the cursor
    // is touched only on a real change.
    if (_captured == on) return;
    _captured = on;
    Cursor::set_captured(on);
}

}  // namespace kestro
