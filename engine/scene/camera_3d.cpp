/*
 * Picks the camera a tree is seen through and builds its matrices. set_current and find_current
 * share one recursive walk, and a global counter orders the cameras by when they were made
 * current.
 */
#include "engine/scene/camera_3d.h"

#include <glm/gtc/matrix_transform.hpp>

namespace kestro {

namespace {
// Starts at 1, so a stamp of 0 means never made current.
uint64_t next_stamp() {
    static uint64_t stamp = 0;
    return ++stamp;
}

void visit_cameras(Node* node, const auto& fn) {
    if (auto* cam = dynamic_cast<Camera3D*>(node)) fn(*cam);
    for (const auto& c : node->children()) visit_cameras(c.get(), fn);
}
}  // namespace

Camera3D::Camera3D(std::string name) : Node3D(std::move(name)) {}

void Camera3D::set_current(bool on) {
    if (on) {
        // The walk starts at the topmost ancestor so that cameras in sibling branches lose the
        // flag too.
        Node* top = this;
        while (top->parent()) top = top->parent();
        visit_cameras(top, [this](Camera3D& cam) {
            if (&cam != this) cam._current = false;
        });
        _current_stamp = next_stamp();
    }
    _current = on;
}

Mat4 Camera3D::projection(float aspect) const {
    return glm::perspective(deg_to_rad(fov_deg), aspect > 0 ? aspect : 1.0f, near, far);
}

Mat4 Camera3D::view() const {
    return global_transform().inverse().to_mat4();
}

Camera3D* Camera3D::find_current(Node* root) {
    Camera3D* best = nullptr;
    if (!root) return best;
    visit_cameras(root, [&best](Camera3D& cam) {
        // Several can be current when separately built trees are joined; stamps 3 and 7 give the
        // camera with 7.
        if (cam._current && (!best || cam._current_stamp > best->_current_stamp)) best = &cam;
    });
    return best;
}

std::unique_ptr<Node3D> Camera3D::clone_self() const {
    // A copy is never current: two current cameras would fight.
    auto n = std::make_unique<Camera3D>();
    copy_base_to(*n);
    n->fov_deg = fov_deg;
    n->near = near;
    n->far = far;
    return n;
}

}  // namespace kestro
