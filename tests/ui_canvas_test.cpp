/*
 * Checks the canvas by recording draw calls and reading back the commands kept in its layers.
 * Scale, origin, clip and alpha are applied while recording, so stored geometry is in window
 * pixels and each expected value follows from the state in force at its call. Commands are
 * variants, and std::get throws if a call recorded another kind. Triangulation is tested on its
 * own, by area.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/render/canvas.h"
#include "engine/render/font.h"

using namespace kestro;

namespace {
// Takes a flat list, three points to a triangle. Areas are summed without sign, so winding does
// not matter, and overlapping triangles make the total too large instead of cancelling out.
float triangles_area(const std::vector<Vec2>& tris) {
    float area = 0.0f;
    // Written as i + 2 < size because size() - 2 would wrap around on an empty list.
    for (size_t i = 0; i + 2 < tris.size(); i += 3) {
        const Vec2 a = tris[i], b = tris[i + 1], c = tris[i + 2];
        area += std::abs((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x)) * 0.5f;
    }
    return area;
}
}  // namespace

TEST(Canvas, LayersSortByOrderAndKeepCommandOrder) {
    Canvas c;
    c.clear();
    c.begin_layer(10);
    c.draw_rect({0, 0, 10, 10}, Color(1, 0, 0));
    c.begin_layer(5);
    c.draw_rect({0, 0, 5, 5}, Color(0, 1, 0));
    // Asking for order 10 again reopens the layer made above, so the blue rect lands behind the
    // red one in its list instead of in a fourth layer.
    c.begin_layer(10);
    c.draw_rect({1, 1, 2, 2}, Color(0, 0, 1));
    std::vector<int> orders;
    for (const auto& l : c.layers()) orders.push_back(l.order);
    // Layer 0 is there after clear() even though nothing was drawn on it.
    EXPECT_EQ(orders, (std::vector<int>{0, 5, 10}));
    const auto& top = c.layers().back().commands;
    ASSERT_EQ(top.size(), 2u);
    EXPECT_EQ(std::get<CanvasRect>(top[1].item).color, Color(0, 0, 1));
    c.clear();
    EXPECT_EQ(c.command_count(), 0u);
}

TEST(Canvas, ScaleClipAndAlphaApplyAtRecordTime) {
    Canvas c;
    c.clear();
    c.set_scale(1.5f);
    c.push_clip({0, 0, 100, 100});
    // Nested clips intersect: the overlap is {50, 50, 50, 50}, which at scale 1.5 becomes {75, 75,
    // 75, 75}.
    c.push_clip({50, 50, 100, 100});
    c.push_alpha(0.5f);
    // Nested alphas multiply: 0.8 * 0.5 * 0.5 gives the fill alpha of 0.2.
    c.push_alpha(0.5f);
    BoxShape box;
    box.fill = Color(1, 1, 1, 0.8f);
    box.radius = 999.0f;
    box.set_border_all(2.0f);
    box.border = Color(1, 0, 0, 1);
    c.draw_box({10, 20, 40, 10}, box);
    c.pop_alpha();
    c.pop_alpha();
    c.pop_clip();
    c.pop_clip();
    c.draw_rect({0, 0, 1, 1}, Color(1, 1, 1, 0));  // invisible: dropped
    // Local coordinates: the origin moves commands and clips alike.
    c.set_origin({100, 0});
    // The origin is added before scaling: (100 + 0) * 1.5 = 150, and the 10 units of width become
    // 15.
    c.push_clip({0, 0, 10, 10});
    c.draw_rect({1, 2, 3, 4}, Color(1, 1, 1));
    c.pop_clip();
    c.set_origin({0, 0});

    const auto& cmds = c.layers()[0].commands;
    ASSERT_EQ(cmds.size(), 2u);
    EXPECT_EQ(std::get<CanvasRect>(cmds[1].item).rect, Rect2(152, 3, 4, 6));  // 151.5, 3, 4.5, 6 snapped
    EXPECT_EQ(cmds[1].clip, Rect2(150, 0, 15, 15));
    EXPECT_TRUE(cmds[0].clipped);
    EXPECT_EQ(cmds[0].clip, Rect2(75, 75, 75, 75));
    const auto& b = std::get<CanvasBox>(cmds[0].item);
    EXPECT_EQ(b.rect, Rect2(15, 30, 60, 15));
    EXPECT_FLOAT_EQ(b.shape.fill.a, 0.2f);
    EXPECT_FLOAT_EQ(b.shape.radius, 7.5f);  // a pill: half the short side, in window pixels
    EXPECT_FLOAT_EQ(b.shape.border_left, 3.0f);
}

TEST(Canvas, PlainRectsSnapToWholePixelsAndNeverVanish) {
    const struct {
        const char* name;
        float scale;
        Rect2 in, out;
    } cases[] = {
        {"edges round to the nearest pixel", 1.0f, {10.2f, 20.7f, 5.5f, 3.1f}, {10, 21, 6, 3}},
        {"a 1 px rule scaled down between pixel centres keeps one pixel",
         0.8f,
         {0, 147, 400, 1},
         {0, 118, 320, 1}},
        {"a 2 px caret at half scale", 0.5f, {101, 10, 2, 20}, {51, 5, 1, 10}},
        {"a hairline", 1.0f, {5, 5, 0.3f, 10}, {5, 5, 1, 10}},
    };
    // Edges are rounded, not sizes: 10.2 and 15.7 go to 10 and 16, so a width of 5.5 becomes 6.
    // The scaled rule runs from 117.6 to 118.4, both edges round to 118, and the empty height is
    // raised to 1.
    for (const auto& k : cases) {
        Canvas c;
        c.clear();
        c.set_scale(k.scale);
        c.draw_rect(k.in, Color(1, 1, 1, 0.1f));
        ASSERT_EQ(c.command_count(), 1u) << k.name;
        EXPECT_EQ(std::get<CanvasRect>(c.layers()[0].commands[0].item).rect, k.out) << k.name;
    }
}

TEST(Canvas, TextTakesTheWidthLayoutMeasuredAtEveryScale) {
    // Window sizes round the pixel size (15 at 1.5 is 22.5, drawn at 23) and tracking stays in whole
    // pixels; the drawn line must still end where layout measured it, or right-aligned text overflows.
    const auto plain = Font::default_font();
    const auto tracked = plain->with_spacing(2.0f);
    for (const auto& font : {plain, tracked})
        for (float scale : {0.8f, 1.0f, 1.5f, 2.25f}) {
            const std::string text = "Чувствительность крена 1.25";
            Canvas c;
            c.clear();
            c.set_scale(scale);
            c.draw_text(*font, 15, {10, 30}, text, Color(1, 1, 1));
            const auto& run = std::get<CanvasText>(c.layers()[0].commands[0].item);
            const ShapedText ui = font->shape(text, 15);
            // Where layout, working in unscaled units, puts the last glyph's pen, taken to window
            // pixels.
            const float last_pen = (10.0f + ui.glyphs.back().x) * scale;
            const AtlasGlyph* last = nullptr;
            const int dpx = int(std::lround(15 * scale));
            Font::rasterise(font->shape(text, dpx).glyphs.back(), dpx, &last);
            ASSERT_NE(last, nullptr);
            // A quad starts at the glyph's ink, so its left bearing is taken off to compare pen
            // with pen.
            EXPECT_NEAR(run.glyphs.back().dst.pos.x - float(last->left), last_pen, 1.0f)
                << "scale " << scale << ", spacing " << font->extra_spacing();
        }
}

TEST(Canvas, PolygonsTriangulateToTheirArea) {
    struct Case {
        const char* name;
        std::vector<Vec2> poly;
        float area;
    };
    // The L is 20 * 10 + 10 * 10 = 300. The arrow is a triangle of 50 less a notch of 15, so
    // filling the notch would show as 50.
    const Case cases[] = {
        {"square", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, 100.0f},
        {"square reversed", {{0, 10}, {10, 10}, {10, 0}, {0, 0}}, 100.0f},
        {"L shape (concave)", {{0, 0}, {20, 0}, {20, 10}, {10, 10}, {10, 20}, {0, 20}}, 300.0f},
        {"arrow (concave)", {{0, 0}, {10, 5}, {0, 10}, {3, 5}}, 35.0f},
        {"degenerate line", {{0, 0}, {5, 5}, {10, 10}}, 0.0f},
        {"too few points", {{0, 0}, {5, 5}}, 0.0f},
    };
    for (const auto& k : cases)
        EXPECT_NEAR(triangles_area(Canvas::triangulate(k.poly)), k.area, 0.01f) << k.name;
}

TEST(Canvas, ArcsAndTextBecomeDrawableCommands) {
    Canvas c;
    c.clear();
    c.draw_arc({50, 50}, 10, 0.0f, PI, 8, Color(1, 1, 1), 2.0f);
    const auto& arc = std::get<CanvasPolyline>(c.layers()[0].commands[0].item);
    // Eight segments need nine points, and the fifth lies at a quarter turn, (50, 60).
    ASSERT_EQ(arc.points.size(), 9u);
    EXPECT_NEAR(arc.points.front().x, 60.0f, 1e-4f);
    EXPECT_NEAR(arc.points.back().x, 40.0f, 1e-4f);
    EXPECT_NEAR(arc.points[4].y, 60.0f, 1e-4f);  // +y is down: the arc passes below the centre

    c.set_scale(2.0f);
    c.draw_text(*Font::default_font(), 16, {10, 30}, "Привет мир", Color(1, 1, 1));
    const auto& text = std::get<CanvasText>(c.layers()[0].commands[1].item);
    ASSERT_EQ(text.glyphs.size(), 9u);  // the space has no quad
    float last_x = -1.0f;
    for (const auto& q : text.glyphs) {
        ASSERT_NE(q.atlas, nullptr);
        EXPECT_GT(q.dst.pos.x, last_x);
        EXPECT_EQ(q.dst.pos.x, std::round(q.dst.pos.x));
        // The baseline at y 30 is 60 at scale 2.
        EXPECT_LT(q.dst.pos.y, 60.0f);  // above the baseline, in window pixels
        EXPECT_LE(q.src.end().x, float(q.atlas->width()));
        last_x = q.dst.pos.x;
    }
}
