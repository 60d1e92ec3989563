// The message window on the game bench: entries built for the window, and
// the bench over the idle title ready to queue them.
#pragma once

#include <string>
#include <vector>

#include "GameBench.h"
#include "GameRandom.h"
#include "SceenMessage.h"
#include "TitleMenu.h"

namespace vun2test {

inline GadgetEventDetail Entry(std::string command, std::string operand = "", int number = 0, int flag = 0,
                        std::vector<std::string> lines = {})
{
    GadgetEventDetail entry;
    entry.command = std::move(command);
    entry.operand = std::move(operand);
    entry.number = number;
    entry.flag = static_cast<std::uint8_t>(flag);
    for (int k = 0; k < 3; ++k) {
        entry.lines[k] = k < static_cast<int>(lines.size()) ? lines[static_cast<std::size_t>(k)] : "-";
    }
    return entry;
}

inline GadgetEventDetail Message(std::string text, int speaker = 1, int sequence = 1)
{
    GadgetEventDetail entry = Entry("MSG", "", 0, 0, {std::move(text)});
    entry.speaker = speaker;
    entry.sequence = sequence;
    return entry;
}

// The bench over the idle title, ready to queue entries.
class WindowBench {
public:
    WindowBench()
    {
        started = bench.Start() && bench.Run(FirstTitleFrame) == FirstTitleFrame;
    }
    ~WindowBench() { setGameRandomLog(nullptr); }

    GameApplication& app() { return bench.App(); }
    SceenState& state() { return app().sceens[SceenIdMessage]; }
    MessageWindow& window() { return static_cast<SceenMessage&>(*bench.Screens().screen(SceenIdMessage)).window(); }
    void Queue(GadgetEventDetail entry) { app().events.queue.push_back(std::move(entry)); }
    // Runs until the window hands its events on: that frame, -1 when never.
    int RunUntilOpen() { return vun2test::RunUntilOpen(bench, SceenIdMessage); }

    GameBench bench;
    bool started = false;
};

}  // namespace vun2test
