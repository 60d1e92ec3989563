// The mixer: 10 ms processing passes summed in floats, handed to the device in
// whatever pieces it asks for.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Audio/AudioInternal.h"

namespace platform::audio {

// Hands out one finished quantum at a time: Render copies from it and calls RunPass when it is
// used up. A pass copies the input list, begins the inputs, mixes them, runs the buses, applies
// the master volume and ends the inputs. passMutex_ spans the whole pass and is taken before
// stateMutex_, which guards the lists and settings and is released around BeginPass and EndPass.
std::atomic<int> liveEngines{0};
std::atomic<int> liveVoices{0};

// At 48000 Hz a quantum is 480 frames; the floor of 1 keeps Render from looping forever on an
// empty one. quantumRead_ starts at the end, so the first Render runs a pass.
Mixer::Mixer(int rate, int channels)
    : rate_(rate), channels_(channels), quantumFrames_(std::max(1, rate / static_cast<int>(XAUDIO2_QUANTUM_DENOMINATOR))),
      quantum_(static_cast<size_t>(quantumFrames_ * channels)), quantumRead_(quantumFrames_)
{
}

void Mixer::Add(MixerInput* input)
{
    std::lock_guard lock(stateMutex_);
    inputs_.push_back(input);
}

void Mixer::Remove(MixerInput* input)
{
    // Waits out a pass in progress, whose passInputs_ copy may still hold this pointer.
    std::lock_guard pass(passMutex_);
    std::lock_guard lock(stateMutex_);
    std::erase(inputs_, input);
}

void Mixer::AddBus(MixerBus* bus)
{
    std::lock_guard lock(stateMutex_);
    // A bus goes behind those of equal stage: stage 1 added to 0, 1, 2 lands between 1 and 2.
    auto const at = std::upper_bound(buses_.begin(), buses_.end(), bus->Stage(),
        [](UINT32 stage, MixerBus const* other) { return stage < other->Stage(); });
    buses_.insert(at, bus);
}

void Mixer::RemoveBus(MixerBus* bus)
{
    std::lock_guard pass(passMutex_);
    std::lock_guard lock(stateMutex_);
    std::erase(buses_, bus);
}

void Mixer::SetRunning(bool running)
{
    std::lock_guard lock(stateMutex_);
    running_ = running;
}

void Mixer::SetMasterVolume(float volume)
{
    std::lock_guard lock(stateMutex_);
    masterVolume_ = volume;
}

float Mixer::MasterVolume()
{
    std::lock_guard lock(stateMutex_);
    return masterVolume_;
}

void Mixer::RunPass()
{
    std::lock_guard pass(passMutex_);
    {
        std::lock_guard lock(stateMutex_);
        passInputs_.clear();
        if (running_) {
            passInputs_ = inputs_;
        }
    }
    // The state mutex is free here because a SourceVoice locks it itself, and its callbacks may
    // call voice methods that do.
    for (MixerInput* input : passInputs_) {
        input->BeginPass(quantumFrames_);
    }
    std::fill(quantum_.begin(), quantum_.end(), 0.0f);
    {
        std::lock_guard lock(stateMutex_);
        for (MixerBus* bus : buses_) {
            bus->Clear(quantumFrames_);
        }
        for (MixerInput* input : passInputs_) {
            input->Mix(quantum_.data(), quantumFrames_, channels_, rate_);
        }
        // Submix voices after their inputs, earlier stages first; a stopped
        // engine mixes nothing, so they run only with inputs.
        if (running_) {
            for (MixerBus* bus : buses_) {
                bus->Process(quantum_.data(), quantumFrames_, channels_);
            }
        }
        if (masterVolume_ != 1.0f) {
            for (float& sample : quantum_) {
                sample *= masterVolume_;
            }
        }
    }
    for (MixerInput* input : passInputs_) {
        input->EndPass();
    }
    quantumRead_ = 0;
}

// With 480-frame quanta, a first request for 1000 frames copies 480, 480 and 40, and the next call
// starts with the 440 left over. quantumRead_ has no lock, so calls must not overlap.
void Mixer::Render(float* output, int frames)
{
    while (frames > 0) {
        if (quantumRead_ == quantumFrames_) {
            RunPass();
        }
        int const take = std::min(frames, quantumFrames_ - quantumRead_);
        std::memcpy(output, quantum_.data() + static_cast<size_t>(quantumRead_ * channels_),
            sizeof(float) * static_cast<size_t>(take * channels_));
        output += take * channels_;
        quantumRead_ += take;
        frames -= take;
    }
}

void ConvertToInt16(float const* input, std::int16_t* output, int samples)
{
    for (int i = 0; i < samples; ++i) {
        // 0.5 gives 16384; 1.0 gives 32768, which the clamp brings down to 32767.
        float const value = input[i] * 32768.0f;
        // NaN from float source data plays as silence.
        float const scaled = value == value ? std::clamp(value, -32768.0f, 32767.0f) : 0.0f;
        output[i] = static_cast<std::int16_t>(std::lrintf(scaled));
    }
}

}  // namespace platform::audio
