/*
 * Turns successive drone positions into gate passes, laps and lap times. Each step tests the move
 * since the last position against the next gate alone, and a hit goes to pass_gate, which advances
 * the record. Gate 0 is both start and finish, so the clock runs from its first pass on. Times
 * come from the _lap_start stamp, which is why resume moves that stamp.
 */
#include "scripts/race.h"

#include <cmath>
#include <cstdio>

#include <glm/geometric.hpp>

#include "scripts/settings.h"
#include "scripts/states.h"

namespace kestro {

namespace {

std::string format_time(const char* fmt, double t) {
    char buf[128];
    std::snprintf(buf, sizeof buf, fmt, t);
    return buf;
}

}  // namespace

void Race::reset(bool active, const std::optional<Vec3>& drone_pos) {
    _rec = RaceRecord{};
    _rec.active = active;
    _lap_start.reset();
    _paused_at.reset();
    _lap_reset = false;
    _prev = drone_pos;
}

RacePass Race::step(const std::vector<Gate>& gates, const Vec3& drone_pos, int64_t now_ms) {
    RacePass pass;
    if (!_rec.active || gates.empty()) return pass;
    if (_lap_start) _rec.cur = since_lap_start(now_ms);
    const int n = static_cast<int>(gates.size());
    // The gate list is handed in anew each step; an index past its end wraps to gate 0.
    if (_rec.next >= n) _rec.next = 0;
    if (_prev && crosses(gates[_rec.next], *_prev, drone_pos)) pass = pass_gate(n, now_ms);
    _prev = drone_pos;
    return pass;
}

RacePass Race::pass_gate(int gate_count, int64_t now_ms) {
    RacePass pass;
    pass.gate = _rec.next;
    if (_rec.next == 0) {
        if (_lap_start) {
            pass.kind = RacePass::Kind::Lap;
            pass.time = since_lap_start(now_ms);
            pass.counts = !_lap_reset;
            _rec.last = pass.time;
            // 0.0 means no best lap yet, so the first lap that counts is taken whatever its time.
            if (pass.counts && (_rec.best == 0.0 || pass.time < _rec.best)) _rec.best = pass.time;
            _rec.lap += 1;
        } else {
            pass.kind = RacePass::Kind::Start;
        }
        // The pass that closes a lap opens the next: start at 1000 ms, pass at 13500 ms gives 12.5
        // s, and the new lap runs from 13500.
        _lap_start = now_ms;
        _lap_reset = false;
    } else {
        pass.kind = RacePass::Kind::Gate;
        pass.timing = clock_running();
        if (pass.timing) pass.time = since_lap_start(now_ms);
    }
    _rec.passed += 1;
    _rec.next = (_rec.next + 1) % gate_count;
    return pass;
}

void Race::pause(int64_t now_ms) {
    if (_lap_start && !_paused_at) _paused_at = now_ms;
}

void Race::resume(int64_t now_ms) {
    // Start 1000, paused 5000, resumed 8000: the start moves to 4000, so at 9000 the lap reads 5
    // s.
    if (_lap_start && _paused_at) *_lap_start += now_ms - *_paused_at;
    _paused_at.reset();
}

void Race::drone_reset() {
    if (_lap_start) _lap_reset = true;
}

bool Race::crosses(const Gate& gate, const Vec3& prev, const Vec3& now) {
    const Vec3& d = gate.dir;
    const float prev_d = glm::dot(prev - gate.pos, d);
    const float now_d = glm::dot(now - gate.pos, d);
    // Only a move along dir counts. Ending exactly on the plane passes the gate; the next step
    // then starts at 0, not below it, so the gate isn't passed twice.
    if (!(prev_d < 0.0f && now_d >= 0.0f)) return false;
    const Vec3 lateral = (now - gate.pos) - d * now_d;
    if (!gate.is_rect()) return glm::length(lateral) <= gate.r;
    const Vec3 side = safe_normalize(glm::cross(d, Vec3(0, 1, 0)));
    return std::abs(glm::dot(lateral, side)) <= gate.hw && std::abs(lateral.y) <= gate.hh;
}

std::string Race::record_key(const std::string& play_mode, int map_id) {
    return (play_mode == PlayModes::CUSTOM ? "records.track_" : "records.map_") + std::to_string(map_id);
}

bool Race::store_if_record(const std::string& key, double lap) {
    Settings* s = Settings::instance();
    if (!s) return false;
    const double stored = Settings::read<double>(key);
    // An equal time keeps the stored record.
    if (stored > 0.0 && lap >= stored) return false;
    s->setv(key, lap);
    return true;
}

RaceCue Race::cue(const RacePass& pass) {
    switch (pass.kind) {
        case RacePass::Kind::Start:
            return {1, 1800.0, ""};
        case RacePass::Kind::Gate:
            return {1, 2100.0, ""};
        case RacePass::Kind::Lap:
            if (pass.new_record) return {3, 2600.0, format_time("★ НОВЫЙ РЕКОРД КАРТЫ: %05.2f ★", pass.time)};
            if (!pass.counts)
                return {2, 2400.0, format_time("Круг %05.2f с возвратом [R] — не в рекорд", pass.time)};
            return {2, 2400.0, ""};
        case RacePass::Kind::None:
            break;
    }
    return {};
}

}  // namespace kestro
