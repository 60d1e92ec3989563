// The program's body: start-up, the frame loop and the exit. One frame is a
// step, the pacing and the pump, in that order; the program and the game's
// test bench run the same step.
#pragma once

class GameApplication;
class SceenManager;

// Why the loop ended.
enum class LoopEnd {
    Running,
    StartFailed,   // the engine did not start
    DataMissing,   // the engine started, but a data archive is missing or unreadable
    Quit,          // no screen took the frame's input: the last screen closed
    WindowClosed,  // the close box, or a termination signal
};

class GameLoop {
public:
    static constexpr int FrameMs = 17;

    GameLoop(GameApplication& application, SceenManager& screens) : app_(application), screens_(screens) {}

    // The engine started, the loading picture shown, the tables loaded, the
    // title open and the first pump; false when the loop must not run.
    bool startUp() { return startEngine() && checkData() && startGame(); }
    // The parts of the start-up, apart for the test bench, which takes
    // over the clock in between and runs on folders of its own making.
    bool startEngine();
    // The game's three archives, before anything reads them: a missing or
    // damaged one ends the start with one line on standard error and in the
    // log, and a box that says so in the window.
    bool checkData();
    bool startGame();
    // The frame up to the frame-rate measurement; false when the last screen closed.
    bool step();
    // Until 17 ms have passed since the last frame.
    void pace();
    // The message pump; false once the window is closing.
    bool pump();
    bool frame() { return step() && (pace(), pump()); }
    // Writes the system file, stops the engine and gives up the save
    // folder; the program's exit status.
    int finish();

    LoopEnd end() const { return end_; }

private:
    GameApplication& app_;
    SceenManager& screens_;
    LoopEnd end_ = LoopEnd::Running;
};

// The program: the static application object and screens, start-up, the loop, the exit.
int GameMain();
