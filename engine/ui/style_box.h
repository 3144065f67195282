#pragma once

#include "engine/math/rect2.h"
#include "engine/render/canvas.h"

namespace kestro {

// A flat anti-aliased box (fill, per-side borders, corner radius, shadow or glow) with the content
// margins a container keeps inside it.
class StyleBox {
public:
    StyleBox() = default;
    // A filled box with margins of mx on the left and right and my on the top and bottom.
    static StyleBox flat(const Color& fill, float radius, float mx, float my);
    // A box without fill whose border is a ring (focus rings).
    static StyleBox ring(const Color& color, float width, float radius);

    StyleBox& border(const Color& color, float width = 1.0f);
    StyleBox& border_sides(const Color& color, float left, float top, float right, float bottom);
    StyleBox& shadow(const Color& color, float size);
    StyleBox& margins(float left, float top, float right, float bottom);
    // Drawn `px` beyond the rect it is given on every side (a ring that stands off its control).
    StyleBox& expand(float px);

    const BoxShape& shape() const { return _shape; }
    float margin_left() const { return _ml; }
    float margin_top() const { return _mt; }
    float margin_right() const { return _mr; }
    float margin_bottom() const { return _mb; }
    Vec2 margin_size() const { return {_ml + _mr, _mt + _mb}; }
    Rect2 content_rect(const Rect2& r) const { return r.grown(-_ml, -_mt, -_mr, -_mb); }

    float expansion() const { return _expand; }
    void draw(Canvas& canvas, const Rect2& rect) const {
        canvas.draw_box(rect.grown(_expand, _expand, _expand, _expand), _shape);
    }

private:
    BoxShape _shape;
    float _ml = 0.0f, _mt = 0.0f, _mr = 0.0f, _mb = 0.0f;
    float _expand = 0.0f;
};

}  // namespace kestro
