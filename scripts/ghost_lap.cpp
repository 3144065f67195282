/*
 * Records the running lap as a flat list of float samples, keeps the fastest lap with its gate
 * splits, and replays it by interpolating between samples at the same lap time. The running lap
 * lives in _lap and _lap_gates and replaces best, best_gates and best_time only in lap_finished;
 * use_key fills those three from disk. lap_started has to come before the first gate or tick of a
 * lap, since it empties the buffers and turns recording on; tick then both samples the pilot and
 * moves the ghost.
 */
#include "scripts/ghost_lap.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <limits>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/json.h"
#include "engine/io/base64.h"
#include "engine/io/files.h"
#include "engine/io/json_io.h"
#include "engine/io/paths.h"
#include "engine/math/transform.h"
#include "engine/scene/geometry_instance_3d.h"
#include "engine/scene/label_3d.h"
#include "engine/scene/standard_material.h"
#include "engine/ui/label.h"
#include "engine/ui/ui_layer.h"
#include "scripts/drone.h"
#include "scripts/main.h"
#include "scripts/settings.h"
#include "scripts/ui_kit.h"

namespace kestro {

namespace {

constexpr const char* FLOATS_TAG = "f32le";
constexpr double NO_DELTA = std::numeric_limits<double>::quiet_NaN();

// Each float goes out lowest byte first by shifting its bits, so the host's byte order does not
// matter: 1.0 is 0x3F800000 and is stored as 00 00 80 3F.
Json float_array(const std::vector<float>& values) {
    Bytes bytes;
    bytes.reserve(values.size() * 4);
    for (float v : values) {
        const uint32_t u = std::bit_cast<uint32_t>(v);
        for (int b = 0; b < 4; ++b) bytes.push_back(static_cast<uint8_t>(u >> (8 * b)));
    }
    return Json{{FLOATS_TAG, Base64::encode(bytes)}};
}

// Absent: empty; present but not a whole, finite float array: none.
std::optional<std::vector<float>> read_floats(const Json& dict, const char* key) {
    auto it = dict.find(key);
    if (it == dict.end()) return std::vector<float>{};
    if (!it->is_object()) return std::nullopt;
    auto tagged = it->find(FLOATS_TAG);
    if (tagged == it->end() || !tagged->is_string()) return std::nullopt;
    const std::optional<Bytes> bytes = Base64::decode(tagged->get<std::string>());
    if (!bytes || bytes->size() % 4 != 0) return std::nullopt;
    std::vector<float> out(bytes->size() / 4);
    for (size_t i = 0; i < out.size(); ++i) {
        uint32_t u = 0;
        for (int b = 0; b < 4; ++b) u |= uint32_t((*bytes)[i * 4 + b]) << (8 * b);
        out[i] = std::bit_cast<float>(u);
        if (!std::isfinite(out[i])) return std::nullopt;
    }
    return out;
}

double number_or(const Json& dict, const char* key, double fallback) {
    auto it = dict.find(key);
    return it != dict.end() && it->is_number() ? it->get<double>() : fallback;
}

// Compares the first float of each sample, its lap time, with the one a stride earlier. Two
// samples, 18 floats, are the least that _place can interpolate between, and its binary search
// relies on the rising order.
bool whole_rising_samples(const std::vector<float>& frames) {
    const size_t stride = GhostLap::STRIDE;
    if (frames.size() % stride != 0 || frames.size() < 2 * stride) return false;
    for (size_t i = stride; i < frames.size(); i += stride)
        if (!(frames[i] > frames[i - stride])) return false;
    return true;
}

Quat sample_rot(const float* s) {
    // The quaternion constructor takes w first while the sample stores it last, hence index 7 in
    // front. Narrowing to float, or a file's own values, can leave the length off 1, which slerp
    // expects.
    return glm::normalize(Quat(s[7], s[4], s[5], s[6]));
}

Vec3 sample_pos(const float* s) {
    return {s[1], s[2], s[3]};
}

// The sign is part of the format, so a negative delta is negated before printing: -0.254 gives
// −0.25, while exactly 0 counts as behind and gives +0.00.
std::string delta_text(double d) {
    char buf[32];
    // The typographic minus: the pilot is ahead.
    if (d < 0.0) {
        std::snprintf(buf, sizeof buf, "−%.2f", -d);
    } else {
        std::snprintf(buf, sizeof buf, "+%.2f", d);
    }
    return buf;
}

std::string label_text(double best_time) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "ПРИЗРАК  %.2f", best_time);
    return buf;
}

std::shared_ptr<StandardMaterial> ghost_material() {
    auto m = std::make_shared<StandardMaterial>();
    m->albedo = GhostLap::COLOR.with_alpha(GhostLap::ALPHA);
    m->unshaded = true;
    m->transparency = Transparency::AlphaBlend;
    m->cull = CullMode::Disabled;
    m->cast_shadow = false;
    return m;
}

void dress_as_ghost(Node* n, const std::shared_ptr<StandardMaterial>& mat) {
    if (auto* g = dynamic_cast<GeometryInstance3D*>(n)) {
        g->set_material_override(mat);
        g->set_cast_shadow(false);
    }
    for (const auto& c : n->children()) dress_as_ghost(c.get(), mat);
}

}  // namespace

GhostLap* GhostLap::_run = nullptr;

GhostLap::GhostLap(Main* main) : Node("GhostLap"), _main(main) {
    _run = this;
    _build_overlay();
}

GhostLap::~GhostLap() {
    if (_run == this) _run = nullptr;
}

void GhostLap::_build_overlay() {
    _overlay = emplace_child<UILayer>(LAYER, "GhostDelta");
    auto* root = UIKit::overlay_root(_overlay);
    _delta = root->add(std::make_unique<Label>("", "Delta"));
    _delta->set_anchors(0.5f, 0.0f, 0.5f, 0.0f);
    _delta->set_offsets(-200.0f, 140.0f, 200.0f, 190.0f);
    _delta->set_horizontal_alignment(HAlign::Center);
    _delta->set_mouse_filter(MouseFilter::Ignore);
    _delta->add_font_override("font", UIKit::font_title());
    _delta->add_font_size_override("font_size", UIKit::fs(34));
    _delta->add_color_override("font_outline_color", Color(0.0f, 0.0f, 0.0f, 0.85f));
    _delta->add_constant_override("outline_size", 8);
    _delta->hide();
}

// ---- the file ----------------------------------------------------------------------------------------

std::string GhostLap::path_of(const std::string& k) {
    return Paths::user_path("ghosts/" + k + ".bin");
}

std::string GhostLap::encode(const Lap& lap) {
    const Json dict = {{"ver", FILE_VER},
                       {"time", lap.time},
                       {"gates", float_array(lap.gates)},
                       {"frames", float_array(lap.frames)}};
    return JsonIO::dump(dict);
}

std::optional<GhostLap::Lap> GhostLap::decode(const std::string& bytes) {
    const std::optional<Json> dict = JsonIO::parse(bytes);
    if (!dict || !dict->is_object()) return std::nullopt;
    if (number_or(*dict, "ver", 0.0) != FILE_VER) return std::nullopt;
    Lap lap;
    lap.time = number_or(*dict, "time", 0.0);
    if (!std::isfinite(lap.time) || lap.time <= 0.0) return std::nullopt;
    std::optional<std::vector<float>> gates = read_floats(*dict, "gates");
    std::optional<std::vector<float>> frames = read_floats(*dict, "frames");
    if (!gates || !frames || !whole_rising_samples(*frames)) return std::nullopt;
    lap.gates = std::move(*gates);
    lap.frames = std::move(*frames);
    return lap;
}

void GhostLap::_write_file() const {
    // A folder or file that cannot be written leaves the best lap in memory only.
    Files::write_atomic(path_of(key), encode({best_time, best_gates, best}));
}

// The key stays set and a recording in progress goes on, so with no best lap left the next
// finished lap is stored whatever its time.
void GhostLap::erase(const std::string& k) {
    if (Files::exists(path_of(k))) Files::remove(path_of(k));
    if (!_run || _run->key != k) return;
    _run->best.clear();
    _run->best_gates.clear();
    _run->best_time = 0.0;
}

// ---- the race's calls --------------------------------------------------------------------------------

void GhostLap::use_key(const std::string& k) {
    // The same key keeps the lap in memory, which may be newer than the file if writing failed.
    if (k == key) return;
    key = k;
    // Emptied before the read, so a missing or refused file does not leave the former course's lap
    // in place. A recording in progress is untouched: change the key before lap_started, or
    // lap_finished files that lap under the new key.
    best.clear();
    best_gates.clear();
    best_time = 0.0;
    const std::optional<std::string> bytes = Files::read_text(path_of(k), MAX_FILE_BYTES);
    if (!bytes) return;
    // Anything else stays on disk until the next best lap replaces it.
    if (std::optional<Lap> lap = decode(*bytes)) {
        best = std::move(lap->frames);
        best_gates = std::move(lap->gates);
        best_time = lap->time;
    }
}

void GhostLap::lap_started() {
    _recording = true;
    _lap.clear();
    _lap_gates.clear();
    _next_sample = 0.0;
}

double GhostLap::gate(double t) {
    if (!_recording) return NO_DELTA;
    // The count before the push is this gate's index in both lists, so splits must arrive in
    // course order, one per gate. The split is kept even when the best lap has none to match. At
    // 12.5 against 12.75 the result is -0.25, ahead.
    const size_t k = _lap_gates.size();
    _lap_gates.push_back(static_cast<float>(t));
    if (k >= best_gates.size()) return NO_DELTA;
    const double d = t - best_gates[k];
    _show_delta(d);
    return d;
}

void GhostLap::lap_finished(double time) {
    if (!_recording) return;
    const bool held = has_ghost();
    // Shown before best_time is replaced, or a record lap would be compared with itself and read
    // +0.00.
    if (held) _show_delta(time - best_time);
    if (held && !(time < best_time)) return;
    best = _lap;
    best_gates = _lap_gates;
    best_time = time;
    _write_file();
    _renew_label();
}

void GhostLap::stop() {
    // tick still has to be called after this for a visible delta line to run out, since its timer
    // is counted there ahead of the recording check.
    _recording = false;
    _hide_visual();
}

void GhostLap::free_visual() {
    if (_drone) _drone->queue_free();
    if (_label) _label->queue_free();
    // Dropped at once, because the nodes go at the end of the frame and _ensure_visual builds a
    // new pair only when _drone is null.
    _drone = nullptr;
    _label = nullptr;
    // The line's timer runs only in the race step: with the flight gone it would stay over the menu.
    _delta_left = 0.0;
    _delta->hide();
}

void GhostLap::tick(const Drone* d, double t, double dt) {
    if (_delta_left > 0.0) _delta_left -= dt;
    _delta->set_visible(_delta_left > 0.0);
    if (!_recording || !d) return;
    if (t >= _next_sample) {
        // Counted from the actual time, not the planned one, so a late step causes no burst of
        // catch-up samples: one at 0.040 puts the next at 0.0733 or later. The gap also keeps
        // sample times rising, and a standing clock adds no duplicates.
        _next_sample = t + 1.0 / SAMPLE_HZ;
        const DVec3 p = d->pos();
        const auto q = d->rot_q();
        const double s[STRIDE] = {t, p.x, p.y, p.z, q.x, q.y, q.z, q.w, d->motor_mean()};
        for (double v : s) _lap.push_back(static_cast<float>(v));
    }
    // Recording goes on with the ghost switched off.
    if (!Settings::read<bool>("ui.ghost") || !has_ghost()) {
        _hide_visual();
        return;
    }
    _ensure_visual();
    // The first float of the last sample is the ghost's final time. Beyond it _place would clamp
    // and leave the drone hanging at the end of its lap.
    if (t > best[best.size() - STRIDE]) {
        _hide_visual();
        return;
    }
    _place(t, d);
}

void GhostLap::_place(double t, const Drone* pilot) {
    int lo = 0;
    int hi = static_cast<int>(best.size() / STRIDE) - 1;
    // Narrows to the two neighbouring samples around t. With times 0, 0.04, 0.08 and 0.12 and t =
    // 0.09, lo moves from 0 to 1 to 2 while hi stays 3, and k becomes 0.01 / 0.04 = 0.25.
    while (hi - lo > 1) {
        const int mid = (lo + hi) / 2;
        if (best[mid * STRIDE] <= t) {
            lo = mid;
        } else {
            hi = mid;
        }
    }
    const float* a = &best[lo * STRIDE];
    const float* b = &best[hi * STRIDE];
    const double span = b[0] - a[0];
    // Before the first sample the clamp holds the ghost at it; a span too short to divide by takes
    // the earlier sample.
    const float k = span < 0.0001 ? 0.0f : static_cast<float>(std::clamp((t - a[0]) / span, 0.0, 1.0));
    const Vec3 pos = glm::mix(sample_pos(a), sample_pos(b), k);
    const Quat rot = glm::slerp(sample_rot(a), sample_rot(b), k);
    _drone->set_transform(Transform3D::from_quat(rot, pos));
    const double motor = a[8] + (b[8] - a[8]) * k;
    for (double& m : _drone->phys.motors) m = motor;
    _label->set_position(pos + Vec3(0.0f, LABEL_RISE_M, 0.0f));
    _label->set_visible(true);
    _drone->set_visible(glm::distance(pos, Vec3(pilot->pos())) >= HIDE_NEAR_M);
}

// ---- what shows ----------------------------------------------------------------------------------------

void GhostLap::_ensure_visual() {
    if (_drone || !_main || !_main->world) return;
    auto d = std::make_unique<Drone>();
    d->set_name("GhostLap");
    _drone = _main->world->add_child(std::move(d));
    // A puppet: the lap's samples move it, never its own physics or the pilot's keys.
    _drone->set_physics_process(false);
    _drone->set_process_unhandled_input(false);
    dress_as_ghost(_drone, ghost_material());
    auto label = std::make_unique<Label3D>("GhostLabel");
    label->billboard = BillboardMode::Enabled;
    label->no_depth_test = true;
    label->fixed_size = true;
    label->pixel_size = 0.0011f;
    label->font_size = 36;
    label->outline_size = 10;
    label->color = COLOR;
    _label = _main->world->add_child(std::move(label));
    _renew_label();
    // The new pair has no place on the course yet; _place shows it once it has set the position.
    _hide_visual();
}

void GhostLap::_renew_label() {
    if (_label) _label->text = label_text(best_time);
}

void GhostLap::_hide_visual() {
    if (_drone) _drone->set_visible(false);
    if (_label) _label->set_visible(false);
}

// Each call restarts the full 1.6 seconds, so a new split replaces one still on screen. A delta of
// exactly 0 takes the slower colour, matching its plus sign.
void GhostLap::_show_delta(double d) {
    _delta->set_text(delta_text(d));
    _delta->add_color_override("font_color", d < 0.0 ? UIKit::C_OK : SLOWER_COLOR);
    _delta->show();
    _delta_left = DELTA_SEC;
    _renew_label();
}

}  // namespace kestro
