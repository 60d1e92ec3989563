// Any bytes as event.txt: loaded into the event table, the first events
// played, and the message window (without drawing) run over what they queue
// until its list is empty or a frame cap, answering the selector and
// pressing decide now and then.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "GameApplication.h"
#include "MemoryFile.h"
#include "MessageWindow.h"
#include "OvString.h"

using namespace ovkit;

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    static auto const app = [] {
        auto made = GameApplication::create();
        // The sound table as loaded, without sounds: SE and BGM find no handle.
        made->sound.system = &made->system;
        made->sound.player = &made->player;
        return made;
    }();
    fuzzfile::Serve(data, size);
    SetCharSet(CHARSET_SHIFTJIS);
    EventTable& events = app->events;
    std::memset(app->player.gameFlags, 0, sizeof app->player.gameFlags);
    std::memset(app->player.eventDone, 0, sizeof app->player.eventDone);
    // No system record: a first show would write the system file each run.
    events.load(&app->player, nullptr, &app->characters, &app->timers, &app->helpLine);
    events.queue.clear();
    events.messages.clear();
    int played = 0;
    for (int id = 0; id < EventTable::SlotCount && played < 4; ++id) {
        played += events.play(id, true, true, false) ? 1 : 0;
    }
    events.messages.insert(events.messages.end(), events.queue.begin(), events.queue.end());
    events.queue.clear();

    SceenState& state = app->sceens[SceenIdMessage];
    state.inputOn = 1;
    app->resetRequest = 0;
    auto window = std::make_unique<MessageWindow>();
    window->bind(app.get(), &state);
    window->reset();
    window->open();
    SceenState& selecter = app->sceens[SceenIdSelecter];
    for (int frame = 0; frame < 3000 && !events.messages.empty() && app->resetRequest == 0; ++frame) {
        if (selecter.openRequest != 0) {
            selecter.openRequest = 0;
            selecter.closed = 1;
            selecter.answer = frame & 1;
        }
        window->update(SceenEventTick);
        if (!events.messages.empty()) {
            window->revealCurrent();
        }
        if (frame % 7 == 0) {
            window->update(SceenEventDecide);
        }
        if (window->closeWanted) {
            break;
        }
    }
    if (window->progress < 0 || window->current < 0 || window->current > 2) {
        std::abort();
    }
    events.messages.clear();
    return 0;
}
