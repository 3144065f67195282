/*
 * Copies a label for duplicate(): the shared node fields go through copy_base_to, and the label's
 * own are listed by hand, so a new field needs a line here.
 */
#include "engine/scene/label_3d.h"

namespace kestro {

std::unique_ptr<Node3D> Label3D::clone_self() const {
    auto n = std::make_unique<Label3D>();
    copy_base_to(*n);
    n->text = text;
    n->font_size = font_size;
    n->pixel_size = pixel_size;
    n->color = color;
    n->outline_size = outline_size;
    n->outline_color = outline_color;
    n->billboard = billboard;
    n->double_sided = double_sided;
    n->no_depth_test = no_depth_test;
    n->fixed_size = fixed_size;
    return n;
}

}  // namespace kestro
