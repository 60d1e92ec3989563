// Sound synthesis for the demo data: wavetable voices with envelopes, a small
// sequencer for the tunes, and the Vorbis encoder.
#include "DemoSounds.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace demogen {

namespace {

// Turns an id number into mono float samples and encodes such samples to a file. Notes and effects
// read single-cycle wave tables with a running phase from 0 to 1; an effect is computed sample by
// sample in one loop, while a tune is mixed by adding many notes into one buffer. Both finish by
// scaling the buffer to a fixed peak, so the levels used before that matter only relative to each
// other. The choices in a tune come from a generator seeded by its id, so the order of the draws
// is part of the result: adding or moving one changes the tune.
constexpr double Pi = 3.14159265358979323846;

// A small deterministic generator: the same id gives the same sound everywhere.
class Lcg {
public:
    explicit Lcg(std::uint32_t seed) : state_(seed * 2654435761u + 12345u) {}
    std::uint32_t next()
    {
        state_ = state_ * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after short cycles, so the lowest eight are
        // dropped and 24 remain.
        return state_ >> 8;
    }
    // Gives 0 to n - 1; n must be above zero.
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint32_t>(n)); }
    double unit() { return (next() & 0xFFFF) / 65535.0; }

private:
    std::uint32_t state_;
};

// One cycle of a timbre, built once from its harmonics.
struct Wave {
    // Must stay a power of two, because at() wraps its index with a mask.
    static constexpr int Size = 2048;
    std::array<float, Size> table{};

    // The k-th value is the strength of the k-th harmonic, and a zero leaves that harmonic out.
    // The sum is divided by its peak so that all timbres reach 1; at least one value must be
    // non-zero, or this divides by zero.
    explicit Wave(std::initializer_list<double> harmonics)
    {
        double peak = 0;
        std::array<double, Size> sum{};
        for (int i = 0; i < Size; ++i) {
            int k = 1;
            for (double amplitude : harmonics) {
                sum[i] += amplitude * std::sin(2 * Pi * k * i / Size);
                ++k;
            }
            peak = std::max(peak, std::fabs(sum[i]));
        }
        for (int i = 0; i < Size; ++i) {
            table[i] = static_cast<float>(sum[i] / peak);
        }
    }
    // Takes the nearest entry below without interpolating: phase 0.25 reads entry 512, and a phase
    // of exactly 1 wraps to entry 0.
    float at(double phase) const { return table[static_cast<int>(phase * Size) & (Size - 1)]; }
};

Wave const Sine{1.0};
Wave const Soft{1.0, 0.35, 0.12, 0.05};
Wave const Square{1.0, 0, 1 / 3.0, 0, 1 / 5.0, 0, 1 / 7.0, 0, 1 / 9.0};
Wave const Saw{1.0, 1 / 2.0, 1 / 3.0, 1 / 4.0, 1 / 5.0, 1 / 6.0, 1 / 7.0};
Wave const Organ{1.0, 0.5, 0, 0.25, 0, 0, 0, 0.125};

// Note 69 is 440 Hz and twelve steps double it, so 57 gives 220 Hz.
double MidiHz(double note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

struct Envelope {
    double attack = 0.01;   // seconds
    double decay = 0.1;     // seconds to the sustain level
    double sustain = 0.6;   // level
    double release = 0.08;  // seconds after the note's length
};

// Adds one note into `out` from sample `start`.
void Note(std::vector<float>& out, std::size_t start, double seconds, double hz, double amplitude, Wave const& wave,
          Envelope const& e, double vibrato = 0)
{
    std::size_t const held = static_cast<std::size_t>(seconds * SampleRate);
    std::size_t const length = held + static_cast<std::size_t>(e.release * SampleRate);
    double phase = 0;
    // A note that runs past the end of the buffer is cut there, its release included.
    for (std::size_t i = 0; i < length && start + i < out.size(); ++i) {
        double const t = static_cast<double>(i) / SampleRate;
        double level;
        // An attack or decay of zero fails its test and is skipped, so neither division meets a
        // zero.
        if (t < e.attack) {
            level = t / e.attack;
        } else if (t < e.attack + e.decay) {
            // Falls in a straight line from 1 to the sustain level: with the default envelope, t =
            // 0.06 is halfway through the decay and gives 0.8.
            level = 1 - (1 - e.sustain) * (t - e.attack) / e.decay;
        } else {
            level = e.sustain;
        }
        // The release fades from whatever level the stages above give, so a note shorter than its
        // attack still ends smoothly. With no release, length equals held and this never runs.
        if (i >= held) {
            level *= 1 - static_cast<double>(i - held) / (length - held);
        }
        double const f = vibrato != 0 ? hz * (1 + vibrato * std::sin(2 * Pi * 5.5 * t)) : hz;
        // The phase is summed step by step, not computed from t, so that a changing pitch bends
        // the wave without a jump.
        phase += f / SampleRate;
        phase -= std::floor(phase);
        out[start + i] += static_cast<float>(amplitude * level * wave.at(phase));
    }
}

// Scales so that the loudest sample lands on the peak, raising quiet buffers too; silence is left
// as it is.
void Normalise(std::vector<float>& samples, double peak)
{
    float highest = 0;
    for (float s : samples) {
        highest = std::max(highest, std::fabs(s));
    }
    if (highest > 0) {
        for (float& s : samples) {
            s = static_cast<float>(s * peak / highest);
        }
    }
}

// Scales as semitone steps from the root.
constexpr int Major[7] = {0, 2, 4, 5, 7, 9, 11};
constexpr int Minor[7] = {0, 2, 3, 5, 7, 8, 10};
// Four-bar progressions as scale degrees (0 = the root's chord).
constexpr int Progressions[6][4] = {{0, 4, 5, 3}, {5, 3, 0, 4}, {0, 5, 3, 4}, {0, 3, 4, 0}, {0, 5, 6, 4}, {3, 4, 2, 5}};

}  // namespace

std::vector<float> SynthesiseEffect(int n)
{
    Lcg random(static_cast<std::uint32_t>(n) * 7919u);
    // The remainder runs from 0 to 18, which spreads the length over 0.1 to 1 second: n = 1 gives
    // 18 and a full second.
    double const seconds = 0.1 + ((n * 37) % 19) / 18.0 * 0.9;
    std::vector<float> out(static_cast<std::size_t>(seconds * SampleRate), 0.0f);
    double const base = MidiHz(48 + (n * 7) % 36);
    int const kind = n % 5;
    // In octaves over the whole sound: kind 0 rises and kind 1 falls by 0.5 to 1.5, the others
    // hold. For n = 6 it is -1.5, ending near 0.35 of the base pitch.
    double const sweep = (kind == 0 ? 1 : kind == 1 ? -1 : 0) * (0.5 + (n % 7) / 6.0);
    Wave const& wave = n % 4 == 0 ? Square : n % 4 == 1 ? Saw : n % 4 == 2 ? Soft : Organ;
    double const noiseShare = kind == 2 ? 0.85 : (n % 3) * 0.08;
    double const decayRate = 2 + (n % 6) * 1.5;
    double phase = 0;
    double noise = 0;
    double held = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        double const t = static_cast<double>(i) / SampleRate;
        double const u = t / seconds;
        double hz = base * std::pow(2.0, sweep * u);
        if (kind == 3 && u > 0.4) {
            hz *= 1.5;  // a second, higher tone
        }
        if (kind == 4) {
            // u stays below 1, so the steps are 0, 4, 8 and 12 semitones, ending an octave up.
            hz *= std::pow(2.0, (static_cast<int>(u * 4) * 4) / 12.0);  // a rising arpeggio
        }
        phase += hz / SampleRate;
        phase -= std::floor(phase);
        // Noise held for a few samples sounds lower: the hold follows the pitch.
        if (held <= 0) {
            noise = random.unit() * 2 - 1;
            // About four noise values per cycle: at 441 Hz each is held for 25 samples.
            held = SampleRate / (hz * 4);
        }
        held -= 1;
        // The short ramps at both ends keep the sound from starting or stopping with a click.
        double const attack = std::min(1.0, t / 0.004);
        double const release = std::min(1.0, (seconds - t) / 0.01);
        double const envelope = attack * release * std::exp(-decayRate * u);
        out[i] = static_cast<float>(envelope * ((1 - noiseShare) * wave.at(phase) + noiseShare * noise));
    }
    Normalise(out, 0.7);
    return out;
}

std::vector<float> SynthesiseTune(int n, int loopPoint)
{
    // 22 and 23 share one tune; the seed is the pair's.
    int const tune = n == 23 ? 22 : n;
    bool const night = n == 23;
    Lcg random(static_cast<std::uint32_t>(tune) * 104729u);
    // A track with an introduction keeps 120 beats a minute, so that its loop
    // point falls on a bar line (176,400 samples are two bars).
    int const tempo = loopPoint > 0 ? 120 : 100 + random.below(4) * 10;
    double const beat = 60.0 / tempo;
    // Whole samples, so that every bar has the same length and the tune ends exactly on a bar
    // line.
    std::size_t const beatSamples = static_cast<std::size_t>(SampleRate * 60 / tempo);
    // Bars of four beats: enough for 16 to 24 seconds, at least one whole phrase after the introduction.
    int const introBars = loopPoint > 0 ? static_cast<int>((loopPoint + beatSamples * 4 - 1) / (beatSamples * 4)) : 0;
    int const target = 16 + (tune * 5) % 8;  // seconds
    int bars = static_cast<int>(target / (beat * 4));
    while (bars * beat * 4 > 24) {
        --bars;
    }
    // Rounding down can fall short: at tempo 100 a bar lasts 2.4 seconds, so a target of 16 gives
    // 6 bars or 14.4 seconds, raised here to 7 bars.
    while (bars * beat * 4 < 16) {
        ++bars;
    }
    std::size_t const total = static_cast<std::size_t>(bars) * beatSamples * 4;
    std::vector<float> out(total, 0.0f);

    bool const minor = random.below(2) == 1;
    int const* scale = minor ? Minor : Major;
    int const root = 45 + random.below(12);
    int const* progression = Progressions[random.below(6)];
    // Degrees past 6 carry into the next octave: degree 8 is the scale's second note, 12 semitones
    // higher.
    auto degreeNote = [&](int degree, int octave) {
        int const d = ((degree % 7) + 7) % 7;
        return root + scale[d] + 12 * (octave + (degree < 0 ? -1 : degree / 7));
    };

    Wave const& lead = night ? Sine : (tune % 3 == 0 ? Square : tune % 3 == 1 ? Organ : Saw);
    Wave const& pad = night ? Soft : Organ;
    Envelope const leadEnvelope = night ? Envelope{0.05, 0.2, 0.7, 0.25} : Envelope{0.005, 0.08, 0.5, 0.05};
    Envelope const bassEnvelope{0.005, 0.15, 0.6, 0.05};
    Envelope const padEnvelope{0.3, 0.5, 0.8, 0.3};

    // The melody: a walk over the scale, the same for every pass of a phrase.
    int melody[4][8];
    int position = 7;
    for (auto& bar : melody) {
        for (int& step : bar) {
            position += random.below(5) - 2;
            position = std::clamp(position, 3, 13);
            // The walk goes on through a rest. The clamp keeps positions within 3 to 13, so -100
            // can't be mistaken for one.
            step = random.below(6) == 0 ? -100 : position;  // -100 rests
        }
    }
    for (int b = 0; b < bars; ++b) {
        std::size_t const barStart = static_cast<std::size_t>(b) * beatSamples * 4;
        int const chord = progression[b % 4];
        bool const intro = b < introBars;
        // Pad: the chord's three notes held over the bar.
        for (int k = 0; k < 3; ++k) {
            // Every second degree from the chord's own makes the triad: chord 5 uses degrees 5, 7
            // and 9. The release outlasts the 0.05 second gap, so successive bars overlap.
            Note(out, barStart, beat * 4 - 0.05, MidiHz(degreeNote(chord + 2 * k, 1)), intro ? 0.10 : 0.06, pad,
                 padEnvelope);
        }
        // Bass: the root on each beat (two per bar at night).
        for (int k = 0; k < 4; k += night ? 2 : 1) {
            // By day the fourth beat moves up seven semitones, a fifth.
            int const note = degreeNote(chord, 0) - 12 + (k == 3 && !night ? 7 : 0);
            Note(out, barStart + static_cast<std::size_t>(k) * beatSamples, beat * (night ? 1.8 : 0.7),
                 MidiHz(note), 0.28, night ? Soft : Saw, bassEnvelope);
        }
        if (intro) {
            continue;
        }
        for (int k = 0; k < 8; ++k) {
            // Counted from the tune's first bar, as the chords are, so melody and harmony stay
            // aligned: after a two-bar introduction the lead enters with the phrase's third bar.
            int const step = melody[b % 4][k];
            if (step == -100) {
                continue;
            }
            double const hz = MidiHz(degreeNote(step, 1) + (night ? 0 : 12));
            // Multiplying before halving keeps even steps exactly on the beat when beatSamples is
            // odd.
            Note(out, barStart + static_cast<std::size_t>(k) * beatSamples / 2, beat * (night ? 0.48 : 0.4), hz,
                 0.22, lead, leadEnvelope, night ? 0.004 : 0.0);
        }
    }
    Normalise(out, 0.8);
    return out;
}

bool WriteOggVorbis(std::string const& path, std::vector<float> const& samples, int serial)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    vorbis_info info;
    vorbis_info_init(&info);
    // One channel at -0.1, the lowest quality the encoder accepts.
    if (vorbis_encode_init_vbr(&info, 1, SampleRate, -0.1f) != 0) {
        vorbis_info_clear(&info);
        std::fclose(file);
        return false;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, serial);
    ogg_packet header, commentPacket, codebooks;
    vorbis_analysis_headerout(&dsp, &comment, &header, &commentPacket, &codebooks);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &commentPacket);
    ogg_stream_packetin(&stream, &codebooks);
    ogg_page page;
    bool ok = true;
    auto writePage = [&]() {
        // After one failed write the rest are skipped, but encoding runs on so that the cleanup
        // below is always reached.
        ok = ok && std::fwrite(page.header, 1, static_cast<std::size_t>(page.header_len), file) ==
                       static_cast<std::size_t>(page.header_len);
        ok = ok && std::fwrite(page.body, 1, static_cast<std::size_t>(page.body_len), file) ==
                       static_cast<std::size_t>(page.body_len);
    };
    // Forces the three header packets out now, since the format wants the audio to begin on a
    // fresh page.
    while (ogg_stream_flush(&stream, &page) != 0) {
        writePage();
    }
    constexpr std::size_t Chunk = 4096;
    for (std::size_t at = 0;; at += Chunk) {
        // 10,000 samples go in as 4096, 4096, 1808 and then 0; an empty input starts with the 0.
        std::size_t const count = at < samples.size() ? std::min(Chunk, samples.size() - at) : 0;
        if (count > 0) {
            float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(count));
            std::copy(samples.begin() + static_cast<std::ptrdiff_t>(at),
                      samples.begin() + static_cast<std::ptrdiff_t>(at + count), buffer[0]);
        }
        // A count of zero tells the encoder that the stream ends, which makes it release its last
        // blocks.
        vorbis_analysis_wrote(&dsp, static_cast<int>(count));
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet) != 0) {
                ogg_stream_packetin(&stream, &packet);
                // Yields only pages that are ready; the flush after the last chunk forces out what
                // is still waiting.
                while (ogg_stream_pageout(&stream, &page) != 0) {
                    writePage();
                }
            }
        }
        if (count == 0) {
            while (ogg_stream_flush(&stream, &page) != 0) {
                writePage();
            }
            break;
        }
    }
    // The encoder state refers to info, so info is cleared last.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    // The close comes first in the test so that it happens even after a failed write, and its own
    // failure counts, as buffered data may be written only then.
    return std::fclose(file) == 0 && ok;
}

}  // namespace demogen
