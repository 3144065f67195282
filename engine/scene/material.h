#pragma once

#include "engine/scene/resource.h"

namespace kestro {

enum class MaterialKind { Standard, Shader };
enum class CullMode { Back, Front, Disabled };  // Disabled draws both faces
enum class BillboardMode {
    Disabled,
    Enabled,
    FixedY
};  // Enabled faces the camera fully; FixedY turns about y only

// A surface look shared by meshes. Records with public fields: after editing a shared material call
// mark_changed() so the renderer picks the change up.
class Material : public Resource {
public:
    virtual MaterialKind kind() const = 0;

    // Higher draws later among transparent surfaces.
    int render_priority = 0;
    CullMode cull = CullMode::Back;

protected:
    Material() = default;
    Material(const Material&) = default;
    Material& operator=(const Material&) = default;
};

}  // namespace kestro
