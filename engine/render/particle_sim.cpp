/*
 * Moves particles on the CPU, keeping one entry of slots per emitter node from frame to frame.
 * update() marks the entries unseen, creates or refills those of the emitters it is given, steps
 * them, then erases the entries still unmarked. step() ages the slots and calls spawn() for one
 * that is due, so a slot is reused in place.
 */
#include "engine/render/particle_sim.h"

#include <algorithm>
#include <cmath>

namespace kestro {

static float uniform(Rng& rng, float lo, float hi) {
    return static_cast<float>(rng.randf_range(lo, hi));
}

void ParticleSim::spawn(Particle& p, const Particles3D& e, const Mat4& world, Rng& rng) {
    const Vec3 ext = e.emission_box_extents;
    const float ox = uniform(rng, -ext.x, ext.x);
    const float oy = uniform(rng, -ext.y, ext.y);
    const float oz = uniform(rng, -ext.z, ext.z);
    // A direction inside the spread cone around the emitter's direction.
    const float spread = deg_to_rad(std::clamp(e.spread_deg, 0.0f, 180.0f));
    // Drawing the cosine, not the angle, spreads directions evenly over the cone's cap; at 180
    // degrees it runs from -1 to 1, the whole sphere.
    const float cos_t = 1.0f - uniform(rng, 0.0f, 1.0f) * (1.0f - std::cos(spread));
    const float phi = uniform(rng, 0.0f, TAU);
    const float speed =
        uniform(rng, e.initial_velocity_min, std::max(e.initial_velocity_min, e.initial_velocity_max));
    const float scale = uniform(rng, e.scale_min, std::max(e.scale_min, e.scale_max));
    const float life_k = 1.0f - uniform(rng, 0.0f, std::clamp(e.lifetime_randomness, 0.0f, 1.0f));
    const Vec3 axis = safe_normalize(e.direction);
    // Y is the helper unless the axis lies close to it, where the cross product would shrink
    // toward zero.
    const Vec3 side =
        safe_normalize(glm::cross(axis, std::abs(axis.y) < 0.9f ? Vec3(0, 1, 0) : Vec3(1, 0, 0)));
    const Vec3 up = glm::cross(axis, side);
    const float sin_t = std::sqrt(std::max(0.0f, 1.0f - cos_t * cos_t));
    const Vec3 dir = axis * cos_t + (side * std::cos(phi) + up * std::sin(phi)) * sin_t;
    Vec3 pos(ox, oy, oz), vel = dir * speed;
    if (e.world_space) {
        pos = Vec3(world * Vec4(pos, 1.0f));
        // w = 0 keeps the translation out of the velocity.
        vel = Vec3(world * Vec4(vel, 0.0f));
    }
    p.pos = pos;
    p.vel = vel;
    p.age = 0.0f;
    p.life = std::max(e.lifetime * life_k, 0.01f);
    p.scale = scale;
    p.alive = true;
}

void ParticleSim::step(Emitter& em, const Particles3D& e, const Mat4& world, float dt) {
    for (Particle& p : em.slots) {
        p.age += dt;
        if (p.age < 0.0f) continue;
        if (!p.alive || p.age >= p.life) {
            if (!e.emitting) {
                p.alive = false;
                continue;
            }
            // Time past the due moment carries into the new life: life 1 and age 1.03 restart at
            // 0.03.
            float over = p.alive ? p.age - p.life : p.age;
            spawn(p, e, world, em.rng);
            // Held under the new life, or a long overshoot would bear a particle that has already
            // expired.
            p.age = std::min(over, p.life * 0.99f);
            p.pos += p.vel * p.age;
            continue;
        }
        p.vel += e.gravity * dt;
        p.pos += p.vel * dt;
    }
}

void ParticleSim::update(const std::vector<Placed<Particles3D>>& emitters, double dt) {
    for (auto& [k, em] : _emitters) em.seen = false;
    // A long stall advances the stream by a quarter second at most, and a negative dt by nothing.
    const float step_dt = static_cast<float>(std::clamp(dt, 0.0, 0.25));
    for (const auto& placed : emitters) {
        const Particles3D& e = *placed.node;
        auto it = _emitters.find(&e);
        if (it != _emitters.end() && it->second.life.expired()) {
            _emitters.erase(it);
            it = _emitters.end();
        }
        if (it == _emitters.end()) {
            Emitter em;
            em.life = static_cast<const Node&>(e).lifetime();
            em.rng.set_seed(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&e)));
            it = _emitters.emplace(&e, std::move(em)).first;
        }
        Emitter& em = it->second;
        em.seen = true;
        const size_t n = static_cast<size_t>(std::max(e.amount, 0));
        if (em.slots.size() != n) {
            em.slots.assign(n, Particle{});
            const float expl = std::clamp(e.explosiveness, 0.0f, 1.0f);
            // Negative ages delay births: 4 slots, lifetime 2 and explosiveness 0 give 0, -0.5, -1
            // and -1.5, while explosiveness 1 starts them all at 0.
            for (size_t i = 0; i < n; ++i)
                em.slots[i].age = -e.lifetime * (1.0f - expl) * static_cast<float>(i) / static_cast<float>(n);
            // Preprocess runs the stream ahead in coarse steps before its first frame.
            for (float t = 0.0f; t < e.preprocess; t += 0.05f) step(em, e, placed.world, 0.05f);
        }
        step(em, e, placed.world, step_dt);
    }
    for (auto it = _emitters.begin(); it != _emitters.end();)
        it = it->second.seen ? std::next(it) : _emitters.erase(it);
}

// The vector also holds unborn and dead slots, so readers check alive; the pointer lasts until
// update() erases the entry.
const std::vector<ParticleSim::Particle>* ParticleSim::particles(const Particles3D* emitter) const {
    auto it = _emitters.find(emitter);
    return it == _emitters.end() ? nullptr : &it->second.slots;
}

}  // namespace kestro
