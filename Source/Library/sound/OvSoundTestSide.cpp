// The sound handles' test side.
#include "OvSound.h"
#include "OvSoundTestHooks.h"

namespace ovkit {

namespace {

// Collects the handles reported through SoundStartedHook; switching recording on or off empties
// the list, and taking the notes swaps it out whole.
std::vector<RESOURCE_HANDLE> Started;

void NoteStarted(RESOURCE_HANDLE handle) { Started.push_back(handle); }

}  // namespace

void TestRecordSoundStarts(bool on)
{
    SoundStartedHook = on ? &NoteStarted : nullptr;
    Started.clear();
}

std::vector<RESOURCE_HANDLE> TestTakeSoundStarts()
{
    std::vector<RESOURCE_HANDLE> taken;
    taken.swap(Started);
    return taken;
}

}  // namespace ovkit
