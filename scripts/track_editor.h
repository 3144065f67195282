#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/core/json.h"
#include "engine/math/math_types.h"
#include "scripts/play_mode.h"

namespace kestro {

class Button;
class Camera3D;
class Control;
class GateLine;
class Label;
class Label3D;
class Node3D;
class TextEdit;
class UILayer;

// The track editor: a free camera over a map built without its course, a crosshair that aims at the
// map, the palette of TrackKit's item types, placing, deleting, undoing and clearing, the map's own
// rings as a start, saving to the map's track file, a test flight, and the track code for exchanging
// tracks. It runs whether or not the game is paused.
class TrackEditor : public PlayMode {
public:
    static constexpr int LAYER = 12;
    static constexpr float CAM_FAR = 3000.0f;
    static constexpr float CAM_FOV = 75.0f;
    static constexpr float START_PITCH = -0.35f;
    static constexpr float START_UP = 6.0f;
    static constexpr float START_BACK = 10.0f;
    static constexpr float SPEED = 14.0f;
    static constexpr float FAST = 3.0f;  // with Shift
    static constexpr float AIM_RANGE = 400.0f;
    static constexpr float SKY_AIM = 25.0f;  // where the aim rests when the ray meets nothing
    static constexpr float LOOK_PER_PX = 0.0035f;
    static constexpr float PITCH_LIMIT = 1.5f;
    static constexpr float WHEEL_TURN = 15.0f * PI / 180.0f;
    static constexpr float HEIGHT_STEP = 0.5f;
    static constexpr float TARGET_MIN_ALONG = 0.5f;
    static constexpr Color LABEL_TARGET{1.0f, 0.3f, 0.25f};
    static constexpr Color AIM_COLOR{1.0f, 0.55f, 0.45f};
    static constexpr double PLACE_HZ = 1700.0;
    static constexpr double DELETE_HZ = 900.0;

    // One placed item: its type, where it stands (not rounded), its yaw, its holder in the map and,
    // for gates and the start pad, its label.
    struct EditItem {
        std::string t;
        Vec3 p{0.0f};
        float y = 0.0f;
        Node3D* node = nullptr;
        Label3D* label = nullptr;
    };

    explicit TrackEditor(int map_id);
    ~TrackEditor() override;

    int map_id;
    std::vector<EditItem> items;

    void place();
    void undo();
    void delete_target();
    void clear_all();
    void load_std();
    bool save();
    void fly();
    void leave();
    void _select(int i);
    void _update_aim();
    // The track as saved and exported: positions to 0.01 m, yaws to 0.001 rad.
    Json to_track() const;
    static double round_to(double value, double step);

    // The track code.
    void copy_code();
    void open_code_box();
    // Decodes the box's text; false (the box stays open) when it is no code.
    bool load_code();
    void close_code_box();
    bool code_box_open() const;
    TextEdit* code_field() const { return _code_field; }

    // What the overlay shows, for tests.
    const std::string& message() const { return _message; }
    std::string status() const;
    std::string aim_line() const;
    int selected() const { return _selected; }
    std::optional<int> target() const { return _target; }
    Vec3 aim_point() const { return _aim; }
    float aim_yaw() const { return _aim_yaw; }
    bool unsaved() const { return _unsaved; }
    Camera3D* camera() const { return _cam; }
    GateLine* ribbon() const { return _ribbon; }
    Node3D* preview() const { return _preview; }
    Button* palette_button(int i) const { return _palette[size_t(i)]; }
    Button* action_button(const std::string& text) const;

    // The free camera: heading about the vertical, then pitch.
    float heading = 0.0f;
    float pitch = START_PITCH;
    float rot_offset = 0.0f;
    float height_offset = 0.0f;
    Vec3 view_dir() const;

    void enter_tree() override;
    void exit_tree() override;
    void process(double dt) override;
    bool unhandled_input(const InputEvent& ev) override;

private:
    void _start();
    void _build_overlay();
    void _build_palette(Control* root);
    void _build_actions(Control* root);
    void _build_code_box(Control* root);
    void _add(const std::string& t, const Vec3& p, float y);
    void _remove(size_t index);
    void _add_track_items(const Json& track);
    void _renumber();
    void _update_path();
    void _move_camera(double dt);
    void _set_message(const std::string& text);
    void _mark_unsaved();
    bool _mouse_input(const InputEvent& ev);
    bool _key_input(const InputEvent& ev);
    void _set_captured(bool on);
    void _free_own_nodes();

    bool _started = false;
    int _selected = -1;
    Vec3 _aim{0.0f};
    float _aim_yaw = 0.0f;
    std::optional<int> _target;
    bool _unsaved = false;
    bool _captured = false;
    std::string _message;
    Camera3D* _cam = nullptr;     // under the world
    GateLine* _ribbon = nullptr;  // under the world
    Node3D* _preview = nullptr;   // under the map
    std::string _preview_t;
    UILayer* _overlay = nullptr;  // child
    Label* _title = nullptr;
    Label* _status = nullptr;
    Label* _message_label = nullptr;
    Label* _aim_label = nullptr;
    std::vector<Button*> _palette;
    std::vector<Button*> _actions;
    Control* _code_box = nullptr;
    TextEdit* _code_field = nullptr;
};

}  // namespace kestro
