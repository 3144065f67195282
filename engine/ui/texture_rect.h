#pragma once

#include "engine/ui/control.h"

namespace kestro {

// Shows a picture. Stretch: fill the rect, keep the aspect and fit inside (centred), or keep the
// aspect and cover the rect (cropped). Its minimum size is the picture's unless `expand` is set.
class TextureRect : public Control {
public:
    enum class Stretch { Scale, KeepAspectCentered, KeepAspectCovered };

    explicit TextureRect(std::string name = "TextureRect");
    void set_picture(std::shared_ptr<const CanvasPicture> p) { _picture = std::move(p); }
    const std::shared_ptr<const CanvasPicture>& picture() const { return _picture; }
    void set_stretch(Stretch s) { _stretch = s; }
    void set_expand(bool e) { _expand = e; }
    void set_modulate(const Color& c) { _modulate = c; }

    void draw(Canvas& canvas) override;

protected:
    Vec2 content_minimum_size() const override;

private:
    std::shared_ptr<const CanvasPicture> _picture;
    Stretch _stretch = Stretch::Scale;
    bool _expand = false;
    Color _modulate;
};

}  // namespace kestro
