// The sound output's test side (AudioTestHooks.h).
#include <vector>

#include "Audio/AudioInternal.h"
#include "Audio/AudioTestHooks.h"

namespace platform {

// Lets tests choose the output, make openings fail and pull sound from the manual device's mixer
// on their own thread. The settings and the mixer pointer are used under deviceMutex, which the
// pulls hold for the whole render; the live counts are loaded without it.
void TestSetAudioOutput(AudioOutputKind kind)
{
    std::lock_guard lock(deviceMutex);
    outputKind = kind;
}

void TestFailAudioDevice(int count)
{
    std::lock_guard lock(deviceMutex);
    failOpenings = count;
}

int TestPullAudioFloat(float* output, int frames)
{
    std::lock_guard lock(deviceMutex);
    if (ManualMixer() == nullptr || frames <= 0) {
        return 0;
    }
    ManualMixer()->Render(output, frames);
    return frames;
}

int TestPullAudio(std::int16_t* output, int frames)
{
    std::vector<float> mix;
    {
        std::lock_guard lock(deviceMutex);
        if (ManualMixer() == nullptr || frames <= 0) {
            return 0;
        }
        int const channels = ManualMixer()->Channels();
        mix.resize(static_cast<size_t>(frames * channels));
        ManualMixer()->Render(mix.data(), frames);
    }
    // The mix is a local buffer by now, so the conversion needs no lock.
    audio::ConvertToInt16(mix.data(), output, static_cast<int>(mix.size()));
    return frames;
}

int TestManualAudioRate()
{
    std::lock_guard lock(deviceMutex);
    return ManualMixer() != nullptr ? ManualMixer()->Rate() : 0;
}

int TestManualAudioChannels()
{
    std::lock_guard lock(deviceMutex);
    return ManualMixer() != nullptr ? ManualMixer()->Channels() : 0;
}

int TestLiveAudioEngines() { return audio::liveEngines.load(); }

int TestLiveAudioVoices() { return audio::liveVoices.load(); }

// Nothing here closes an open device or alters the live counts.
void TestResetAudio()
{
    std::lock_guard lock(deviceMutex);
    outputKind = AudioOutputKind::Sdl;
    failOpenings = 0;
}

int TestLiveAudioEffects() { return audio::liveEffects.load(); }

}  // namespace platform
