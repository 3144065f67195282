/*
 * Shows one picture in the control's rectangle: stretched to fill it, fitted whole in the middle,
 * or cropped through the uv rectangle so that it covers everything.
 */
#include "engine/ui/texture_rect.h"

#include <algorithm>

namespace kestro {

TextureRect::TextureRect(std::string name) : Control(std::move(name)) {
    set_mouse_filter(MouseFilter::Pass);
}

Vec2 TextureRect::content_minimum_size() const {
    if (_expand || !_picture) return {0.0f, 0.0f};
    return {float(_picture->width), float(_picture->height)};
}

void TextureRect::draw(Canvas& canvas) {
    if (!_picture || _picture->width <= 0 || _picture->height <= 0) return;
    const Vec2 pic(float(_picture->width), float(_picture->height));
    Rect2 dst({0, 0}, size());
    Rect2 uv(0, 0, 1, 1);
    if (_stretch == Stretch::KeepAspectCentered) {
        const float s = std::min(size().x / pic.x, size().y / pic.y);
        dst.size = pic * s;
        dst.pos = (size() - dst.size) * 0.5f;
    } else if (_stretch == Stretch::KeepAspectCovered) {
        // The larger ratio leaves no gap: for a 200x100 control and a 100x100 picture s is 2,
        // shown is (1, 0.5), and uv takes the middle half of the height.
        const float s = std::max(size().x / pic.x, size().y / pic.y);
        const Vec2 shown = size() / (pic * s);  // fraction of the picture that fits
        uv = {(Vec2(1.0f) - shown) * 0.5f, shown};
    }
    canvas.draw_image(dst, _picture, _modulate, uv);
}

}  // namespace kestro
