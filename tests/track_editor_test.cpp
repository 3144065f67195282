/*
 * Runs the track editor inside a started game and compares its item list, gate labels, messages
 * and saved tracks with what is expected. Most tests open it through the Editing fixture, whose
 * look sets the camera and refreshes the aim, and whose place_at selects a type, looks and places
 * it. An item goes where the aim was last computed, so a test that changes heading, pitch or
 * height offset by hand must refresh the aim before it reads or places anything. Tests that fly,
 * leave or open the editor from the menu go on to check the state of the game's main object.
 */
#include "scripts/track_editor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "engine/io/files.h"
#include "engine/scene/camera_3d.h"
#include "engine/scene/label_3d.h"
#include "engine/ui/button.h"
#include "engine/ui/clipboard.h"
#include "engine/ui/text_edit.h"
#include "scripts/menu.h"
#include "scripts/track_kit.h"
#include "tests/game_fixture.h"

using namespace kestro;

namespace {

// Palette row of a type, or -1 for a name the table lacks. The result goes straight to _select, so
// the tests pass only names from the table.
int row_of(const std::string& t) {
    for (int i = 0; i < TrackKit::ITEM_COUNT; ++i)
        if (t == TrackKit::ITEMS[i].t) return i;
    return -1;
}

// The editor on the hangar, its camera handled by the test.
struct Editing : test::GameFixture {
    explicit Editing(int map = 0) : GameFixture("kestro_editor") {
        // Both settings are changed before the editor starts, and one frame runs before any test
        // touches it.
        settings->setv("ui.race_demo", false);
        settings->setv("control.auto_arm", false);
        main->start_editor(map);
        frames(1);
        ed = main->editor;
    }
    // The camera at `from`, looking at `at`.
    void look(const Vec3& from, const Vec3& at) {
        // The two points must differ, since normalizing a zero vector gives no direction. Heading
        // 0 looks along -z: d = (0, 0, -1) gives atan2(0, 1) = 0. Pitch is positive upward, so the
        // view of place_at, 6 m down over 12 m, has a pitch of about -26.6 degrees.
        const Vec3 d = glm::normalize(at - from);
        ed->camera()->set_position(from);
        ed->heading = std::atan2(-d.x, -d.z);
        ed->pitch = std::asin(d.y);
        ed->_update_aim();
    }
    // Places the type at the floor point (x, z), seen from 12 m behind along +z and 6 m up.
    void place_at(const std::string& t, float x, float z) {
        // The type comes before the look because the aim depends on it: a ring is lifted 3.6 m
        // above the point hit, a cone is not lifted.
        ed->_select(row_of(t));
        look(Vec3(x, 6.0f, z + 12.0f), Vec3(x, 0.0f, z));
        ed->place();
    }
    // Label texts in list order. Items without a label are left out, so positions here need not
    // match positions in items.
    std::vector<std::string> labels() const {
        std::vector<std::string> out;
        for (const auto& it : ed->items)
            if (it.label) out.push_back(it.label->text);
        return out;
    }
    // Borrowed from main and set once, so it stands for the first editor only. After a flight a
    // test must read main->editor again.
    TrackEditor* ed = nullptr;
};

}  // namespace

TEST(TrackEditor, OpensOnTheMapsOwnRingsWithoutADroneAndLeavingUnchangedWritesNothing) {
    Editing f;
    ASSERT_NE(f.ed, nullptr);
    EXPECT_EQ(f.main->state, States::EDITOR);
    EXPECT_EQ(f.main->drone, nullptr);
    EXPECT_TRUE(f.main->map_meta.gates.empty()) << "the map is built without its course";
    // Without this the size check and the loop below would also pass on a map with no rings at
    // all.
    ASSERT_FALSE(f.main->map_meta.std_gates.empty());
    ASSERT_EQ(f.ed->items.size(), f.main->map_meta.std_gates.size());
    // rfind with position 0 matches only at the start of the name, so ring_s and ring_l pass as
    // well as ring.
    for (const auto& it : f.ed->items) EXPECT_EQ(it.t.rfind("ring", 0), 0u) << it.t;
    EXPECT_EQ(f.ed->message(), "Своей трассы ещё нет — взяты штатные кольца карты. Меняй как хочешь.");
    EXPECT_FALSE(f.ed->unsaved());
    EXPECT_EQ(f.ed->selected(), 0);
    EXPECT_TRUE(f.ed->palette_button(0)->pressed_state());
    EXPECT_EQ(Camera3D::find_current(f.main->world), f.ed->camera());
    f.key(Key::Escape);
    EXPECT_EQ(f.main->state, States::MENU);
    // The standard rings were only borrowed for display. Leaving without an edit must not turn
    // them into a user track for map 0.
    EXPECT_FALSE(TrackKit::exists(0));
}

TEST(TrackEditor, OneStartPadAndTheStatusCountsGatesAndPropsOnly) {
    Editing f;
    f.ed->clear_all();
    EXPECT_EQ(f.ed->message(), "Трасса очищена.");
    f.place_at("start", 0, 0);
    f.place_at("start", 5, -5);
    f.place_at("cone", 3, 3);
    f.place_at("square", 0, -20);
    // Four placements leave three items: the second pad removes the first and is appended, and the
    // cone and the square follow it.
    ASSERT_EQ(f.ed->items.size(), 3u);
    EXPECT_EQ(f.ed->items[0].t, "start");
    EXPECT_NEAR(f.ed->items[0].p.x, 5.0f, 0.05f) << "the first pad went";
    EXPECT_EQ(f.ed->items[1].t, "cone");
    EXPECT_EQ(f.main->map_node->find_all_by_tag("track_item").size(), 4u) << "three items and the preview";
    // The square is the one gate and the cone the one prop; the start pad counts as neither.
    EXPECT_EQ(f.ed->status(), "Ворот: 1   ·   предметов: 1");
    // The pad and the gate carry labels, the cone none. Numbering counts gates only, so the square
    // is 1 although it stands third in the list.
    EXPECT_EQ(f.labels(), (std::vector<std::string>{"СТАРТ", "1"}));
    EXPECT_TRUE(f.ed->unsaved());
}

TEST(TrackEditor, DeletingGateTwoOfFourRenumbersTheOthers) {
    Editing f;
    f.ed->clear_all();
    // The gates stand at x = 0, 12, 24 and 36, far enough apart for the x of an item to tell which
    // one it is.
    for (int i = 0; i < 4; ++i) f.place_at("ring", 12.0f * i, -20.0f);
    EXPECT_EQ(f.labels(), (std::vector<std::string>{"1", "2", "3", "4"}));
    const Vec3 gate2 = f.ed->items[1].p;
    // The camera stands 15 m in front of the gate at the height of its centre, so the view runs
    // level into the middle of it.
    f.look(gate2 + Vec3(0, 0, 15), gate2);
    ASSERT_TRUE(f.ed->target().has_value());
    EXPECT_EQ(*f.ed->target(), 1);
    EXPECT_EQ(f.ed->aim_line(), "Под прицелом: Кольцо Ø6 — Delete/X удалить");
    EXPECT_EQ(f.ed->items[1].label->color, TrackEditor::LABEL_TARGET);
    f.key(Key::Delete);
    ASSERT_EQ(f.ed->items.size(), 3u);
    EXPECT_EQ(f.labels(), (std::vector<std::string>{"1", "2", "3"}));
    // Index 1 now holds the former third gate, at x = 12 * 2 = 24, so the list closed up in order.
    EXPECT_NEAR(f.ed->items[1].p.x, 24.0f, 0.05f);
}

TEST(TrackEditor, UndoTakesTheLastItemWhereverItCameFrom) {
    Editing f;
    const size_t rings = f.ed->items.size();
    f.place_at("cone", 1, 1);
    // Loading replaces the whole list, so the cone goes and the count is that of the rings again.
    f.ed->load_std();
    EXPECT_EQ(f.ed->message(), "Взяты штатные кольца карты.");
    ASSERT_EQ(f.ed->items.size(), rings);
    const Vec3 last_std = f.ed->items.back().p;
    // Undo drops the last entry of the present list. It does not bring back the list from before
    // load_std, which would have ended with the cone.
    f.ed->undo();
    ASSERT_EQ(f.ed->items.size(), rings - 1);
    EXPECT_NE(f.ed->items.back().p, last_std);

    const Json code_track = {
        {"map", 0},
        {"items",
         {{{"t", "ring"}, {"p", {1, 5, 1}}, {"y", 0}}, {{"t", "barrel"}, {"p", {2, 0, 2}}, {"y", 0}}}}};
    // The clipboard must be filled before the box opens, because opening is what copies a code
    // from it into the field.
    Clipboard::set(TrackKit::to_code(code_track));
    f.ed->open_code_box();
    ASSERT_TRUE(f.ed->code_box_open());
    EXPECT_EQ(f.ed->code_field()->text(), Clipboard::get());
    ASSERT_TRUE(f.ed->load_code());
    EXPECT_FALSE(f.ed->code_box_open());
    EXPECT_EQ(f.ed->message(), "Трасса из кода загружена — не забудь сохранить.");
    ASSERT_EQ(f.ed->items.size(), 2u);
    f.ed->undo();
    ASSERT_EQ(f.ed->items.size(), 1u);
    EXPECT_EQ(f.ed->items[0].t, "ring");
}

TEST(TrackEditor, CodeBoxTakesOnlyCodesAndWarnsOfAnotherMap) {
    Editing f;
    Clipboard::set("привет, держи трассу");
    f.ed->open_code_box();
    EXPECT_EQ(f.ed->code_field()->text(), "") << "clipboard text that is no code is not pasted";
    const size_t before = f.ed->items.size();
    // Prefix and count have the right shape, but the data does not unpack to a track. A refused
    // code leaves the box open, while an accepted one closes it.
    f.ed->code_field()->set_text("FPV1:10:AAAA");
    EXPECT_FALSE(f.ed->load_code());
    EXPECT_EQ(f.ed->message(), "Код не распознан.");
    EXPECT_TRUE(f.ed->code_box_open());
    EXPECT_EQ(f.ed->items.size(), before) << "the track is untouched";

    struct Case {
        Json map;
        const char* message;
    };
    // The editor is on map 0. A known number is named in the warning, while an unknown one or a
    // fraction shows as "?". The null case stands for a code that names no map and gets no
    // warning.
    const Case cases[] = {
        {7, "Внимание: трасса сделана для другой карты (НАБЕРЕЖНАЯ)."},
        {12, "Внимание: трасса сделана для другой карты (?)."},
        {2.5, "Внимание: трасса сделана для другой карты (?)."},
        {nullptr, "Трасса из кода загружена — не забудь сохранить."},
    };
    for (const Case& c : cases) {
        Json track = {{"items", {{{"t", "cone"}, {"p", {1, 0, 1}}}}}};
        // The key is left out for the null case, not stored as null.
        if (!c.map.is_null()) track["map"] = c.map;
        f.ed->open_code_box();
        f.ed->code_field()->set_text(TrackKit::to_code(track));
        // Another map brings a warning, not a refusal: the cone replaces the earlier items either
        // way.
        EXPECT_TRUE(f.ed->load_code());
        EXPECT_EQ(f.ed->message(), c.message);
        EXPECT_EQ(f.ed->items.size(), 1u);
    }
    // Esc closes the box first, then leaves.
    f.ed->open_code_box();
    f.key(Key::Escape);
    EXPECT_FALSE(f.ed->code_box_open());
    EXPECT_EQ(f.main->state, States::EDITOR);
}

TEST(TrackEditor, AimRestsAheadAtTheSkyOnTheWaterAndPassesThroughItems) {
    Editing f;
    // A cone has no lift, so the aim point is the bare end of the view ray.
    f.ed->_select(row_of("cone"));
    const Vec3 eye(0, 10, 0);
    f.look(eye, eye + Vec3(0, 1, -1));
    EXPECT_NEAR(glm::distance(f.ed->aim_point(), eye), TrackEditor::SKY_AIM, 1e-3f) << "the sky";
    f.ed->_select(row_of("ring"));
    f.ed->height_offset = 0.5f;
    // The offset was written directly to the field, so the aim has to be computed again before it
    // is read.
    f.ed->_update_aim();
    const Vec3 ahead = eye + glm::normalize(Vec3(0, 1, -1)) * TrackEditor::SKY_AIM;
    EXPECT_NEAR(f.ed->aim_point().y, ahead.y + 3.6f + 0.5f, 1e-3f) << "a gate lifted, plus the offset";
    f.ed->height_offset = 0.0f;

    // Water 2 m above the floor: the aim stops on its surface.
    f.main->map_meta.water_func = [](double, double) { return 2.0; };
    f.ed->_select(row_of("cone"));
    // The view drops 1 m for each metre forward. From y = 10 it meets the water at y = 2 after 8
    // m, hence z = -8.
    f.look(eye, Vec3(0, 0, -10));
    EXPECT_NEAR(f.ed->aim_point().y, 2.0f, 1e-3f);
    EXPECT_NEAR(f.ed->aim_point().z, -8.0f, 1e-3f);
    // Without the water the following looks reach the floor at y = 0.
    f.main->map_meta.water_func = nullptr;

    // A ring placed in the editor does not stop the aim: the floor behind it does.
    f.ed->clear_all();
    f.ed->_select(row_of("ring_l"));
    f.look(eye, Vec3(0, 0, -10));
    // Takes the lift of the large ring, 5.6 m, off the aim point to get back to the floor point
    // below it.
    const Vec3 floor = f.ed->aim_point() - Vec3(0, 5.6f, 0);
    EXPECT_NEAR(floor.y, 0.0f, 0.05f);
    f.ed->place();
    // Back to a type without lift; a gate's own lift would raise the aim above the limit checked
    // below.
    f.ed->_select(row_of("cone"));
    // The line starts at y = 10 and passes the ring's centre at y = 5.6 after 20 m. An aim stopped
    // there would read about 5.6, not less than 1.
    f.look(eye + Vec3(0, 0, 10), floor + Vec3(0, 5.6f, 0));
    EXPECT_LT(f.ed->aim_point().y, 1.0f) << "through the ring to the floor";
}

TEST(TrackEditor, GatesPointAlongTheViewAndTheWheelTurnsThem) {
    Editing f;
    f.ed->clear_all();
    f.ed->_select(row_of("ring"));
    f.look(Vec3(0, 6, 0), Vec3(-10, 0, -10));
    // A gate's yaw is atan2 of the view direction itself, while the camera heading uses its
    // negative, so the two differ by half a turn: here -135 degrees against 45.
    const float view_yaw = std::atan2(-1.0f, -1.0f);
    EXPECT_NEAR(f.ed->aim_yaw(), view_yaw, 1e-4f);
    InputEvent wheel;
    wheel.kind = InputEvent::Kind::MouseWheel;
    wheel.value = 1.0f;
    wheel.x = 640.0f;  // over the map, clear of the panels
    wheel.y = 360.0f;
    // Three notches add up to 45 degrees, so the gate ends at -135 + 45 = -90 degrees.
    for (int i = 0; i < 3; ++i) f.tree.push_input(wheel);
    f.ed->_update_aim();
    f.ed->place();
    EXPECT_NEAR(f.ed->items.back().y, view_yaw + PI / 4.0f, 1e-4f);
    // Home drops the turn made by the wheel, and the yaw follows the view again.
    f.key(Key::Home);
    f.ed->_update_aim();
    EXPECT_NEAR(f.ed->aim_yaw(), view_yaw, 1e-4f);
}

TEST(TrackEditor, ExportRoundsHalvesUpward) {
    struct Case {
        double v, step, out;
    };
    const Case cases[] = {{0.125, 0.01, 0.13},    {-0.125, 0.01, -0.12}, {1.004, 0.01, 1.0},
                          {0.0005, 0.001, 0.001}, {-0.0005, 0.001, 0.0}, {-2.3456, 0.001, -2.346}};
    // Halves go toward plus infinity, not away from zero: -0.125 is -12.5 steps and becomes -12,
    // giving -0.12, where std::round would give -0.13.
    for (const Case& c : cases) EXPECT_NEAR(TrackEditor::round_to(c.v, c.step), c.out, 1e-12) << c.v;
    Editing f;
    f.ed->clear_all();
    // The item is added straight to the list without node or label, so the export may rely only on
    // type, position and yaw. 0.125 is exact in a float, which makes it a true half.
    f.ed->items.push_back({"ring", Vec3(0.125f, -0.125f, 3.14159f), 1.23456f, nullptr, nullptr});
    const Json t = f.ed->to_track();
    EXPECT_EQ(t["map"], 0);
    // Comparing the dumped text also catches float tails such as 0.12999999. Positions are rounded
    // to 0.01, the yaw to 0.001.
    EXPECT_EQ(JsonIO::dump(t["items"][0]["p"]), "[0.13,-0.12,3.14]");
    EXPECT_EQ(JsonIO::dump(t["items"][0]["y"]), "1.235");
}

TEST(TrackEditor, FlyNeedsAGateThenSavesFliesAndComesBack) {
    Editing f;
    f.ed->clear_all();
    f.place_at("cone", 0, 0);
    f.key(Key::F5);
    EXPECT_EQ(f.ed->message(), "Поставь хотя бы одни ворота или кольцо.");
    EXPECT_EQ(f.main->state, States::EDITOR);
    f.place_at("start", 0, 5);
    f.place_at("ring", 0, -20);
    // The refused flight left the cone in place, so the pad is item 1. Its position is copied now
    // because the editor is gone once the flight starts.
    const Vec3 pad = f.ed->items[1].p;
    f.ed->fly();
    f.frames(1);
    EXPECT_EQ(f.main->editor, nullptr);
    EXPECT_EQ(f.main->state, States::FLY);
    EXPECT_EQ(f.main->play_mode, PlayModes::CUSTOM);
    EXPECT_EQ(f.main->race_demo, nullptr) << "no demo after the editor";
    ASSERT_EQ(f.main->map_meta.gates.size(), 1u);
    EXPECT_NEAR(f.main->map_meta.spawn.x, pad.x, 0.01f);
    ASSERT_TRUE(TrackKit::exists(0));
    f.main->pause();
    Button* back = f.main->pause_menu->button(PauseMenu::Action::Editor);
    ASSERT_TRUE(back->is_visible());
    back->pressed.emit();
    f.frames(1);
    // This is a new editor that loaded the track saved by fly, so it is reached through main and
    // not through f.ed.
    ASSERT_NE(f.main->editor, nullptr);
    EXPECT_EQ(f.main->state, States::EDITOR);
    EXPECT_FALSE(f.main->tree()->paused());
    EXPECT_EQ(f.main->editor->items.size(), 3u) << "the same track";
    EXPECT_EQ(f.main->editor->message(), "Загружена своя трасса: 3 предметов.");
    f.main->exit_to_menu();
    // The way back to the editor belongs to flights started from it and must not outlive the
    // return to the menu.
    EXPECT_FALSE(f.main->pause_menu->button(PauseMenu::Action::Editor)->is_visible());
}

// A folder that cannot be written: fly stays with the unsaved track, leave still leaves.
TEST(TrackEditor, FailedSaveKeepsTheEditorOpenButLeaveLeaves) {
    Editing f;
    // A plain file named tracks keeps the folder from being created, so the save fails. The
    // temporary stream closes at the end of the statement, before the editor gets to save.
    std::ofstream(Paths::user_path("tracks")) << "a file where the folder goes";
    f.place_at("ring", 0, -20);
    f.ed->fly();
    f.frames(1);
    ASSERT_NE(f.main->editor, nullptr);
    EXPECT_EQ(f.main->state, States::EDITOR);
    EXPECT_EQ(f.ed->message(), "Не удалось сохранить!");
    EXPECT_TRUE(f.ed->unsaved());
    f.ed->leave();
    EXPECT_EQ(f.main->state, States::MENU);
}

TEST(TrackEditor, MenuOpensTheEditorAndFliesTheUserTrackWhenChosen) {
    test::GameFixture f("kestro_editor_menu");
    f.settings->setv("ui.race_demo", false);
    Json track = {{"items", {{{"t", "ring"}, {"p", {0, 4, -30}}, {"y", 0}}}}};
    ASSERT_TRUE(TrackKit::save_track(2, track));
    // The mode given here decides what on_play_map does next: "editor" opens the editor, "race"
    // starts a flight.
    f.main->menu->show_maps_for("editor");
    f.main->on_play_map(2);
    f.frames(1);
    ASSERT_NE(f.main->editor, nullptr);
    EXPECT_EQ(f.main->editor->map_id, 2);
    EXPECT_EQ(f.main->editor->items.size(), 1u);
    f.main->exit_to_menu();

    struct Case {
        const char* track_setting;
        int map;
        const char* mode;
    };
    // A custom flight needs both the setting and a saved track. Map 2 has one, while map 0 has
    // none and falls back to the race although the setting says custom.
    for (const Case& c : {Case{"custom", 2, PlayModes::CUSTOM}, Case{"std", 2, PlayModes::RACE},
                          Case{"custom", 0, PlayModes::RACE}}) {
        f.settings->setv("ui.track", c.track_setting);
        f.main->menu->show_maps_for("race");
        f.main->on_play_map(c.map);
        EXPECT_EQ(f.main->play_mode, c.mode) << c.track_setting << c.map;
        EXPECT_EQ(f.main->state, States::FLY);
        f.main->exit_to_menu();
    }
}
