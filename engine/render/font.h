#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/render/glyph_atlas.h"

namespace kestro {

struct FontFile;  // one loaded face file (FreeType + HarfBuzz), shared by every variation of it

// One positioned glyph of a shaped line. x is the pen position (pixels from the line start), the
// glyph's bitmap sits at (x + left, baseline - top) once rasterised into `atlas`.
struct ShapedGlyph {
    FontFile* file = nullptr;  // not owned: the face that holds this glyph (primary or a fallback)
    uint32_t glyph_id = 0;
    float x = 0.0f;
    uint32_t cluster = 0;  // byte offset of the source text that produced it
};

// A line of text shaped at one pixel size; no line breaking happens here.
struct ShapedText {
    std::vector<ShapedGlyph> glyphs;
    float width = 0.0f;    // advance of the whole line, extra spacing included
    float ascent = 0.0f;   // above the baseline, positive
    float descent = 0.0f;  // below the baseline, positive
    int px = 0;
};

// A typeface at any pixel size: an optional file of its own, then the fallback chain (the Inter text
// face, DejaVu Sans, a fontconfig system sans with Cyrillic), so symbols such as ⌂ ⚠ ✕ always show.
// A font without a file of its own is the platform's default font. Variations (extra spacing after
// every glyph, OpenType features such as "tnum") share the file and its atlases.
// Text measurement needs no GL. Main thread only.
class Font {
public:
    // The font of the file at `path` (resolved through Paths), read once per run; a missing or
    // unreadable file gives nullptr, and that miss is remembered too.
    static std::shared_ptr<Font> load(const std::string& path);
    // Reads `path` afresh each call; nullptr when it is not a font file.
    static std::shared_ptr<Font> read_file(const std::string& path);
    // The platform's default font: the fallback chain alone. One object for the run.
    static std::shared_ptr<Font> default_font();
    // How many times a file was actually read from disk (the cache's tests look at it).
    static int disk_reads();

    std::shared_ptr<Font> with_spacing(float extra_px) const;
    std::shared_ptr<Font> with_feature(const std::string& tag, uint32_t value) const;

    float extra_spacing() const { return _spacing; }
    bool has_feature(const std::string& tag) const;
    bool has_own_file() const { return _file != nullptr; }
    // Whether this font (with its fallbacks) has a glyph for the code point.
    bool covers(char32_t cp) const;

    ShapedText shape(std::string_view utf8, int px) const;
    float width(std::string_view utf8, int px) const;
    float ascent(int px) const;
    float descent(int px) const;
    float line_height(int px) const { return ascent(px) + descent(px); }

    // Pens land on quarter pixels: a glyph is rasterised once for each quarter it is drawn at, so small
    // text keeps the face's spacing while every bitmap still sits on whole texels.
    static constexpr int SUBPIXEL_STEPS = 4;
    struct PenPosition {
        float whole;  // pixels
        int step;     // quarters past `whole`, 0 .. SUBPIXEL_STEPS - 1
    };
    static PenPosition split_pen(float x);
    // The atlas holding a shaped glyph at `px`, shifted right by `step` quarters of a pixel, rasterising
    // it on first use; the glyph's entry is written to `out` (nullptr when the atlas is full).
    static GlyphAtlas* rasterise(const ShapedGlyph& g, int px, const AtlasGlyph** out, int step = 0);

    struct Feature {
        std::string tag;
        uint32_t value = 0;
    };

    Font(std::shared_ptr<FontFile> file, float spacing, std::vector<Feature> features);

private:
    // The cached line; the reference holds until the next shaping call on this font.
    const ShapedText& shaped(std::string_view utf8, int px) const;
    ShapedText shape_uncached(std::string_view utf8, int px) const;

    static constexpr size_t SHAPE_CACHE_SIZE = 1024;
    std::shared_ptr<FontFile> _file;  // shared with the other variations; may be null (default font)
    float _spacing = 0.0f;
    std::vector<Feature> _features;
    // Recent lines by pixel size and text: screens re-measure and redraw the same strings every frame.
    mutable std::unordered_map<std::string, ShapedText> _shaped;
};

}  // namespace kestro
