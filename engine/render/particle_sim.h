#pragma once

#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/core/rng.h"
#include "engine/render/scene_collector.h"

namespace kestro {

// CPU particles for every emitter record in the frame. Each slot lives `lifetime` seconds and is
// reborn when emitting; slots start staggered over one lifetime so a stream looks steady at once.
class ParticleSim {
public:
    struct Particle {
        Vec3 pos{0.0f};  // world space, or the emitter's space when it is not world-space
        Vec3 vel{0.0f};
        float age = 0.0f;  // negative: not born yet
        float life = 1.0f;
        float scale = 1.0f;
        bool alive = false;
    };

    // Advances the emitters of this frame; emitters no longer in the frame are dropped.
    void update(const std::vector<Placed<Particles3D>>& emitters, double dt);
    // Null for an emitter that was not updated.
    const std::vector<Particle>* particles(const Particles3D* emitter) const;

private:
    struct Emitter {
        std::vector<Particle> slots;
        std::weak_ptr<void> life;  // the node's lifetime token: a new node at the same address starts afresh
        Rng rng;
        bool seen = false;
    };
    void spawn(Particle& p, const Particles3D& e, const Mat4& world, Rng& rng);
    void step(Emitter& em, const Particles3D& e, const Mat4& world, float dt);
    std::unordered_map<const Particles3D*, Emitter> _emitters;
};

}  // namespace kestro
