/*
 * Flattens the node tree into per-type lists for one frame, depth first with parents before
 * children, multiplying transforms down the path so that each 3D entry carries its world matrix.
 * The scene keeps pointers into the tree, so the nodes must outlive its use.
 */
#include "engine/render/scene_collector.h"

#include "engine/render/screen_effect.h"
#include "engine/scene/omni_light_3d.h"
#include "engine/scene/world_environment.h"

namespace kestro {

namespace {

void walk(const Node* node, const Mat4& parent, FrameScene& out) {
    Mat4 world = parent;
    if (auto* n3 = dynamic_cast<const Node3D*>(node)) {
        // Returning here skips the whole subtree, including lights, environments and screen
        // effects below a hidden node.
        if (!n3->is_visible()) return;
        world = parent * n3->transform().to_mat4();
        if (auto* mi = dynamic_cast<const MeshInstance3D*>(n3)) {
            if (mi->mesh()) out.meshes.push_back({mi, world});
        } else if (auto* mm = dynamic_cast<const MultiMeshInstance3D*>(n3)) {
            if (mm->mesh() && mm->instance_count() > 0) out.multimeshes.push_back({mm, world});
        } else if (auto* omni = dynamic_cast<const OmniLight3D*>(n3)) {
            PointLight l;
            l.position = Vec3(world[3]);
            // The range is taken as it stands: scale in the world matrix moves the light but does
            // not widen its reach.
            l.range = omni->range;
            l.color = Vec3(omni->color.r, omni->color.g, omni->color.b);
            l.energy = omni->energy;
            l.attenuation = omni->attenuation;
            out.lights.push_back(l);
        } else if (auto* sun = dynamic_cast<const DirectionalLight3D*>(n3)) {
            // The first sun met in tree order wins; later ones are ignored.
            if (!out.sun) {
                out.sun = sun;
                // Light travels along the node's local -Z, so an unrotated sun gives (0, 0, -1);
                // normalizing removes inherited scale.
                out.sun_dir = safe_normalize(-Vec3(world[2]));
            }
        } else if (auto* p = dynamic_cast<const Particles3D*>(n3)) {
            out.particles.push_back({p, world});
        } else if (auto* sp = dynamic_cast<const Sprite3D*>(n3)) {
            if (sp->texture) out.sprites.push_back({sp, world});
        } else if (auto* lb = dynamic_cast<const Label3D*>(n3)) {
            if (!lb->text.empty()) out.labels.push_back({lb, world});
        }
    } else if (auto* env = dynamic_cast<const WorldEnvironment*>(node)) {
        if (!out.environment) out.environment = &env->environment();
    } else if (auto* fx = dynamic_cast<const ScreenEffect*>(node)) {
        if (fx->visible) out.effects.push_back(fx);
    }
    // Below a node that is not a Node3D, children continue from the nearest 3D ancestor's matrix.
    for (const auto& c : node->children()) walk(c.get(), world, out);
}

}  // namespace

void SceneCollector::collect(Node* root, FrameScene& out) {
    // Clears the last frame's entries first, so a null root yields an empty scene.
    out = FrameScene{};
    if (!root) return;
    walk(root, Mat4(1.0f), out);
    out.camera = Camera3D::find_current(root);
    if (out.camera) out.camera_world = out.camera->global_transform().to_mat4();
}

}  // namespace kestro
