#include "scripts/maps/map_detail.h"

#include <cstdio>

#include "scripts/settings.h"

namespace kestro::map_detail {

bool graphics_on(const char* key) {
    return Settings::read<bool>(key);
}

float fog_setting() {
    return Settings::read<float>("graphics.fog");
}

Color lightened(const Color& c, float t) {
    return {c.r + (1 - c.r) * t, c.g + (1 - c.g) * t, c.b + (1 - c.b) * t, 1};
}
Color darkened(const Color& c, float t) {
    return {c.r * (1 - t), c.g * (1 - t), c.b * (1 - t), 1};
}

std::string vec_key(const Vec3& v) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "%g,%g,%g", v.x, v.y, v.z);
    return buf;
}

Mat3 yaw_basis(float yaw) {
    return Transform3D::basis_from_euler_yxz(Vec3(0.0f, yaw, 0.0f));
}

}  // namespace kestro::map_detail
