#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/math/math_types.h"
#include "scripts/map_meta.h"

namespace kestro {

// The race record every reader takes anew each frame (the display, the training, the online race).
struct RaceRecord {
    bool active = false;  // the map has gates and the mode is not freestyle
    int next = 0;         // index of the gate to pass next
    int lap = 0;          // laps completed
    int passed = 0;       // gates passed since the last reset
    double cur = 0.0;     // running lap, s
    double last = 0.0;    // last completed lap, s; 0 = none
    double best = 0.0;    // best lap of this race, s; 0 = none
};

// What one race step found.
struct RacePass {
    enum class Kind { None, Start, Gate, Lap };
    Kind kind = Kind::None;
    int gate = -1;
    double time = 0.0;        // Lap: the lap time; Gate: the split since the lap start (when timing)
    bool timing = false;      // Gate: the lap clock ran
    bool counts = true;       // Lap: flown without a reset to the spawn, so it may become a record
    bool new_record = false;  // Lap: beat the stored record and was stored
};

// The beeps and the note line that tell the pilot about a pass.
struct RaceCue {
    int beeps = 0;
    double freq_hz = 0.0;
    std::string note;
};

// The race of one flight: gate crossing, laps and the lap clock on the wall clock in milliseconds.
class Race {
public:
    const RaceRecord& record() const { return _rec; }
    bool clock_running() const { return _lap_start.has_value(); }

    // A new record; the clock stops. drone_pos: where the drone stands now, so a drone just put back
    // at its spawn does not count as crossing a gate.
    void reset(bool active, const std::optional<Vec3>& drone_pos);
    RacePass step(const std::vector<Gate>& gates, const Vec3& drone_pos, int64_t now_ms);

    // Time in the offline pause menu is no flying time: resume shifts the lap start by it.
    void pause(int64_t now_ms);
    void resume(int64_t now_ms);
    // The pilot put the drone back at the spawn (R) while the race goes on: the running lap is
    // still timed, but is no record and no best lap.
    void drone_reset();
    // The drone was placed elsewhere (the online respawn): no crossing between there and here.
    void moved_to(const Vec3& pos) { _prev = pos; }

    static bool crosses(const Gate& gate, const Vec3& prev, const Vec3& now);
    static std::string record_key(const std::string& play_mode, int map_id);
    // Stores the lap under key when it beats the stored record (0 or absent = none).
    static bool store_if_record(const std::string& key, double lap);
    static RaceCue cue(const RacePass& pass);

private:
    RacePass pass_gate(int gate_count, int64_t now_ms);
    double since_lap_start(int64_t now_ms) const { return (now_ms - *_lap_start) / 1000.0; }

    RaceRecord _rec;
    std::optional<int64_t> _lap_start;
    std::optional<int64_t> _paused_at;
    std::optional<Vec3> _prev;
    bool _lap_reset = false;
};

}  // namespace kestro
