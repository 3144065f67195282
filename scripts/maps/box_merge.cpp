#include <map>
#include <utility>

#include "engine/scene/mesh_instance_3d.h"
#include "engine/scene/multi_mesh_instance_3d.h"
#include "engine/scene/primitive_mesh.h"
#include "scripts/maps/maps.h"

namespace kestro {

namespace {

// A plain box node that may join its material's instanced mesh: nothing hangs below it, nothing marks
// it, and it draws with one whole-node material.
bool mergeable(const MeshInstance3D& mi) {
    return mi.is_visible() && mi.child_count() == 0 && mi.tags().empty() && mi.mesh() &&
           mi.mesh()->kind() == MeshKind::Box && mi.mesh()->surface_count() == 1 && mi.material_override() &&
           !mi.surface_override_material(0);
}

struct BoxGroups {
    struct Group {
        std::shared_ptr<Material> material;
        bool shadow;
        std::vector<Transform3D> xforms;
    };
    std::vector<Group> groups;  // in the order first met
    std::map<std::pair<const Material*, bool>, size_t> index;
    std::vector<MeshInstance3D*> merged;  // the nodes whose boxes went into a group, in tree order

    void collect(Node3D* node, const Transform3D& xform) {
        for (const auto& child : node->children()) {
            auto* n3 = dynamic_cast<Node3D*>(child.get());
            if (!n3 || !n3->is_visible() || !n3->tags().empty()) continue;
            const Transform3D at = xform * n3->transform();
            auto* mi = dynamic_cast<MeshInstance3D*>(n3);
            if (mi && mergeable(*mi)) {
                add(mi->material_override(), mi->cast_shadow(), at.scaled_local(mi->mesh()->params().size));
                merged.push_back(mi);
                continue;
            }
            collect(n3, at);
        }
    }

    void add(const std::shared_ptr<Material>& m, bool shadow, const Transform3D& instance) {
        auto [it, fresh] = index.try_emplace({m.get(), shadow}, groups.size());
        if (fresh) groups.push_back({m, shadow, {}});
        groups[it->second].xforms.push_back(instance);
    }
};

}  // namespace

void Maps::_merge_boxes(Node3D* root) {
    BoxGroups groups;
    groups.collect(root, Transform3D());
    // Last first: a parent's later children shift the least.
    for (auto it = groups.merged.rbegin(); it != groups.merged.rend(); ++it)
        (*it)->parent()->remove_child(*it);
    // A lone box of its material keeps a node of its own, drawn from the one shared unit box: the
    // renderer then casts the shadows of every such box (one per building facade) in one draw.
    static const std::shared_ptr<Mesh> UNIT_BOX = PrimitiveMesh::box(Vec3(1.0f));
    for (const BoxGroups::Group& g : groups.groups) {
        if (g.xforms.size() > 1) {
            _multi_box(root, Vec3(1.0f), g.xforms, g.material)->set_cast_shadow(g.shadow);
            continue;
        }
        auto* lone = root->emplace_child<MeshInstance3D>("Box", UNIT_BOX);
        lone->set_material_override(g.material);
        lone->set_transform(g.xforms[0]);
        lone->set_cast_shadow(g.shadow);
    }
}

}  // namespace kestro
