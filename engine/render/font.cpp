/*
 * Shapes UTF-8 text into positioned glyphs and renders those glyphs into atlases. shaped looks in
 * a per-Font cache and on a miss calls shape_uncached, which decodes the text, splits it into runs
 * by the first face that covers each code point and lets HarfBuzz place each run. The resulting
 * glyphs carry their FontFile, which rasterise uses to find the face and atlas for the pixel size.
 * Font objects are light: variants share one FontFile and so its atlases, and the fallback chain
 * is shared by the whole process.
 */
#include "engine/render/font.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include <hb-ft.h>
#include <hb.h>

#include <strings.h>
#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>

#include "engine/io/files.h"
#include "engine/io/paths.h"

namespace kestro {

namespace {

// Created on first use and not shut down here, so the faces held by static caches can still be
// released at program exit.
FT_Library freetype() {
    static FT_Library lib = [] {
        FT_Library l = nullptr;
        FT_Init_FreeType(&l);
        return l;
    }();
    return lib;
}

// Light hinting keeps the face's shapes and spacing while snapping stems to whole pixels.
constexpr FT_Int32 LOAD_FLAGS = FT_LOAD_DEFAULT | FT_LOAD_TARGET_LIGHT;

// Counts attempts in from_path, including those that fail.
int reads = 0;

}  // namespace

// One face at one pixel size: its own FreeType face (so sizes never fight over one), the HarfBuzz font
// over it and the glyph atlas.
struct SizedFace {
    FT_Face face = nullptr;
    hb_font_t* hb = nullptr;
    // rasterise hands out this atlas's address, so a SizedFace must stay where it is; FontFile
    // keeps it behind a unique_ptr.
    GlyphAtlas atlas;
    float ascent = 0.0f, descent = 0.0f;

    ~SizedFace() {
        // The HarfBuzz font holds its own reference to the face, so the face goes away once both
        // references are dropped.
        if (hb) hb_font_destroy(hb);
        if (face) FT_Done_Face(face);
    }
};

struct FontFile {
    // FreeType reads from these bytes for as long as a face is open and makes no copy, so they
    // must not change or move once probe exists.
    Bytes data;
    FT_Face probe = nullptr;  // size-less face for coverage queries
    std::map<int, std::unique_ptr<SizedFace>> sizes;

    // Closes the faces in the body, while `data` is still alive.
    ~FontFile() {
        sizes.clear();
        if (probe) FT_Done_Face(probe);
    }

    static std::shared_ptr<FontFile> from_bytes(Bytes bytes) {
        auto file = std::make_shared<FontFile>();
        // The bytes move to their final place before the face is opened on them.
        file->data = std::move(bytes);
        if (!freetype() || FT_New_Memory_Face(freetype(), file->data.data(), FT_Long(file->data.size()), 0,
                                              &file->probe) != 0) {
            // Keeps the destructor, which runs on this return, from closing a face that was never
            // opened.
            file->probe = nullptr;
            return nullptr;
        }
        return file;
    }

    static std::shared_ptr<FontFile> from_path(const std::string& path) {
        ++reads;
        auto bytes = Files::read_bytes(path);
        if (!bytes || bytes->empty()) return nullptr;
        return from_bytes(std::move(*bytes));
    }

    // Glyph index 0 is the missing-glyph box, so it means the face lacks the character.
    bool covers(char32_t cp) const { return FT_Get_Char_Index(probe, FT_ULong(cp)) != 0; }

    // Opens the face for a size on first request and keeps it. On failure the empty slot is
    // erased, so a later call tries again.
    SizedFace* at(int px) {
        auto& slot = sizes[px];
        if (slot) return slot.get();
        auto sized = std::make_unique<SizedFace>();
        if (FT_New_Memory_Face(freetype(), data.data(), FT_Long(data.size()), 0, &sized->face) != 0) {
            sized->face = nullptr;
            sizes.erase(px);
            return nullptr;
        }
        // The size must be set before the HarfBuzz font is made, because that call takes its scale
        // from the face. A width of 0 means the same as the height.
        FT_Set_Pixel_Sizes(sized->face, 0, FT_UInt(px));
        sized->hb = hb_ft_font_create_referenced(sized->face);
        // With the same flags as rasterise, the advances match the glyphs that get drawn.
        hb_ft_font_set_load_flags(sized->hb, LOAD_FLAGS);
        // FreeType metrics are in 1/64 pixel with the descender below zero: 1216 becomes an ascent
        // of 19, and -320 a descent of 5.
        sized->ascent = float(sized->face->size->metrics.ascender) / 64.0f;
        sized->descent = -float(sized->face->size->metrics.descender) / 64.0f;
        slot = std::move(sized);
        return slot.get();
    }
};

namespace {

// The file fontconfig picks for a pattern; with `family`, only when it really is that family (fontconfig
// always answers with something).
std::string fc_match(const char* pattern, const char* family) {
    if (!FcInit()) return {};
    FcPattern* pat = FcNameParse(reinterpret_cast<const FcChar8*>(pattern));
    if (!pat) return {};
    // Both substitutions have to run before FcFontMatch, which expects a completed pattern.
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pat, &result);
    std::string path;
    if (match) {
        FcChar8* file = nullptr;
        FcChar8* fam = nullptr;
        bool family_ok = !family || (FcPatternGetString(match, FC_FAMILY, 0, &fam) == FcResultMatch &&
                                     strcasecmp(reinterpret_cast<const char*>(fam), family) == 0);
        // The string belongs to `match`, so it is copied into `path` before the pattern is
        // destroyed.
        if (family_ok && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch)
            path = reinterpret_cast<const char*>(file);
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pat);
    return path;
}

struct FallbackQuery {
    const char* pattern;
    const char* family;  // nullptr: whatever the system gives
};

// Order matters: the first face that covers a character wins, and the first one loaded also gives
// the metrics of a font with no file.
const FallbackQuery FALLBACKS[] = {
    {"Inter:style=Medium", "Inter"},
    {"DejaVu Sans", "DejaVu Sans"},
    {"sans-serif:lang=ru", nullptr},
};

const std::vector<std::shared_ptr<FontFile>>& fallback_chain() {
    static const std::vector<std::shared_ptr<FontFile>> chain = [] {
        std::vector<std::shared_ptr<FontFile>> files;
        std::vector<std::string> seen;
        for (const auto& q : FALLBACKS) {
            std::string path = fc_match(q.pattern, q.family);
            // Two queries can resolve to one file, for example when the system's sans-serif is
            // DejaVu Sans. It is then loaded once.
            if (path.empty() || std::find(seen.begin(), seen.end(), path) != seen.end()) continue;
            seen.push_back(path);
            if (auto f = FontFile::from_path(path)) files.push_back(std::move(f));
        }
        return files;
    }();
    return chain;
}

// `offset` counts bytes from the start of the text, not characters, so runs can be cut from the
// original string.
struct CodePoint {
    char32_t cp;
    uint32_t offset;
};

// Decodes UTF-8 with byte offsets; a broken sequence becomes U+FFFD over one byte.
std::vector<CodePoint> decode(std::string_view s) {
    std::vector<CodePoint> out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        const auto b = uint8_t(s[i]);
        // The lead byte gives the length, and each following byte adds six bits. For D0 96, len is
        // 2, cp starts as 0x10 and becomes 0x400 | 0x16 = U+0416. A stray continuation byte gets
        // length 0.
        int len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
        char32_t cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
        bool ok = len > 0 && i + len <= s.size();
        for (int k = 1; ok && k < len; ++k) {
            const auto c = uint8_t(s[i + k]);
            ok = (c & 0xC0) == 0x80;
            cp = (cp << 6) | (c & 0x3F);
        }
        if (!ok) {
            out.push_back({0xFFFD, uint32_t(i)});
            // Moving on by one byte lets decoding pick up at the next good lead byte: E2 82 41
            // gives two U+FFFD and then 'A'.
            ++i;
            continue;
        }
        out.push_back({cp, uint32_t(i)});
        i += size_t(len);
    }
    return out;
}

}  // namespace

Font::Font(std::shared_ptr<FontFile> file, float spacing, std::vector<Feature> features)
    : _file(std::move(file)), _spacing(spacing), _features(std::move(features)) {}

std::shared_ptr<Font> Font::read_file(const std::string& path) {
    auto file = FontFile::from_path(Paths::resolve(path));
    if (!file) return nullptr;
    return std::make_shared<Font>(std::move(file), 0.0f, std::vector<Feature>{});
}

// A failed load is cached as null too, so a missing file is not read again on later calls.
std::shared_ptr<Font> Font::load(const std::string& path) {
    static std::unordered_map<std::string, std::shared_ptr<Font>> cache;
    const std::string key = Paths::resolve(path);
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
    auto font = read_file(key);
    cache.emplace(key, font);
    return font;
}

// Has no file of its own, so its characters and metrics come from the fallback chain.
std::shared_ptr<Font> Font::default_font() {
    static const auto font = std::make_shared<Font>(nullptr, 0.0f, std::vector<Feature>{});
    return font;
}

int Font::disk_reads() {
    return reads;
}

// The spacing adds to what the font already has: 1 and then 2 gives 3. The new Font starts with
// its own shape cache, as cached widths depend on spacing.
std::shared_ptr<Font> Font::with_spacing(float extra_px) const {
    return std::make_shared<Font>(_file, _spacing + extra_px, _features);
}

std::shared_ptr<Font> Font::with_feature(const std::string& tag, uint32_t value) const {
    auto features = _features;
    // Removing the old entry keeps one value per tag. A value of 0 stays in the list, since it
    // tells HarfBuzz to switch off a feature that is on by default, and has_feature then returns
    // false.
    std::erase_if(features, [&](const Feature& f) { return f.tag == tag; });
    features.push_back({tag, value});
    return std::make_shared<Font>(_file, _spacing, std::move(features));
}

bool Font::has_feature(const std::string& tag) const {
    for (const auto& f : _features)
        if (f.tag == tag && f.value != 0) return true;
    return false;
}

namespace {

// The faces to try, in order: the font's own file, then the chain.
template <class Fn>
void for_each_face(const std::shared_ptr<FontFile>& own, Fn&& fn) {
    // `fn` returns true to stop the search.
    if (own && fn(own.get())) return;
    for (const auto& f : fallback_chain())
        if (fn(f.get())) return;
}

FontFile* face_for(const std::shared_ptr<FontFile>& own, char32_t cp) {
    FontFile* found = nullptr;
    for_each_face(own, [&](FontFile* f) {
        if (!f->covers(cp)) return false;
        found = f;
        return true;
    });
    return found;
}

FontFile* first_face(const std::shared_ptr<FontFile>& own) {
    if (own) return own.get();
    const auto& chain = fallback_chain();
    return chain.empty() ? nullptr : chain.front().get();
}

}  // namespace

// Also true when just a fallback face has the character.
bool Font::covers(char32_t cp) const {
    return face_for(_file, cp) != nullptr;
}

float Font::ascent(int px) const {
    FontFile* f = first_face(_file);
    SizedFace* s = f ? f->at(px) : nullptr;
    // With no usable face, a line still gets a height of px: 20 gives 16 above the baseline and 4
    // below.
    return s ? s->ascent : float(px) * 0.8f;
}

float Font::descent(int px) const {
    FontFile* f = first_face(_file);
    SizedFace* s = f ? f->at(px) : nullptr;
    return s ? s->descent : float(px) * 0.2f;
}

// Returns a copy, which stays valid whatever happens to the cache.
ShapedText Font::shape(std::string_view utf8, int px) const {
    return shaped(utf8, px);
}

float Font::width(std::string_view utf8, int px) const {
    return shaped(utf8, px).width;
}

// The reference lasts until a later miss finds the cache full and clears it, so don't hold it
// across further shaping. The '|' keeps size 1 with "6a" apart from size 16 with "a".
const ShapedText& Font::shaped(std::string_view utf8, int px) const {
    std::string key = std::to_string(px);
    key += '|';
    key += utf8;
    if (auto it = _shaped.find(key); it != _shaped.end()) return it->second;
    if (_shaped.size() >= SHAPE_CACHE_SIZE) _shaped.clear();
    return _shaped.emplace(std::move(key), shape_uncached(utf8, px)).first->second;
}

ShapedText Font::shape_uncached(std::string_view utf8, int px) const {
    ShapedText out;
    out.px = px;
    out.ascent = ascent(px);
    out.descent = descent(px);
    // Empty text still returns with its ascent and descent filled in, so an empty line keeps its
    // height.
    if (utf8.empty() || px <= 0) return out;
    const auto cps = decode(utf8);
    FontFile* primary = first_face(_file);
    if (!primary) return out;

    std::vector<hb_feature_t> features;
    for (const auto& f : _features) {
        hb_feature_t hf{};
        hf.tag = hb_tag_from_string(f.tag.c_str(), int(f.tag.size()));
        hf.value = f.value;
        hf.start = HB_FEATURE_GLOBAL_START;
        hf.end = HB_FEATURE_GLOBAL_END;
        features.push_back(hf);
    }

    hb_buffer_t* buf = hb_buffer_create();
    float pen = 0.0f;
    size_t i = 0;
    while (i < cps.size()) {
        // One run per face: code points the same face covers (uncovered ones go to the primary face,
        // which draws its missing-glyph box).
        FontFile* face = face_for(_file, cps[i].cp);
        if (!face) face = primary;
        size_t j = i + 1;
        while (j < cps.size()) {
            FontFile* next = face_for(_file, cps[j].cp);
            if ((next ? next : primary) != face) break;
            ++j;
        }
        SizedFace* sized = face->at(px);
        const uint32_t start = cps[i].offset;
        const uint32_t end = j < cps.size() ? cps[j].offset : uint32_t(utf8.size());
        i = j;
        // A run whose face cannot be opened at this size adds no glyphs and no width.
        if (!sized) continue;

        hb_buffer_clear_contents(buf);
        // HarfBuzz gets the whole text plus the range to shape, so it sees the letters around the
        // run and its clusters are byte offsets into the full string. If a fallback face takes the
        // last letter of "Hi Ж", start is 3, end is 5 and its cluster is 3.
        hb_buffer_add_utf8(buf, utf8.data(), int(utf8.size()), start, int(end - start));
        hb_buffer_guess_segment_properties(buf);
        hb_shape(sized->hb, buf, features.data(), unsigned(features.size()));
        unsigned count = 0;
        const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &count);
        const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &count);
        for (unsigned g = 0; g < count; ++g) {
            out.glyphs.push_back(
                {face, info[g].codepoint, pen + float(pos[g].x_offset) / 64.0f, info[g].cluster});
            // Advances are in 1/64 pixel, so 640 moves the pen by 10. Spacing follows each glyph,
            // the last one too, and a ligature counts as one glyph.
            pen += float(pos[g].x_advance) / 64.0f + _spacing;
        }
    }
    hb_buffer_destroy(buf);
    out.width = pen;
    return out;
}

// Splits x into a whole pixel and a step from 0 to SUBPIXEL_STEPS - 1. With 4 steps, 10.3 gives 10
// and step 1, 10.9 rounds up to 11 and step 0, and -0.25 gives -1 and step 3, because floor keeps
// the step from going negative.
Font::PenPosition Font::split_pen(float x) {
    const float quarters = std::round(x * float(SUBPIXEL_STEPS));
    const float whole = std::floor(quarters / float(SUBPIXEL_STEPS));
    return {whole, int(quarters - whole * float(SUBPIXEL_STEPS))};
}

// Returns the atlas holding the glyph, rendering it on first use. On each early failure the result
// is null and so is *out.
GlyphAtlas* Font::rasterise(const ShapedGlyph& g, int px, const AtlasGlyph** out, int step) {
    *out = nullptr;
    if (!g.file) return nullptr;
    SizedFace* sized = g.file->at(px);
    if (!sized) return nullptr;
    step = std::clamp(step, 0, SUBPIXEL_STEPS - 1);
    // Each shifted copy of a glyph has its own atlas entry: with 4 steps, glyph 5 at step 2 has
    // key 22.
    const uint32_t key = g.glyph_id * uint32_t(SUBPIXEL_STEPS) + uint32_t(step);
    if ((*out = sized->atlas.find(key))) return &sized->atlas;
    if (FT_Load_Glyph(sized->face, g.glyph_id, LOAD_FLAGS) != 0) return nullptr;
    const FT_GlyphSlot slot = sized->face->glyph;
    // The shift has to come before rendering and is in 1/64 pixel: step 1 of 4 moves the outline
    // by 16, a quarter pixel. Glyphs stored as bitmaps have no outline to move.
    if (step > 0 && slot->format == FT_GLYPH_FORMAT_OUTLINE)
        FT_Outline_Translate(&slot->outline, FT_Pos(step * 64 / SUBPIXEL_STEPS), 0);
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_LIGHT) != 0) return nullptr;
    // This bitmap lives in the face's glyph slot, and the next FT_Load_Glyph on the face
    // overwrites it.
    const FT_Bitmap& bm = slot->bitmap;
    *out = sized->atlas.insert(key, bm.buffer, int(bm.width), int(bm.rows), bm.pitch, slot->bitmap_left,
                               slot->bitmap_top);
    return &sized->atlas;
}

}  // namespace kestro
