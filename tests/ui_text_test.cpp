/*
 * Checks how text is split into lines and how labels turn it into draw commands. The wrapping
 * tests call TextLayout directly and cut the source string by the byte ranges it returns. The
 * label tests run a frame and read the text commands in the order they were drawn. Widths are
 * measured with the default font at size 16 and not written as pixels, so the cases hold whatever
 * the glyphs' exact widths.
 */
#include <gtest/gtest.h>

#include "engine/ui/markup_label.h"
#include "engine/ui/text_layout.h"
#include "tests/ui_fixture.h"

using namespace kestro;
using kestro::test::UIFixture;

namespace {
// Wraps at a width given in letters and returns the lines as strings. The extra half pixel keeps
// text that fits exactly from being broken by rounding. The ranges are byte offsets, which is what
// substr needs for multi-byte letters.
std::vector<std::string> wrap(const std::string& text, float width_in_m) {
    const Font& font = *Font::default_font();
    const float m = font.width("м", 16);
    std::vector<std::string> out;
    for (const auto& l : TextLayout::lines(font, 16, text, true, width_in_m * m + 0.5f))
        out.push_back(text.substr(l.begin, l.end - l.begin));
    return out;
}
using Lines = std::vector<std::string>;
}  // namespace

// In the long word case four letters fit. The lone letter stays on its own line, the word of six
// is cut after four, and the two left over share the last line with the next word.
TEST(TextLayout, WrapsAtWordsAndBreaksOnlyWordsThatCannotFit) {
    const struct {
        const char* name;
        std::string text;
        float width;  // in widths of the letter "м"
        Lines out;
    } cases[] = {
        {"fits", "мм мм", 6, {"мм мм"}},
        {"breaks between words", "мм мм мм", 5, {"мм мм", "мм"}},
        {"spaces at the break vanish", "мм    мм", 2, {"мм", "мм"}},
        {"a long word is cut only where it must", "м мммммм м", 4, {"м", "мммм", "мм м"}},
        {"newlines always break, blank lines stay", "мм\n\nмм", 9, {"мм", "", "мм"}},
        {"empty text is one empty line", "", 4, {""}},
    };
    for (const auto& k : cases) EXPECT_EQ(wrap(k.text, k.width), k.out) << k.name;
}

// Each width just fits the text in the third column, so a plain word wrap would break right after
// it. In the first case "ниже 3,5" fits, yet the number moves down to stay with its unit. A dash
// likewise pulls the word before it onto the next line. A pair too wide for any line gives up the
// rule and is cut: 123, 45, then the unit.
TEST(TextLayout, NeverPartsANumberFromItsUnitNorStartsALineWithADash) {
    const Font& font = *Font::default_font();
    const struct {
        const char* name;
        std::string text;
        std::string fits;  // the line is just wide enough for this
        Lines out;
    } cases[] = {
        {"volts go with their number", "ниже 3,5 В на банку", "ниже 3,5", {"ниже", "3,5 В на", "банку"}},
        {"a unit before punctuation", "ветер 9 м/с) ух", "ветер 9", {"ветер", "9 м/с)", "ух"}},
        {"a number without a unit still breaks", "шаг 3 и 4", "шаг 3", {"шаг 3", "и 4"}},
        {"a unit without a number breaks as a word", "вот В и А", "вот В", {"вот В", "и А"}},
        {"a pair wider than the line is cut as one word", "x 12345 км", "123", {"x", "123", "45", "км"}},
        {"no line starts with a lone dash", "ну вот — да", "ну вот", {"ну", "вот —", "да"}},
        {"nor with a lone slash", "ах HID / да", "ах HID", {"ах", "HID /", "да"}},
        {"a unit, then a dash", "додо 5 В — да", "додо 5 В", {"додо", "5 В — да"}},
    };
    for (const auto& k : cases) {
        std::vector<std::string> got;
        // Measured from the string itself, with the same half pixel of slack against rounding.
        const float width = font.width(k.fits, 16) + 0.5f;
        for (const auto& l : TextLayout::lines(font, 16, k.text, true, width))
            got.push_back(k.text.substr(l.begin, l.end - l.begin));
        EXPECT_EQ(got, k.out) << k.name;
    }
}

// Tags that aren't a valid colour stay in the text as written, including the one with bad hex
// digits.
TEST(MarkupLabel, ColoursOnlyWellFormedColourTags) {
    UIFixture f;
    auto* l = f.root->add(std::make_unique<MarkupLabel>());
    l->add_color_override("font_color", Color(1, 1, 1));
    l->set_markup("[color=#f80]ОК[/color] и [color=#00ff00]готово[/color] [b]x[/b] [color=#zz]y");
    EXPECT_EQ(l->text(), "ОК и готово [b]x[/b] [color=#zz]y");
    f.frame();
    std::vector<Color> colours;
    for (const auto& cmd : f.canvas.layers()[0].commands)
        if (auto* t = std::get_if<CanvasText>(&cmd.item)) colours.push_back(t->color);
    // One command per run of a single colour: the first word, the white text between, the second
    // word, and the white rest with its literal tags.
    ASSERT_EQ(colours.size(), 4u);
    // Three-digit colours double each digit, so 8 becomes 88 in hex, which is 136.
    EXPECT_EQ(colours[0], Color(1.0f, 136 / 255.0f, 0.0f));
    EXPECT_EQ(colours[1], Color(1, 1, 1));
    EXPECT_EQ(colours[2], Color(0, 1, 0));
    EXPECT_EQ(colours[3], Color(1, 1, 1));
}

TEST(Label, AlignsLinesAndDrawsShadowAndOutline) {
    UIFixture f;
    auto* l = f.root->add(std::make_unique<Label>("Круг 2/3"));
    l->set_position({100, 100});
    // The box spans 100 to 500 across and 100 to 200 down, and the position checks at the end
    // refer to those edges.
    l->set_size({400, 100});
    l->set_horizontal_alignment(HAlign::Right);
    l->set_vertical_alignment(VAlign::Bottom);
    l->add_color_override("font_shadow_color", Color(0, 0, 0, 0.5f));
    l->add_constant_override("shadow_offset_x", 2);
    l->add_constant_override("shadow_offset_y", 2);
    l->add_constant_override("outline_size", 3);
    l->add_color_override("font_outline_color", Color(0, 0, 0));
    f.frame();
    const auto& cmds = f.canvas.layers()[0].commands;
    // The shadow is a command of its own and comes first, so the text covers it. The outline adds
    // none, as it travels with the text command.
    ASSERT_EQ(cmds.size(), 2u);
    const auto& shadow = std::get<CanvasText>(cmds[0].item);
    const auto& text = std::get<CanvasText>(cmds[1].item);
    EXPECT_FLOAT_EQ(shadow.color.a, 0.5f);
    EXPECT_FLOAT_EQ(text.outline_px, 3.0f);
    EXPECT_FLOAT_EQ(shadow.glyphs[0].dst.pos.x - text.glyphs[0].dst.pos.x, 2.0f);
    EXPECT_NEAR(text.glyphs.back().dst.end().x, 500.0f, 3.0f);  // right edge of the label
    EXPECT_GT(text.glyphs[0].dst.pos.y, 160.0f);                // bottom of a 100 px tall box
}

// Three lines have two gaps, so a spacing of 10 adds 20 to the height and not 30.
TEST(Label, ExtraLineSpacingGoesBetweenLinesOnly) {
    for (int spacing : {0, 4, 10}) {
        UIFixture f;
        auto* l = f.root->add(std::make_unique<Label>("Круг\nЛучший\nПоследний"));
        l->add_constant_override("line_spacing", spacing);
        f.frame();
        const float line_h = Font::default_font()->line_height(16);
        // The minimum height is rounded up to a whole pixel.
        EXPECT_EQ(l->combined_minimum_size().y, std::ceil(3 * line_h + 2 * float(spacing))) << spacing;
        std::vector<float> baselines;
        for (const auto& cmd : f.canvas.layers()[0].commands)
            baselines.push_back(std::get<CanvasText>(cmd.item).glyphs.front().dst.end().y);
        ASSERT_EQ(baselines.size(), 3u) << spacing;
        // Compares the last two lines by the lower edge of their first glyphs. Glyph boxes may be
        // off by a fraction, hence the tolerance of one pixel.
        EXPECT_NEAR(baselines[2] - baselines[1], line_h + float(spacing), 1.0f) << spacing;
    }
}
