#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/math/math_types.h"
#include "engine/math/rect2.h"
#include "engine/render/font.h"

namespace kestro {

// The 2D draw list the UI records every frame and the renderer draws over the 3D view.
//
// Format (everything the GL side needs to know):
// - Coordinates are window pixels, y down, origin at the top-left corner. The recorder already applied
//   the UI scale (`scale()`), so nothing is scaled again when drawing.
// - `layers()` are sorted by `order` (ascending); draw layer by layer, and inside a layer the commands in
//   list order with ordinary "over" alpha blending (colours are straight, not premultiplied).
// - Every command carries a clip rectangle (`clip`, window pixels) when `clipped`: a scissor test.
// - Commands:
//   * CanvasRect: a solid axis-aligned rectangle in `color`.
//   * CanvasBox: a rounded box (one signed-distance shader): `shape.fill` inside the rounded rectangle
//     `rect` with corner radius min(radius, half the shorter side); per-side borders of the given widths
//     drawn inside the edge in `shape.border` (a side of width 0 has none; corners blend the two
//     neighbouring widths); one-pixel anti-aliased edges. When `shape.shadow_size` > 0 a shadow is drawn
//     first: the same rounded rectangle moved by `shadow_offset`, in `shadow`, its alpha fading
//     smoothly to 0 over `shadow_size` pixels outside the edge (a glow when the colour is bright).
//   * CanvasImage: `image` (straight RGBA8, row-major, top row first) stretched over `rect`, sampled
//     bilinearly at `uv` (normalised, top-left origin), multiplied by `modulate`. An image's pixels
//     change only when its `version` changes: key the GL texture by pointer, re-upload on a new version.
//   * CanvasPolyline: a line strip through `points` of `width` pixels in `color`, closed when `closed`;
//     edges anti-aliased over about one pixel, joints mitred or rounded.
//   * CanvasTriangles: a filled triangle list (three points per triangle) in `color`, or per vertex in
//     `colors` when that is not empty (same length as `points`).
//   * CanvasText: glyph quads. Each quad's coverage is the R8 texel rectangle `src` (texel units, top-left
//     origin) of `atlas`; normalise by the atlas's current width() and height() when drawing, and
//     re-upload the atlas when its version() changed. Colour = `color` with alpha times coverage. When
//     `outline_px` > 0, first draw every quad in `outline_color` offset by `outline_px` in eight
//     directions (or dilate the coverage in the shader by that many pixels).
struct BoxShape {
    Color fill{0.0f, 0.0f, 0.0f, 0.0f};
    Color border{0.0f, 0.0f, 0.0f, 0.0f};
    float border_left = 0.0f, border_top = 0.0f, border_right = 0.0f, border_bottom = 0.0f;
    float radius = 0.0f;  // 999 makes a pill
    Color shadow{0.0f, 0.0f, 0.0f, 0.0f};
    float shadow_size = 0.0f;
    Vec2 shadow_offset{0.0f};

    void set_border_all(float w) { border_left = border_top = border_right = border_bottom = w; }
    bool has_border() const {
        return border.a > 0.0f && (border_left + border_top + border_right + border_bottom) > 0.0f;
    }
    bool operator==(const BoxShape&) const = default;
};

// A small RGBA picture owned by the CPU (icons, menu art); the renderer uploads it on demand.
struct CanvasPicture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;  // width * height * 4
    uint64_t version = 1;
};

struct GlyphQuad {
    const GlyphAtlas* atlas = nullptr;  // not owned: atlases live for the run
    Rect2 dst;                          // window pixels
    Rect2 src;                          // atlas texels
    bool operator==(const GlyphQuad&) const = default;
};

struct CanvasRect {
    Rect2 rect;
    Color color;
    bool operator==(const CanvasRect&) const = default;
};
struct CanvasBox {
    Rect2 rect;
    BoxShape shape;
    bool operator==(const CanvasBox&) const = default;
};
struct CanvasImage {
    Rect2 rect;
    std::shared_ptr<const CanvasPicture> image;
    Rect2 uv{0.0f, 0.0f, 1.0f, 1.0f};
    Color modulate;
    // The picture's version when it was drawn: the same picture with new pixels draws anew.
    uint64_t version = 0;
    bool operator==(const CanvasImage&) const = default;
};
struct CanvasPolyline {
    std::vector<Vec2> points;
    Color color;
    float width = 1.0f;
    bool closed = false;
    bool operator==(const CanvasPolyline&) const = default;
};
struct CanvasTriangles {
    std::vector<Vec2> points;
    Color color;
    std::vector<Color> colors;
    bool operator==(const CanvasTriangles&) const = default;
};
struct CanvasText {
    std::vector<GlyphQuad> glyphs;
    Color color;
    Color outline_color{0.0f, 0.0f, 0.0f, 0.0f};
    float outline_px = 0.0f;
    bool operator==(const CanvasText&) const = default;
};

struct CanvasCommand {
    using Item =
        std::variant<CanvasRect, CanvasBox, CanvasImage, CanvasPolyline, CanvasTriangles, CanvasText>;
    Item item;
    Rect2 clip;
    bool clipped = false;
    bool operator==(const CanvasCommand&) const = default;
};

struct CanvasLayer {
    int order = 0;
    std::vector<CanvasCommand> commands;
    bool operator==(const CanvasLayer&) const = default;
};

// Records the draw list. Callers draw in UI units (the 1280x720 reference canvas); `scale` turns them
// into window pixels, and text is shaped at the scaled pixel size so it stays crisp.
class Canvas {
public:
    void clear();
    void set_scale(float scale) { _scale = scale; }
    float scale() const { return _scale; }
    // Where the UI unit (0, 0) of the next commands lies, in UI units (controls draw in local coordinates).
    void set_origin(Vec2 origin) { _origin = origin; }
    Vec2 origin() const { return _origin; }

    // Selects (creating on first use) the layer the next commands go to.
    void begin_layer(int order);
    const std::vector<CanvasLayer>& layers() const { return _layers; }
    // Both record the same drawing, so the one shown already stands for this one.
    bool draws_the_same_as(const Canvas& other) const { return _layers == other._layers; }
    size_t command_count() const;

    // Clip and alpha stacks: a pushed clip (local to the origin) intersects the current one, a pushed
    // alpha multiplies it.
    void push_clip(const Rect2& rect);
    void pop_clip();
    void push_alpha(float alpha);
    void pop_alpha();
    float alpha() const { return _alpha.empty() ? 1.0f : _alpha.back(); }
    // The current clip in UI units from the canvas corner, or nothing.
    const Rect2* clip() const { return _clip.empty() ? nullptr : &_clip.back(); }

    void draw_rect(const Rect2& rect, const Color& color);
    void draw_box(const Rect2& rect, const BoxShape& shape);
    void draw_image(const Rect2& rect, std::shared_ptr<const CanvasPicture> image, const Color& modulate = {},
                    const Rect2& uv = {0.0f, 0.0f, 1.0f, 1.0f});
    void draw_line(Vec2 a, Vec2 b, const Color& color, float width = 1.0f);
    void draw_polyline(const std::vector<Vec2>& points, const Color& color, float width = 1.0f,
                       bool closed = false);
    // An arc of the circle around `center`, angles in radians from +x towards +y (clockwise on screen).
    void draw_arc(Vec2 center, float radius, float from, float to, int segments, const Color& color,
                  float width = 1.0f);
    // A filled simple polygon (convex or not), triangulated here.
    void draw_polygon(const std::vector<Vec2>& points, const Color& color);
    void draw_circle(Vec2 center, float radius, const Color& color);
    // Triangles (three points each) with a colour per vertex, blended across each face (gradients).
    void draw_shaded_triangles(const std::vector<Vec2>& points, const std::vector<Color>& colors);
    // A line of text with its baseline starting at `origin`; `px` in UI units.
    void draw_text(const Font& font, int px, Vec2 origin, std::string_view text, const Color& color,
                   const Color& outline_color = {0.0f, 0.0f, 0.0f, 0.0f}, float outline_px = 0.0f);
    // The pixel size text of `px` UI units is shaped at.
    int device_px(int px) const;

    // Triangulates a simple polygon by ear clipping: three points per triangle, empty when degenerate.
    static std::vector<Vec2> triangulate(const std::vector<Vec2>& polygon);

private:
    void push(CanvasCommand::Item item);
    Color faded(Color c) const;
    Vec2 to_px(Vec2 p) const { return (p + _origin) * _scale; }
    Rect2 to_px(const Rect2& r) const { return {to_px(r.pos), r.size * _scale}; }

    float _scale = 1.0f;
    Vec2 _origin{0.0f};
    std::vector<CanvasLayer> _layers;
    size_t _current = 0;
    std::vector<Rect2> _clip;  // UI units
    std::vector<float> _alpha;
};

}  // namespace kestro
