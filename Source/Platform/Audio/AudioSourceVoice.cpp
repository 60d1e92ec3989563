// The source voice's mixing: it reads its queued buffers frame by frame,
// converting rate by linear interpolation whose position carries across buffer
// joins, so joins never click.
#include <algorithm>
#include <cmath>

#include "Audio/AudioVoices.h"

namespace platform::xaudio2 {

template <SampleKind K>
void SourceVoice::MixKind(float* accumulator, int frames, int outputChannels, double step,
    float const (&gains)[MaxMixChannels][MaxMixChannels])
{
    float next[MaxMixChannels];
    for (int i = 0; i < frames; ++i) {
        // At the voice's own rate, a run of whole frames of the buffer in play
        // goes straight to the mix.
        if (step == 1.0 && fraction_ == 0.0 && haveFrame_ && advance_ == 1 && count_ > 0) {
            Queued& q = queue_[head_];
            if (q.begun && q.pos < q.end) {
                int const n = static_cast<int>(std::min<UINT32>(static_cast<UINT32>(frames - i), q.end - q.pos));
                BYTE const* data = q.buffer.pAudioData + static_cast<size_t>(q.pos) * block_;
                float* out = accumulator + i * outputChannels;
                if (channels_ == 2 && outputChannels == 2) {
                    float const ll = gains[0][0], lr = gains[0][1], rl = gains[1][0], rr = gains[1][1];
                    constexpr int bytes = audio::SampleBytes<K>;
                    for (int j = 0; j < n; ++j) {
                        float const l = ReadSample<K>(data + j * 2 * bytes);
                        float const r = ReadSample<K>(data + j * 2 * bytes + bytes);
                        out[2 * j] += ll * l + lr * r;
                        out[2 * j + 1] += rl * l + rr * r;
                    }
                } else {
                    for (int j = 0; j < n; ++j) {
                        ReadFrame<K>(data + static_cast<size_t>(j) * block_, static_cast<int>(channels_), frame_);
                        for (int d = 0; d < outputChannels; ++d) {
                            float sum = 0.0f;
                            for (UINT32 s = 0; s < channels_; ++s) {
                                sum += gains[d][s] * frame_[s];
                            }
                            out[j * outputChannels + d] += sum;
                        }
                    }
                }
                ReadFrame<K>(data + static_cast<size_t>(n - 1) * block_, static_cast<int>(channels_), frame_);
                q.pos += static_cast<UINT32>(n);
                samplesPlayed_ += static_cast<UINT64>(n);
                if (q.pos == q.end) {
                    EndOfRun(q);
                }
                i += n - 1;
                continue;
            }
        }
        // Converted, while the frames interpolated between lie inside the run in
        // play: read straight from the buffer (no queue walk, no events).
        if (haveFrame_ && count_ > 0 && queue_[head_].begun) {
            int const done = MixConvertedRun<K>(accumulator + i * outputChannels, frames - i, outputChannels, step,
                gains);
            i += done;
            if (i == frames) {
                break;
            }
        }
        // Frames are taken only when they are about to sound, so a buffer ends
        // (and its callback comes) after its last frame was mixed, not before.
        bool fed = haveFrame_ && advance_ == 0;
        for (; advance_ > 0; --advance_) {
            fed = PopFrame<K>(frame_);
            if (!fed) {
                break;
            }
        }
        if (!fed && !haveFrame_ && advance_ == 0) {
            fed = PopFrame<K>(frame_);
        }
        if (!fed) {
            haveFrame_ = false;  // starved: silence until more is queued
            advance_ = 0;
            fraction_ = 0.0;
            return;
        }
        haveFrame_ = true;
        float const* source = frame_;
        if (fraction_ != 0.0 && PeekFrame<K>(next)) {
            float const t = static_cast<float>(fraction_);
            for (UINT32 s = 0; s < channels_; ++s) {
                next[s] = frame_[s] + (next[s] - frame_[s]) * t;
            }
            source = next;
        }
        float* out = accumulator + i * outputChannels;
        for (int d = 0; d < outputChannels; ++d) {
            float sum = 0.0f;
            for (UINT32 s = 0; s < channels_; ++s) {
                sum += gains[d][s] * source[s];
            }
            out[d] += sum;
        }
        fraction_ += step;
        double const whole = std::floor(fraction_);
        advance_ = static_cast<UINT32>(whole);
        fraction_ -= whole;
    }
}

// Output frames interpolated from the head buffer's run for as long as the
// present frame and the one after it both lie inside it; returns how many were
// mixed. The general path takes over at the run's end (loops, joins, events).
template <SampleKind K>
int SourceVoice::MixConvertedRun(float* out, int frames, int outputChannels, double step,
    float const (&gains)[MaxMixChannels][MaxMixChannels])
{
    Queued& q = queue_[head_];
    BYTE const* data = q.buffer.pAudioData;
    std::size_t const block = block_;
    int const channels = static_cast<int>(channels_);
    UINT32 pos = q.pos;
    UINT32 advance = advance_;
    double fraction = fraction_;
    UINT64 played = 0;
    float next[MaxMixChannels];
    int i = 0;
    bool const stereo = channels == 2 && outputChannels == 2;
    for (; i < frames; ++i) {
        UINT32 const nextIndex = pos + advance;
        if (nextIndex >= q.end) {
            break;
        }
        if (advance > 0) {
            ReadFrame<K>(data + (nextIndex - 1) * block, channels, frame_);
            played += advance;
            pos = nextIndex;
        }
        float const t = static_cast<float>(fraction);
        float* o = out + i * outputChannels;
        if (stereo) {
            BYTE const* n = data + nextIndex * block;
            float const l = frame_[0] + (ReadSample<K>(n) - frame_[0]) * t;
            float const r = frame_[1] + (ReadSample<K>(n + audio::SampleBytes<K>) - frame_[1]) * t;
            o[0] += gains[0][0] * l + gains[0][1] * r;
            o[1] += gains[1][0] * l + gains[1][1] * r;
        } else {
            ReadFrame<K>(data + nextIndex * block, channels, next);
            for (int c = 0; c < channels; ++c) {
                next[c] = frame_[c] + (next[c] - frame_[c]) * t;
            }
            for (int d = 0; d < outputChannels; ++d) {
                float sum = 0.0f;
                for (int c = 0; c < channels; ++c) {
                    sum += gains[d][c] * next[c];
                }
                o[d] += sum;
            }
        }
        fraction += step;
        advance = static_cast<UINT32>(fraction);  // the fraction is never negative
        fraction -= advance;
    }
    q.pos = pos;
    advance_ = advance;
    fraction_ = fraction;
    samplesPlayed_ += played;
    return i;
}

void SourceVoice::Mix(float* accumulator, int frames, int outputChannels, int outputRate)
{
    if (!passActive_ || !started_) {
        return;
    }
    double const step = Step(outputRate);
    float gains[MaxMixChannels][MaxMixChannels];
    // The mastering voice alone: straight into the mix through the matrix.
    if (!outputs_.Custom() && chain_.Empty()) {
        float const* matrix = outputs_.First().matrix;
        for (int d = 0; d < outputChannels; ++d) {
            for (UINT32 s = 0; s < channels_; ++s) {
                gains[d][s] = volume_ * channelVolumes_[s] * matrix[static_cast<UINT32>(d) * channels_ + s];
            }
        }
        MixAny(accumulator, frames, outputChannels, step, gains);
        return;
    }
    for (UINT32 d = 0; d < channels_; ++d) {
        for (UINT32 s = 0; s < channels_; ++s) {
            gains[d][s] = d == s ? volume_ * channelVolumes_[s] : 0.0f;
        }
    }
    std::fill_n(own_.begin(), static_cast<size_t>(frames) * channels_, 0.0f);
    MixAny(own_.data(), frames, static_cast<int>(channels_), step, gains);
    ChainAndRoute(frames, accumulator);
}

void SourceVoice::MixAny(float* accumulator, int frames, int outputChannels, double step,
    float const (&gains)[MaxMixChannels][MaxMixChannels])
{
    switch (kind_) {
    case SampleKind::U8: MixKind<SampleKind::U8>(accumulator, frames, outputChannels, step, gains); break;
    case SampleKind::S16: MixKind<SampleKind::S16>(accumulator, frames, outputChannels, step, gains); break;
    case SampleKind::S24: MixKind<SampleKind::S24>(accumulator, frames, outputChannels, step, gains); break;
    case SampleKind::S32: MixKind<SampleKind::S32>(accumulator, frames, outputChannels, step, gains); break;
    case SampleKind::F32: MixKind<SampleKind::F32>(accumulator, frames, outputChannels, step, gains); break;
    }
}

}  // namespace platform::xaudio2
