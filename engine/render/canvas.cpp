/*
 * Records drawing calls as commands in window pixels, grouped in layers kept sorted by order. A
 * draw call drops what cannot show, scales its geometry, fades its colours by the current alpha
 * and ends in push, which attaches the current clip and appends to the current layer. Clips and
 * alphas are stacks, so a push holds for the draws up to its matching pop. Filled polygons and
 * circles are cut into triangles on the way.
 */
#include "engine/render/canvas.h"

#include <algorithm>
#include <cmath>

namespace kestro {

void Canvas::clear() {
    for (auto& layer : _layers) layer.commands.clear();
    _current = 0;
    _origin = Vec2(0.0f);
    _clip.clear();
    _alpha.clear();
    // Index 0 is the lowest order, not order 0: with layers -1 and 0 this moves the current index
    // to 1. Emptied layers stay in the list for reuse.
    begin_layer(0);
}

void Canvas::begin_layer(int order) {
    auto it = std::lower_bound(_layers.begin(), _layers.end(), order,
                               [](const CanvasLayer& l, int o) { return l.order < o; });
    // Inserting at the lower bound keeps the orders sorted and unique: asking for 5 among 0 and 10
    // puts it at index 1 and shifts 10 to index 2.
    if (it == _layers.end() || it->order != order) it = _layers.insert(it, CanvasLayer{order, {}});
    _current = size_t(it - _layers.begin());
}

size_t Canvas::command_count() const {
    size_t n = 0;
    for (const auto& l : _layers) n += l.commands.size();
    return n;
}

// The origin is added now, so moving it later leaves this clip in place. Intersecting with the
// clip below means a nested clip can only narrow the area.
void Canvas::push_clip(const Rect2& rect) {
    const Rect2 r(rect.pos + _origin, rect.size);
    _clip.push_back(_clip.empty() ? r : _clip.back().intersection(r));
}

void Canvas::pop_clip() {
    if (!_clip.empty()) _clip.pop_back();
}

// Each entry is already multiplied by the alpha in force: 0.5 inside 0.5 stores 0.25, and popping
// it brings back 0.5.
void Canvas::push_alpha(float a) {
    _alpha.push_back(alpha() * a);
}

void Canvas::pop_alpha() {
    if (!_alpha.empty()) _alpha.pop_back();
}

Color Canvas::faded(Color c) const {
    return c.with_alpha(c.a * alpha());
}

void Canvas::push(CanvasCommand::Item item) {
    // Drawing before the first clear finds no layer, and the current index would point at nothing.
    if (_layers.empty()) begin_layer(0);
    CanvasCommand cmd{std::move(item), {}, false};
    if (!_clip.empty()) {
        // Clips are stacked unscaled and turned into pixels here, as a copy, so later pops do not
        // touch recorded commands.
        cmd.clip = {_clip.back().pos * _scale, _clip.back().size * _scale};
        cmd.clipped = true;
    }
    _layers[_current].commands.push_back(std::move(cmd));
}

namespace {
// Plain rects are not anti-aliased: their edges go to whole window pixels, and a side thinner than one
// pixel keeps one, so a scaled-down 1 px rule never falls between pixel centres and vanishes.
Rect2 snapped_to_pixels(const Rect2& r) {
    const Vec2 from = glm::round(r.pos);
    // A side from 10.6 to 11.1 rounds to 11 at both ends, so the far edge is pushed to 12.
    const Vec2 to = glm::max(glm::round(r.end()), from + Vec2(1.0f));
    return {from, to - from};
}
}  // namespace

void Canvas::draw_rect(const Rect2& rect, const Color& color) {
    if (color.a * alpha() <= 0.0f || rect.empty()) return;
    push(CanvasRect{snapped_to_pixels(to_px(rect)), faded(color)});
}

void Canvas::draw_box(const Rect2& rect, const BoxShape& shape) {
    BoxShape s = shape;
    s.fill = faded(s.fill);
    s.border = faded(s.border);
    s.shadow = faded(s.shadow);
    // Tested on the faded colours, so a box under zero alpha records nothing.
    const bool visible = s.fill.a > 0.0f || s.has_border() || (s.shadow.a > 0.0f && s.shadow_size > 0.0f);
    if (!visible || rect.empty()) return;
    s.border_left *= _scale;
    s.border_top *= _scale;
    s.border_right *= _scale;
    s.border_bottom *= _scale;
    // Limited to half the shorter side before scaling, as both are still in canvas units: radius
    // 30 on a 100 x 20 box becomes 10, then 20 px at scale 2.
    s.radius = std::min(s.radius, 0.5f * std::min(rect.size.x, rect.size.y)) * _scale;
    s.shadow_size *= _scale;
    s.shadow_offset *= _scale;
    push(CanvasBox{to_px(rect), s});
}

void Canvas::draw_image(const Rect2& rect, std::shared_ptr<const CanvasPicture> image, const Color& modulate,
                        const Rect2& uv) {
    if (!image || image->width <= 0 || image->height <= 0 || rect.empty()) return;
    // Read before the command is built, because braces evaluate in order and the pointer has been
    // moved from by then.
    const uint64_t version = image->version;
    push(CanvasImage{to_px(rect), std::move(image), uv, faded(modulate), version});
}

void Canvas::draw_line(Vec2 a, Vec2 b, const Color& color, float width) {
    draw_polyline({a, b}, color, width);
}

void Canvas::draw_polyline(const std::vector<Vec2>& points, const Color& color, float width, bool closed) {
    if (points.size() < 2 || color.a * alpha() <= 0.0f) return;
    CanvasPolyline line{{}, faded(color), width * _scale, closed};
    line.points.reserve(points.size());
    for (Vec2 p : points) line.points.push_back(to_px(p));
    push(std::move(line));
}

void Canvas::draw_arc(Vec2 center, float radius, float from, float to, int segments, const Color& color,
                      float width) {
    // At least one segment, which also keeps the division below from being by zero. Both ends get
    // a point, so 2 segments make 3 points.
    segments = std::max(segments, 1);
    std::vector<Vec2> points;
    points.reserve(size_t(segments) + 1);
    for (int i = 0; i <= segments; ++i) {
        const float a = from + (to - from) * float(i) / float(segments);
        points.push_back(center + radius * Vec2(std::cos(a), std::sin(a)));
    }
    draw_polyline(points, color, width);
}

void Canvas::draw_polygon(const std::vector<Vec2>& points, const Color& color) {
    if (color.a * alpha() <= 0.0f) return;
    // Cut before scaling, so the triangulation's area threshold applies to canvas units.
    auto tris = triangulate(points);
    if (tris.empty()) return;
    for (Vec2& p : tris) p = to_px(p);
    push(CanvasTriangles{std::move(tris), faded(color), {}});
}

void Canvas::draw_shaded_triangles(const std::vector<Vec2>& points, const std::vector<Color>& colors) {
    // A list that is not whole triangles with one colour per point is dropped entirely.
    if (points.size() < 3 || points.size() % 3 != 0 || colors.size() != points.size()) return;
    CanvasTriangles tris{{}, faded(Color(1.0f, 1.0f, 1.0f)), {}};
    tris.points.reserve(points.size());
    tris.colors.reserve(colors.size());
    for (const Vec2& p : points) tris.points.push_back(to_px(p));
    for (const Color& c : colors) tris.colors.push_back(faded(c));
    push(std::move(tris));
}

void Canvas::draw_circle(Vec2 center, float radius, const Color& color) {
    // About one segment per pixel of radius: 5 px gets 12, 40 px gets 40, 100 px gets 64.
    const int segments = std::clamp(int(radius * _scale), 12, 64);
    std::vector<Vec2> ring;
    ring.reserve(size_t(segments));
    for (int i = 0; i < segments; ++i) {
        const float a = TAU * float(i) / float(segments);
        ring.push_back(center + radius * Vec2(std::cos(a), std::sin(a)));
    }
    draw_polygon(ring, color);
}

int Canvas::device_px(int px) const {
    return std::max(1, int(std::lround(float(px) * _scale)));
}

void Canvas::draw_text(const Font& font, int px, Vec2 origin, std::string_view text, const Color& color,
                       const Color& outline_color, float outline_px) {
    if (text.empty() || color.a * alpha() <= 0.0f) return;
    const int dpx = device_px(px);
    const ShapedText shaped = font.shape(text, dpx);
    // The window size is whole pixels and extra spacing does not scale: spread the pens so the line
    // takes the width layout measured for it.
    const float measured = font.width(text, px) * _scale;
    // Stretches only the spacing between glyphs; their bitmaps keep their size. A measured 125
    // over a shaped 122 moves each pen about 2.5% further out.
    const float fit = shaped.width > 0.0f && measured > 0.0f ? measured / shaped.width : 1.0f;
    // Bitmaps sit on whole pixels, so the atlas' texels stay crisp; the pen's fraction is in the bitmap.
    const Vec2 base = glm::round(to_px(origin));
    CanvasText run{{}, faded(color), faded(outline_color), outline_px * _scale};
    run.glyphs.reserve(shaped.glyphs.size());
    for (const auto& g : shaped.glyphs) {
        const Font::PenPosition pen = Font::split_pen(base.x + g.x * fit);
        const AtlasGlyph* entry = nullptr;
        const GlyphAtlas* atlas = Font::rasterise(g, dpx, &entry, pen.step);
        // A glyph without a bitmap adds no quad, yet the following ones keep their places since
        // each carries its own x.
        if (!atlas || !entry || entry->w == 0) continue;
        const Vec2 at(pen.whole + float(entry->left), base.y - float(entry->top));
        run.glyphs.push_back({atlas,
                              {at, Vec2(float(entry->w), float(entry->h))},
                              {float(entry->x), float(entry->y), float(entry->w), float(entry->h)}});
    }
    if (!run.glyphs.empty()) push(std::move(run));
}

namespace {

// Twice the signed area of the triangle: positive for a corner turning the way the ring below is
// wound, zero for points in line.
float cross(Vec2 o, Vec2 a, Vec2 b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// Needs a, b, c in positive winding. Points on an edge count as inside, so they block an ear.
bool inside_triangle(Vec2 p, Vec2 a, Vec2 b, Vec2 c) {
    return cross(a, b, p) >= 0.0f && cross(b, c, p) >= 0.0f && cross(c, a, p) >= 0.0f;
}

}  // namespace

// Cuts off ears one by one: a convex corner whose triangle holds no other point of the ring. A
// simple polygon of n points gives up to n - 2 triangles, three points each.
std::vector<Vec2> Canvas::triangulate(const std::vector<Vec2>& polygon) {
    std::vector<Vec2> out;
    if (polygon.size() < 3) return out;
    float area = 0.0f;
    for (size_t i = 0; i < polygon.size(); ++i) {
        const Vec2 a = polygon[i], b = polygon[(i + 1) % polygon.size()];
        area += a.x * b.y - b.x * a.y;
    }
    if (std::abs(area) < 1e-6f) return out;
    // Work on a counter-clockwise index ring (in y-down coordinates: positive signed area).
    std::vector<size_t> ring(polygon.size());
    // A negative area means the points run the other way, so they are read backwards: 3, 2, 1, 0
    // for four.
    for (size_t i = 0; i < ring.size(); ++i) ring[i] = area > 0.0f ? i : ring.size() - 1 - i;
    // Bounds the search when no corner left is an ear, as can happen with crossing outlines; the
    // triangles cut so far are then returned.
    size_t guard = ring.size() * ring.size();
    size_t i = 0;
    while (ring.size() > 3 && guard-- > 0) {
        const size_t n = ring.size();
        const Vec2 a = polygon[ring[(i + n - 1) % n]], b = polygon[ring[i % n]],
                   c = polygon[ring[(i + 1) % n]];
        bool ear = cross(a, b, c) > 0.0f;
        for (size_t k = 0; ear && k < n; ++k) {
            const size_t idx = ring[k];
            if (idx == ring[(i + n - 1) % n] || idx == ring[i % n] || idx == ring[(i + 1) % n]) continue;
            if (inside_triangle(polygon[idx], a, b, c)) ear = false;
        }
        if (ear) {
            out.insert(out.end(), {a, b, c});
            ring.erase(ring.begin() + ptrdiff_t(i % n));
            // The next corner has slid into the erased place, so the index stays, wrapping to 0
            // after the last one.
            i = i % ring.size();
        } else {
            i = (i + 1) % n;
        }
    }
    if (ring.size() == 3) out.insert(out.end(), {polygon[ring[0]], polygon[ring[1]], polygon[ring[2]]});
    return out;
}

}  // namespace kestro
