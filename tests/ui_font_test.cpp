#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/io/utf8.h"
#include "engine/render/canvas.h"
#include "engine/render/font.h"
#include "engine/render/glyph_atlas.h"

using namespace kestro;

namespace {
const char* INTER = "/usr/share/fonts/opentype/inter/Inter-Medium.otf";

// Coverage-weighted mean x of a glyph's texels, from its bitmap's left edge.
float ink_centre(const GlyphAtlas& atlas, int x0, int y0, int w, int h) {
    double sum = 0.0, weighted = 0.0;
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x) {
            const double c = atlas.pixels()[size_t(y) * size_t(atlas.width()) + size_t(x)];
            sum += c;
            weighted += c * (x - x0 + 0.5);
        }
    return sum > 0.0 ? float(weighted / sum) : 0.0f;
}
}  // namespace

TEST(Font, CacheRemembersHitsAndMisses) {
    const std::string missing = "/nonexistent/kestro/NoSuch.otf";
    const int before = Font::disk_reads();
    auto none = Font::load(missing);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(Font::load(missing), nullptr);
    auto inter = Font::load(INTER);
    ASSERT_NE(inter, nullptr);
    EXPECT_EQ(Font::load(INTER), inter);
    EXPECT_EQ(Font::disk_reads(), before + 2);  // one look at each path, however often asked

    // A file that is not a font is a miss too, never a crash.
    const auto junk = std::filesystem::temp_directory_path() / "kestro_junk_font.otf";
    std::ofstream(junk) << "not a font";
    EXPECT_EQ(Font::read_file(junk.string()), nullptr);
    std::filesystem::remove(junk);
}

TEST(Font, EveryGlyphTheScreensUseIsCovered) {
    // Cyrillic, arrows and symbols; the default font and the Inter file (through its fallbacks).
    const std::string text =
        "АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдеёжзийклмнопрстуфхцчшщъыьэюя"
        "↑↗→↘↓↙←↖⌂●✕⚠★°·—…«»″−";
    for (const auto& font : {Font::default_font(), Font::load(INTER)}) {
        ASSERT_NE(font, nullptr);
        for (char32_t cp : Utf8::decode(text))
            EXPECT_TRUE(font->covers(cp)) << "U+" << std::hex << uint32_t(cp);
        const ShapedText shaped = font->shape(text, 16);
        ASSERT_FALSE(shaped.glyphs.empty());
        for (const auto& g : shaped.glyphs)
            EXPECT_NE(g.glyph_id, 0u) << "missing glyph at byte " << g.cluster;
    }
}

TEST(Font, SpacingAndTabularFigures) {
    auto inter = Font::load(INTER);
    ASSERT_NE(inter, nullptr);
    const float plain = inter->width("ПРИВЕТ", 20);
    auto tracked = inter->with_spacing(2.0f);
    EXPECT_NEAR(tracked->width("ПРИВЕТ", 20), plain + 6 * 2.0f, 0.01f);
    EXPECT_EQ(inter->extra_spacing(), 0.0f);  // variations never change their base

    // Proportional ones are narrower than zeros; tabular figures keep every digit the same width.
    EXPECT_LT(inter->width("1111", 20), inter->width("0000", 20) - 1.0f);
    auto tab = inter->with_feature("tnum", 1);
    EXPECT_TRUE(tab->has_feature("tnum"));
    EXPECT_NEAR(tab->width("1111", 20), tab->width("0000", 20), 0.01f);
    EXPECT_NEAR(tab->width("12:47.305", 20), tab->width("00:00.000", 20), 0.1f);
}

TEST(Font, MetricsScaleWithPixelSize) {
    auto font = Font::default_font();
    EXPECT_GT(font->ascent(32), font->ascent(16) * 1.8f);
    EXPECT_GT(font->line_height(16), 16.0f * 0.9f);
    EXPECT_GT(font->width("Настройки", 32), font->width("Настройки", 16) * 1.8f);
    EXPECT_EQ(font->shape("", 16).width, 0.0f);
    // Broken UTF-8 shapes without a crash.
    EXPECT_GT(font->shape(std::string("a\xff\xfe"
                                      "b"),
                          16)
                  .glyphs.size(),
              1u);
}

TEST(GlyphAtlas, RasterisesOnceAndGrowsWithoutMovingGlyphs) {
    auto font = Font::load(INTER);
    ASSERT_NE(font, nullptr);
    const ShapedText text = font->shape("Ж", 41);
    ASSERT_EQ(text.glyphs.size(), 1u);
    const AtlasGlyph* g = nullptr;
    GlyphAtlas* atlas = Font::rasterise(text.glyphs[0], 41, &g);
    ASSERT_NE(atlas, nullptr);
    ASSERT_NE(g, nullptr);
    EXPECT_GT(g->w, 20);
    EXPECT_GT(g->top, 20);
    const uint64_t version = atlas->version();
    const AtlasGlyph* again = nullptr;
    EXPECT_EQ(Font::rasterise(text.glyphs[0], 41, &again), atlas);
    EXPECT_EQ(again, g);
    EXPECT_EQ(atlas->version(), version);

    // Fill past the first height: earlier texels stay where they were.
    GlyphAtlas own;
    std::vector<uint8_t> block(30 * 30, 200);
    const AtlasGlyph* first = own.insert(1, block.data(), 30, 30, 30, 0, 30);
    ASSERT_NE(first, nullptr);
    const AtlasGlyph copy = *first;
    for (uint32_t id = 2; id < 200; ++id) ASSERT_NE(own.insert(id, block.data(), 30, 30, 30, 0, 30), nullptr);
    EXPECT_GT(own.height(), 64);
    EXPECT_EQ(own.find(1)->x, copy.x);
    EXPECT_EQ(own.find(1)->y, copy.y);
    EXPECT_EQ(own.pixels()[size_t(copy.y) * own.width() + copy.x], 200);
    // A glyph wider than the atlas is refused, not written out of bounds.
    std::vector<uint8_t> wide(600 * 2, 1);
    EXPECT_EQ(own.insert(999, wide.data(), 600, 2, 600, 0, 2), nullptr);
}

TEST(Font, SmallTextKeepsItsSpacingOnQuarterPixelPens) {
    const struct {
        float x;
        float whole;
        int step;
    } pens[] = {{0.0f, 0, 0}, {3.1f, 3, 0}, {3.13f, 3, 1}, {3.5f, 3, 2},
                {3.8f, 3, 3}, {3.9f, 4, 0}, {-0.3f, -1, 3}};
    for (const auto& k : pens) {
        const Font::PenPosition pen = Font::split_pen(k.x);
        EXPECT_EQ(pen.whole, k.whole) << k.x;
        EXPECT_EQ(pen.step, k.step) << k.x;
    }

    // Each drawn glyph's ink sits where the shaped pen puts it, to within a quarter step, at the size
    // of a 14 px caption on a 1024 x 576 window.
    auto inter = Font::load(INTER);
    ASSERT_NE(inter, nullptr);
    const int px = 11;
    for (const std::string text : {"Экспо крена", "Режим полёта", "Пружина газа 0.35"}) {
        const ShapedText shaped = inter->shape(text, px);
        Canvas canvas;
        canvas.clear();
        canvas.draw_text(*inter, px, {20, 40}, text, Color(1, 1, 1));
        const auto& run = std::get<CanvasText>(canvas.layers()[0].commands[0].item);
        size_t quad = 0;
        for (const auto& g : shaped.glyphs) {
            const AtlasGlyph* still = nullptr;
            const GlyphAtlas* atlas = Font::rasterise(g, px, &still);
            ASSERT_NE(still, nullptr);
            if (still->w == 0) continue;
            const float wanted =
                20.0f + g.x + float(still->left) + ink_centre(*atlas, still->x, still->y, still->w, still->h);
            ASSERT_LT(quad, run.glyphs.size());
            const auto& q = run.glyphs[quad++];
            const float drawn = q.dst.pos.x + ink_centre(*q.atlas, int(q.src.pos.x), int(q.src.pos.y),
                                                         int(q.src.size.x), int(q.src.size.y));
            EXPECT_NEAR(drawn, wanted, 0.2f) << text << " glyph at byte " << g.cluster;
        }
        EXPECT_EQ(quad, run.glyphs.size());
    }
}
