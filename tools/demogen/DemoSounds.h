// The demo data's sounds: synthesised effects and looping tunes, written as
// mono Ogg Vorbis at 44.1 kHz. Every sound depends on its id alone.
#pragma once

#include <string>
#include <vector>

namespace demogen {

constexpr int SampleRate = 44100;

// Effect n (1-60): 0.1 to 1 second, each with its own pitch, sweep, noise and envelope.
std::vector<float> SynthesiseEffect(int n);

// Tune n for BGM slot n. `loopPoint` (in samples) is where the player jumps back
// to at the end: the part before it is an introduction. 16 to 24 seconds; 22 and
// 23 are two arrangements of one tune of one length.
std::vector<float> SynthesiseTune(int n, int loopPoint);

// Writes the samples as Ogg Vorbis (mono, 44.1 kHz, low quality); false on failure.
bool WriteOggVorbis(std::string const& path, std::vector<float> const& samples, int serial);

}  // namespace demogen
