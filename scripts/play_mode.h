#pragma once

#include <string>

#include "engine/core/node.h"
#include "engine/core/signal.h"

namespace kestro {

class Main;

// The shape every play mode shares (race demo, replay, freestyle, training, track editor): a node that
// Main creates on demand as its child, hands `main` before it enters the tree and ends in one of two
// ways. Derived modes override process, physics_process and input as any node does.
//
// Input: a mode's input() sees a key before the root controller (children before parents) and before
// the drone; returning true consumes it (Esc during a replay ends the replay and does not pause).
class PlayMode : public Node {
public:
    // What the mode does while the game is paused.
    enum class WhilePaused {
        Stops,  // replay, race demo, freestyle and training: no tick, frame or key while paused
        Runs,   // track editor: runs regardless
    };

    PlayMode(std::string name, WhilePaused rule);
    // A mode freed without ending (its parent went) still tells Main, so no member points at it.
    ~PlayMode() override;

    // The root controller, set before the mode enters the tree.
    Main* main = nullptr;

    // The mode ended by itself and hands the flight back (replay, race demo).
    Signal<> finished;
    // Either end, before finished: Main forgets the mode. Emitted once; the node then leaves.
    Signal<> ended;

    // Ends the mode silently, without finished: Main's teardown. Modes that put something back
    // (a camera, the drone's sticks) override it and call the base last.
    virtual void abort();
    // Ends the mode with finished. Modes that hand something back (the drone) override it and call
    // the base last.
    virtual void finish();
    bool has_ended() const { return _ended; }
    WhilePaused while_paused() const { return _rule; }

private:
    void _end(bool with_finished);

    WhilePaused _rule;
    bool _ended = false;
};

}  // namespace kestro
