#include "scripts/maps/map_detail.h"

#include <cstdio>

#include "scripts/settings.h"

namespace kestro::map_detail {

bool graphics_on(const char* key) {
    Settings* s = Settings::instance();
    return s ? s->get_bool(key, true) : true;
}

float fog_setting() {
    Settings* s = Settings::instance();
    return s ? static_cast<float>(s->get_number("graphics.fog", 600.0)) : 600.0f;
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
