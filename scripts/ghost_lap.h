#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/node.h"
#include "engine/math/math_types.h"

namespace kestro {

class Drone;
class Label;
class Label3D;
class Main;
class UILayer;

// The best lap of each course as a ghost: every timed lap is recorded, the fastest one is kept in memory
// and in "ghosts/<key>.bin" of the user folder, and flown by a translucent puppet drone in step with the
// running lap clock. At every gate and at the end of a lap a line shows how far ahead or behind the best
// lap the pilot is. No per-frame work of its own: the race step and the gate handling drive it.
class GhostLap : public Node {
public:
    static constexpr double SAMPLE_HZ = 30.0;
    // One sample: lap time, position x y z, attitude x y z w, mean motor output.
    static constexpr int STRIDE = 9;
    static constexpr double FILE_VER = 1.0;
    static constexpr Color COLOR{0.2f, 0.9f, 1.0f};
    static constexpr float ALPHA = 0.62f;
    static constexpr Color SLOWER_COLOR{1.0f, 0.38f, 0.32f};
    static constexpr int LAYER = 7;
    static constexpr double DELTA_SEC = 1.6;
    static constexpr float LABEL_RISE_M = 0.5f;
    // The pilot flying inside the ghost sees only its label.
    static constexpr float HIDE_NEAR_M = 0.6f;
    // A lap of an hour at 30 samples a second stays far below this.
    static constexpr uint64_t MAX_FILE_BYTES = uint64_t(16) << 20;

    // One stored lap: the content of a ghost file.
    struct Lap {
        double time = 0.0;
        std::vector<float> gates;   // split times of the gates after gate 0
        std::vector<float> frames;  // STRIDE floats per sample, rising lap time
    };

    explicit GhostLap(Main* main);
    ~GhostLap() override;

    // The course's ghost slot ("map_%d", "track_%d"); "" at start.
    std::string key;
    std::vector<float> best;
    std::vector<float> best_gates;
    double best_time = 0.0;  // 0: none

    // Another key drops the lap in memory and reads that key's file.
    void use_key(const std::string& k);
    void lap_started();
    // The split at lap time t; returns the delta to the best lap's split of the same gate, or NaN.
    double gate(double t);
    void lap_finished(double time);
    // One fixed-rate step at lap time t (0 while the lap clock stands).
    void tick(const Drone* d, double t, double dt);
    void stop();
    // The ghost drone and label go (at the end of the frame), and the delta line with them.
    void free_visual();
    bool has_ghost() const { return best.size() >= 2 * STRIDE; }
    bool recording() const { return _recording; }

    static std::string path_of(const std::string& k);
    // Deletes the key's file, and the run's ghost forgets that lap when it holds the key.
    static void erase(const std::string& k);

    // The file's bytes: a JSON dictionary {"ver", "time", "gates", "frames"} whose float arrays are
    // {"f32le": base64 of little-endian float32}.
    static std::string encode(const Lap& lap);
    // A ghost file is outside input: anything but version 1.0, a finite lap time above 0, finite
    // values and whole samples (at least two) in strictly rising time is no ghost.
    static std::optional<Lap> decode(const std::string& bytes);

    // For staged shots: the ghost drone and label now, and a delta line.
    void _ensure_visual();
    void _show_delta(double d);

    Drone* ghost_drone() const { return _drone; }
    Label3D* label() const { return _label; }
    Label* delta_label() const { return _delta; }

private:
    void _build_overlay();
    void _write_file() const;
    void _hide_visual();
    void _renew_label();
    void _place(double t, const Drone* pilot);

    static GhostLap* _run;  // the run's one ghost, for erase

    Main* _main = nullptr;
    std::vector<float> _lap;
    std::vector<float> _lap_gates;
    bool _recording = false;
    double _next_sample = 0.0;
    Drone* _drone = nullptr;      // under the world, owned by the tree
    Label3D* _label = nullptr;    // under the world, owned by the tree
    UILayer* _overlay = nullptr;  // child
    Label* _delta = nullptr;      // under _overlay
    double _delta_left = 0.0;
};

}  // namespace kestro
