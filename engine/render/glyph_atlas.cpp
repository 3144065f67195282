/*
 * Packs glyph bitmaps left to right on shelves: insert() asks reserve() for a free rectangle,
 * copies the rows there and records the entry that find() later returns.
 */
#include "engine/render/glyph_atlas.h"

#include <algorithm>
#include <cstring>

namespace kestro {

namespace {
constexpr int PAD = 1;  // keeps bilinear samples from bleeding into the neighbour
}

GlyphAtlas::GlyphAtlas() : _pixels(size_t(WIDTH) * _height, 0) {}

const AtlasGlyph* GlyphAtlas::find(uint32_t key) const {
    auto it = _glyphs.find(key);
    return it == _glyphs.end() ? nullptr : &it->second;
}

bool GlyphAtlas::reserve(int w, int h, int& x, int& y) {
    if (w + PAD > WIDTH) return false;
    // A full row closes, and the next starts below its tallest glyph.
    if (_shelf_x + w + PAD > WIDTH) {
        _shelf_y += _shelf_h;
        _shelf_x = 0;
        _shelf_h = 0;
    }
    const int bottom = _shelf_y + h + PAD;
    if (bottom > MAX_HEIGHT) return false;
    if (bottom > _height) {
        // Doubles until the glyph fits: a bottom of 150 takes 64 to 256. The width is fixed, so
        // resizing leaves existing texels at their coordinates.
        int grown = _height;
        while (grown < bottom) grown *= 2;
        _height = std::min(grown, MAX_HEIGHT);
        _pixels.resize(size_t(WIDTH) * _height, 0);
    }
    x = _shelf_x;
    y = _shelf_y;
    _shelf_x += w + PAD;
    _shelf_h = std::max(_shelf_h, h + PAD);
    return true;
}

const AtlasGlyph* GlyphAtlas::insert(uint32_t key, const uint8_t* bitmap, int w, int h, int pitch, int left,
                                     int top) {
    if (auto* known = find(key)) return known;
    AtlasGlyph g{0, 0, w, h, left, top};
    if (w > 0 && h > 0) {
        if (!reserve(w, h, g.x, g.y)) return nullptr;
        for (int row = 0; row < h; ++row)
            std::memcpy(&_pixels[size_t(g.y + row) * WIDTH + g.x], bitmap + ptrdiff_t(row) * pitch, w);
        // Blank glyphs change no texels, so they leave the version alone and cause no upload.
        ++_version;
    }
    return &_glyphs.emplace(key, g).first->second;
}

}  // namespace kestro
