#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace kestro {

// One glyph's place in an atlas and how it sits on the pen position (pixels, y down).
struct AtlasGlyph {
    int x = 0, y = 0;       // top-left texel in the atlas
    int w = 0, h = 0;       // size in texels (0 for blank glyphs such as a space)
    int left = 0, top = 0;  // bitmap offset from the pen: left bearing, rise above the baseline
};

// A CPU-side R8 coverage bitmap holding the glyphs of one face at one pixel size, filled on demand.
// It only grows downwards, so a glyph's texel rectangle stays valid for the whole run; the renderer
// re-uploads when version() changes and normalises texel rectangles by the current width and height.
class GlyphAtlas {
public:
    static constexpr int WIDTH = 512;
    static constexpr int MAX_HEIGHT = 4096;

    GlyphAtlas();

    int width() const { return WIDTH; }
    int height() const { return _height; }
    const std::vector<uint8_t>& pixels() const { return _pixels; }  // row-major, width() per row
    uint64_t version() const { return _version; }

    // `key` tells the glyphs apart: the font gives each glyph id and pen step its own.
    const AtlasGlyph* find(uint32_t key) const;
    // Copies a coverage bitmap in (pitch = bytes per source row); nullptr when the atlas is full.
    const AtlasGlyph* insert(uint32_t key, const uint8_t* bitmap, int w, int h, int pitch, int left, int top);
    size_t glyph_count() const { return _glyphs.size(); }

private:
    bool reserve(int w, int h, int& x, int& y);

    int _height = 64;
    std::vector<uint8_t> _pixels;
    uint64_t _version = 1;
    std::unordered_map<uint32_t, AtlasGlyph> _glyphs;
    // Shelf packing: the current row's top, height and filled width.
    int _shelf_y = 0, _shelf_h = 0, _shelf_x = 0;
};

}  // namespace kestro
