// The mixer behind every voice, and the output devices that pull it.
// Locks: the pass mutex is held by the device thread for a whole processing
// pass (voices wait on it before they go away); the state mutex guards the
// voices' queues and settings and is held only while mixing, never while a
// voice callback runs.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "Audio/Audio.h"
#include "Audio/AudioTestHooks.h"

namespace platform::audio {

inline constexpr int MaxMixChannels = 8;

// One input of the mixer (a source voice).
class MixerInput {
public:
    // Before the pass, without a mixer lock (the voice's callbacks run here).
    virtual void BeginPass(int outputFrames) = 0;
    // Adds `frames` frames into the interleaved accumulator; state mutex held.
    virtual void Mix(float* accumulator, int frames, int outputChannels, int outputRate) = 0;
    // After the pass, without a mixer lock (buffer-end callbacks run here).
    virtual void EndPass() = 0;

protected:
    ~MixerInput() = default;
};

class Mixer {
public:
    Mixer(int rate, int channels);
    int Rate() const { return rate_; }
    int Channels() const { return channels_; }
    int QuantumFrames() const { return quantumFrames_; }

    void Add(MixerInput* input);
    // Waits for a running pass, so the input is never touched afterwards.
    void Remove(MixerInput* input);
    void SetRunning(bool running);
    void SetMasterVolume(float volume);
    float MasterVolume();

    // Device side: `frames` interleaved frames of the mix.
    void Render(float* output, int frames);

    std::mutex& StateMutex() { return stateMutex_; }

private:
    void RunPass();

    int rate_;
    int channels_;
    int quantumFrames_;
    std::mutex passMutex_;
    std::mutex stateMutex_;
    std::vector<MixerInput*> inputs_;
    std::vector<MixerInput*> passInputs_;  // device thread only
    std::vector<float> quantum_;           // device thread only
    int quantumRead_ = 0;
    bool running_ = true;
    float masterVolume_ = 1.0f;
};

// Output with clipping, not wrapping.
void ConvertToInt16(float const* input, std::int16_t* output, int samples);

// An open output that pulls the mixer.
class OutputDevice {
public:
    virtual ~OutputDevice() = default;
};
// Opens the kind chosen by the tests (SDL2 by default) over `mixer`; null on failure.
std::unique_ptr<OutputDevice> OpenOutputDevice(Mixer& mixer);

extern std::atomic<int> liveEngines;
extern std::atomic<int> liveVoices;

}  // namespace platform::audio
