// The sound output's test side: a manual output device pulled by hand, a device
// that fails to open, and counts of live engines and voices, for XAudio2 and
// DirectSound alike (a DirectSound object counts as an engine, each of its
// buffers as a voice). Libraries ("XAudio2_8.dll", "X3DAudio1_7.dll",
// "DSOUND.DLL") and COM classes are made absent through ModulesTestHooks.h.
// Included only by tests and benchmarks.
#pragma once

#include <cstdint>

#include "Audio/Audio.h"

namespace platform {

// Where mastering voices and DirectSound objects created from now on play:
// SDL2's audio output (the default), or the manual device, which plays only
// when a test pulls it.
enum class AudioOutputKind { Sdl, Manual };
void TestSetAudioOutput(AudioOutputKind kind);
// The next `count` device openings fail (-1: every one until reset).
void TestFailAudioDevice(int count = -1);

// Mixes `frames` frames of interleaved 16-bit output from the open manual
// device (its channel count per frame); with several open, the newest. Returns the frames written: 0 when no
// manual device is open, and the output is then left untouched.
int TestPullAudio(std::int16_t* output, int frames);
// The same mix as floats before the conversion to 16 bits (not clipped).
int TestPullAudioFloat(float* output, int frames);
// Sample rate and channel count of the open manual device (0 when none).
int TestManualAudioRate();
int TestManualAudioChannels();

// Live engine objects and voices (all kinds), for leak checks.
int TestLiveAudioEngines();
int TestLiveAudioVoices();
// Live reverb effects (held by the caller or by a voice's chain).
int TestLiveAudioEffects();

// Output kind SDL, no failures.
void TestResetAudio();

}  // namespace platform
