#pragma once

#include <vector>

#include "engine/core/node.h"
#include "engine/render/light_clusters.h"
#include "engine/scene/camera_3d.h"
#include "engine/scene/directional_light_3d.h"
#include "engine/scene/environment.h"
#include "engine/scene/label_3d.h"
#include "engine/scene/mesh_instance_3d.h"
#include "engine/scene/multi_mesh_instance_3d.h"
#include "engine/scene/particles_3d.h"
#include "engine/scene/sprite_3d.h"

namespace kestro {

class ScreenEffect;

// A drawable node with its world matrix, as found in one walk of the tree.
template <class T>
struct Placed {
    const T* node = nullptr;
    Mat4 world{1.0f};
};

// Everything one frame draws, gathered in a single walk: hidden subtrees are skipped, world
// transforms are composed on the way down (no walk up per node). None of it needs GL.
struct FrameScene {
    const Camera3D* camera = nullptr;
    Mat4 camera_world{1.0f};
    const Environment* environment = nullptr;
    const DirectionalLight3D* sun = nullptr;
    Vec3 sun_dir{0.0f, -1.0f, 0.0f};  // the way the light travels
    std::vector<PointLight> lights;
    std::vector<Placed<MeshInstance3D>> meshes;
    std::vector<Placed<MultiMeshInstance3D>> multimeshes;
    std::vector<Placed<Particles3D>> particles;
    std::vector<Placed<Sprite3D>> sprites;
    std::vector<Placed<Label3D>> labels;
    std::vector<const ScreenEffect*> effects;  // visible ones, in tree order
};

class SceneCollector {
public:
    // The current camera is the one Camera3D::find_current picks; the environment is the first
    // WorldEnvironment; the sun is the first visible directional light.
    static void collect(Node* root, FrameScene& out);
};

}  // namespace kestro
