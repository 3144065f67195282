#pragma once

#include "engine/scene/node_3d.h"

namespace kestro {

// A view looking down its own -z. At most one camera of a tree is current: making one current
// clears the flag on every other camera under the same topmost ancestor.
class Camera3D : public Node3D {
public:
    explicit Camera3D(std::string name = "Camera3D");

    float fov_deg = 75.0f;  // vertical field of view
    float near = 0.05f;
    float far = 4000.0f;

    bool is_current() const { return _current; }
    void set_current(bool on);
    void make_current() { set_current(true); }

    Mat4 projection(float aspect) const;
    // World to camera space.
    Mat4 view() const;

    // The current camera under `root` (root included); the last made current wins if several are.
    static Camera3D* find_current(Node* root);

protected:
    std::unique_ptr<Node3D> clone_self() const override;

private:
    bool _current = false;
    uint64_t _current_stamp = 0;  // when it was made current
};

}  // namespace kestro
