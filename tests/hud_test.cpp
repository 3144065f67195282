#include <gtest/gtest.h>

#include "engine/ui/label.h"
#include "scripts/drone.h"
#include "scripts/hud.h"
#include "scripts/race.h"

using namespace kestro;

TEST(HUD, NotesAndAlertsRunOutAndBindClearsThem) {
    HUD hud;
    Drone drone;
    RaceRecord race;
    EXPECT_FALSE(hud.visible());
    hud.bind(&drone, "АНГАР", &race, 0);
    EXPECT_TRUE(hud.visible());

    struct Case {
        bool alert;
        const char* text;
        const char* shown;
        Color color;
        double seconds;
    };
    const Case cases[] = {
        {false, "Скриншот: /tmp/a.png", "Скриншот: /tmp/a.png", HUD::NOTE_COLOR, 2.5},
        {true, "МОТОР 2 ОТКАЗАЛ", "⚠ МОТОР 2 ОТКАЗАЛ", HUD::ALERT_COLOR, 3.0},
    };
    for (const Case& c : cases) {
        c.alert ? hud.alert(c.text) : hud.note(c.text);
        EXPECT_EQ(hud.note_text(), c.shown);
        EXPECT_EQ(hud.note_color(), c.color);
        EXPECT_EQ(hud.note_label()->text(), c.shown);
        hud.process(c.seconds - 0.1);
        EXPECT_EQ(hud.note_text(), c.shown) << "still shown just before its time";
        hud.process(0.2);
        EXPECT_EQ(hud.note_text(), "") << c.text;
        EXPECT_EQ(hud.note_label()->text(), "");
    }

    // A new note replaces the one shown and restarts the timer with its own length.
    hud.alert("A");
    hud.process(2.0);
    hud.note("B");
    hud.process(2.4);
    EXPECT_EQ(hud.note_text(), "B");

    // A note still shown when the flight ended is gone at the next bind.
    hud.unbind();
    EXPECT_FALSE(hud.visible());
    hud.process(10.0);
    EXPECT_EQ(hud.note_text(), "B") << "an unbound display does not update";
    hud.bind(&drone, "ЛЕС", &race, 1);
    EXPECT_EQ(hud.note_text(), "");
    EXPECT_EQ(hud.map_name(), "ЛЕС");
    EXPECT_EQ(hud.map_id(), 1);
}

TEST(HUD, PlaceAnchorsByTheHorizontalFraction) {
    struct Case {
        float x;
        float left;  // expected left edge for a 100 x 20 control on 1000 x 500
    };
    const Case cases[] = {{0.33f, 330.0f}, {0.34f, 290.0f}, {0.5f, 450.0f}, {0.66f, 610.0f}, {0.67f, 570.0f}};
    for (const Case& c : cases) {
        const Vec2 p = HUD::place({100, 20}, {c.x, 0.66f}, {1000, 500});
        EXPECT_FLOAT_EQ(p.x, c.left) << c.x;
        EXPECT_FLOAT_EQ(p.y, 320.0f);
    }
}

TEST(HUD, NoteLineIsCentredUnderTheMiddle) {
    HUD hud;
    Drone drone;
    RaceRecord race;
    hud.bind(&drone, "АНГАР", &race, 0);
    hud.note("★ НОВЫЙ РЕКОРД КАРТЫ: 29.95 ★");
    hud.process(0.016);
    const Label* l = hud.note_label();
    EXPECT_GE(l->size().x, HUD::NOTE_MIN_WIDTH);
    EXPECT_NEAR(l->position().x + l->size().x * 0.5f, 640.0f, 0.5f);
    EXPECT_NEAR(l->position().y + l->size().y * 0.5f, 720.0f * 0.66f, 0.5f);
    EXPECT_EQ(l->horizontal_alignment(), HAlign::Center);
}
