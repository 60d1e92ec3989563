// The graph's default audio renderer ("Default DirectSound Device"): the
// movie's PCM plays through the audio stand-in (an XAudio2 engine of its own,
// on the same output devices the sound system uses), never through a
// GStreamer sink. Samples wait in a queue of the renderer's; the voice takes
// them as each processing pass asks, so a starved voice plays silence rather
// than stale data. With the graph's clock the renderer keeps at most a short
// lead queued and starts a stream (after a start, seek or stall) when its
// first sample is due; unpaced it takes every sample at once.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <new>

#include "Media/DirectShow.h"
#include "Media/DirectShowInternal.h"

namespace platform {

namespace {

inline constexpr CLSID CLSID_DSoundRender{0x79376820, 0x07d0, 0x11cf, {0xa2, 0x4d, 0x00, 0x20, 0xaf, 0xd7, 0x97, 0x67}};
// Queued ahead of the clock while paced.
inline constexpr REFERENCE_TIME PacedLead = UNITS / 5;

// Hundredths of a decibel as an amplitude.
float Amplitude(LONG hundredths) { return std::pow(10.0f, static_cast<float>(hundredths) / 2000.0f); }

class AudioRenderer final : public CBaseFilter, private IXAudio2VoiceCallback {
public:
    explicit AudioRenderer(char const* name) : CBaseFilter(name, nullptr, CLSID_DSoundRender) {}
    ~AudioRenderer() override
    {
        // No lock held: destroying a voice waits for the pass that may be calling it back.
        if (voice_ != nullptr) {
            voice_->DestroyVoice();
        }
        if (master_ != nullptr) {
            master_->DestroyVoice();
        }
        if (engine_ != nullptr) {
            engine_->Release();
        }
    }

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int index) override { return index == 0 ? &pin_ : nullptr; }

    HRESULT Run(REFERENCE_TIME start) override
    {
        std::lock_guard lock(lock_);
        CBaseFilter::Run(start);
        if (voice_ == nullptr && pin_.IsConnected()) {
            Open();
        }
        if (voice_ != nullptr) {
            voice_->Start();
        }
        wake_.notify_all();
        return S_OK;
    }
    HRESULT Pause() override
    {
        std::lock_guard lock(lock_);
        CBaseFilter::Pause();
        if (voice_ != nullptr) {
            voice_->Stop();
        }
        wake_.notify_all();
        return S_OK;
    }
    HRESULT Stop() override
    {
        std::lock_guard lock(lock_);
        CBaseFilter::Stop();
        Discard();
        wake_.notify_all();
        return S_OK;
    }

    void SetLevels(LONG volume, LONG balance)
    {
        std::lock_guard lock(lock_);
        volume_ = volume;
        balance_ = balance;
        ApplyLevels();
    }

    // Frames waiting in the queue and in the voice.
    long long QueuedFrames()
    {
        std::lock_guard lock(lock_);
        return Queued();
    }

private:
    friend class RendererInputPin<AudioRenderer>;

    // The input pin's calls (Receive and Flush below).
    HRESULT CheckMediaType(AM_MEDIA_TYPE const* type)
    {
        auto const* wave = reinterpret_cast<WAVEFORMATEX const*>(type->pbFormat);
        bool const pcm = type->majortype == MEDIATYPE_Audio && type->subtype == MEDIASUBTYPE_PCM &&
                         type->formattype == FORMAT_WaveFormatEx && wave != nullptr && type->cbFormat >= sizeof(WAVEFORMATEX) &&
                         wave->wFormatTag == WAVE_FORMAT_PCM && wave->nBlockAlign != 0;
        return pcm ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    HRESULT SetMediaType(AM_MEDIA_TYPE const*) { return S_OK; }
    void EndOfStream() {}

    struct Block {
        std::vector<BYTE> bytes;
        unsigned long long id = 0;
    };

    // The output, made when the graph first runs with the pin connected (an
    // unconnected renderer, such as one swapped for the null renderer, opens nothing).
    void Open()
    {
        WAVEFORMATEX const& wave = *reinterpret_cast<WAVEFORMATEX const*>(pin_.CurrentMediaType().pbFormat);
        format_ = wave;
        format_.cbSize = 0;
        outputChannels_ = std::max<UINT32>(2, wave.nChannels);
        if (XAudio2Create(&engine_) != S_OK ||
            engine_->CreateMasteringVoice(&master_, outputChannels_, wave.nSamplesPerSec) != S_OK ||
            engine_->CreateSourceVoice(&voice_, &format_, 0, XAUDIO2_DEFAULT_FREQ_RATIO, this) != S_OK) {
            // No output: samples are dropped, as without a sound card; the next run tries again.
            voice_ = nullptr;
            if (master_ != nullptr) {
                master_->DestroyVoice();
                master_ = nullptr;
            }
            if (engine_ != nullptr) {
                engine_->Release();
                engine_ = nullptr;
            }
            return;
        }
        ApplyLevels();
    }

    // Volume on every channel; the balance lowers the far side only.
    void ApplyLevels()
    {
        if (voice_ == nullptr) {
            return;
        }
        float const left = balance_ > 0 ? Amplitude(-balance_) : 1.0f;
        float const right = balance_ < 0 ? Amplitude(balance_) : 1.0f;
        UINT32 const sources = format_.nChannels;
        std::vector<float> matrix(static_cast<std::size_t>(sources) * outputChannels_, 0.0f);
        for (UINT32 d = 0; d < outputChannels_; ++d) {
            for (UINT32 s = 0; s < sources; ++s) {
                if (sources == 1 ? d < 2 : d == s) {
                    matrix[d * sources + s] = d == 0 ? left : d == 1 ? right : 1.0f;
                }
            }
        }
        voice_->SetOutputMatrix(master_, sources, outputChannels_, matrix.data());
        voice_->SetVolume(Amplitude(volume_));
    }

    long long Queued()
    {
        XAUDIO2_VOICE_STATE state{};
        if (voice_ != nullptr) {
            voice_->GetState(&state);
        }
        std::lock_guard lock(queueMutex_);
        long long const inVoice = voice_ != nullptr ? static_cast<long long>(submittedFrames_ - state.SamplesPlayed) : 0;
        return inVoice + pendingFrames_;
    }

    REFERENCE_TIME FramesToTime(long long frames) const { return frames * UNITS / std::max<DWORD>(format_.nSamplesPerSec, 1); }

    HRESULT Receive(IMediaSample* sample)
    {
        if (sample == nullptr) {
            return E_POINTER;
        }
        std::unique_lock lock(lock_);
        REFERENCE_TIME start = 0;
        REFERENCE_TIME end = 0;
        sample->GetTime(&start, &end);
        // Paused holds the sample; paced waits for room, and a stream that
        // starts waits until its first sample is due.
        HRESULT const hr = PaceSample(lock, wake_, pin_, state_, clock_, 1000, [&]() -> REFERENCE_TIME {
            if (voice_ == nullptr) {
                return 0;
            }
            long long const queued = Queued();
            if (queued > 0) {
                return FramesToTime(queued) - PacedLead;
            }
            REFERENCE_TIME now = 0;
            clock_->GetTime(&now);
            return start_ + start - now;
        });
        if (hr != S_OK) {
            return hr;
        }
        BYTE* data = nullptr;
        LONG const length = sample->GetActualDataLength();
        if (voice_ == nullptr || sample->GetPointer(&data) != S_OK || data == nullptr || length <= 0) {
            return S_OK;
        }
        std::size_t const bytes = static_cast<std::size_t>(length) / format_.nBlockAlign * format_.nBlockAlign;
        if (bytes == 0) {
            return S_OK;
        }
        Block block;
        block.bytes.assign(data, data + bytes);
        std::lock_guard queueLock(queueMutex_);
        block.id = ++lastId_;
        pendingFrames_ += static_cast<long long>(bytes / format_.nBlockAlign);
        pending_.push_back(std::move(block));
        return S_OK;
    }

    void Flush(bool begin)
    {
        std::lock_guard lock(lock_);
        if (begin) {
            Discard();
        } else if (voice_ != nullptr && state_ == State_Running) {
            voice_->Start();
        }
        wake_.notify_all();
    }

    // Everything queued goes; the voice is left stopped.
    void Discard()
    {
        if (voice_ == nullptr) {
            return;
        }
        std::lock_guard lock(queueMutex_);
        voice_->Stop();
        voice_->FlushSourceBuffers();  // a stopped voice keeps nothing
        XAUDIO2_VOICE_STATE state{};
        voice_->GetState(&state);
        submittedFrames_ = state.SamplesPlayed;
        pending_.clear();
        playing_.clear();
        pendingFrames_ = 0;
    }

    // IXAudio2VoiceCallback, on the output's thread: the queue feeds the pass.
    void OnVoiceProcessingPassStart(UINT32 bytesRequired) override
    {
        std::lock_guard lock(queueMutex_);
        long long required = bytesRequired;
        while (required > 0 && !pending_.empty()) {
            Block& block = pending_.front();
            XAUDIO2_BUFFER buffer{};
            buffer.AudioBytes = static_cast<UINT32>(block.bytes.size());
            buffer.pAudioData = block.bytes.data();
            buffer.pContext = reinterpret_cast<void*>(static_cast<std::uintptr_t>(block.id));
            if (voice_->SubmitSourceBuffer(&buffer) != S_OK) {
                break;  // the voice's queue is full: the next pass takes it
            }
            long long const frames = static_cast<long long>(block.bytes.size() / format_.nBlockAlign);
            required -= static_cast<long long>(block.bytes.size());
            submittedFrames_ += static_cast<UINT64>(frames);
            pendingFrames_ -= frames;
            playing_.push_back(std::move(block));
            pending_.pop_front();
        }
    }
    void OnBufferEnd(void* context) override
    {
        {
            std::lock_guard lock(queueMutex_);
            auto const id = static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(context));
            // Ends of blocks already discarded by a flush are not found.
            auto it = std::find_if(playing_.begin(), playing_.end(), [id](Block const& block) { return block.id == id; });
            if (it != playing_.end()) {
                playing_.erase(it);
            }
        }
        wake_.notify_all();
    }
    void OnVoiceProcessingPassEnd() override {}
    void OnStreamEnd() override {}
    void OnBufferStart(void*) override {}
    void OnLoopEnd(void*) override {}
    void OnVoiceError(void*, HRESULT) override {}

    RendererInputPin<AudioRenderer> pin_{this, u"Audio Input pin (rendered)"};
    std::condition_variable_any wake_;
    IXAudio2* engine_ = nullptr;
    IXAudio2MasteringVoice* master_ = nullptr;
    IXAudio2SourceVoice* voice_ = nullptr;  // made under lock_, then kept until the end
    WAVEFORMATEX format_{};
    UINT32 outputChannels_ = 2;
    LONG volume_ = 0;
    LONG balance_ = 0;

    // Taken after lock_ and by the voice's callbacks; never held while a voice goes.
    std::mutex queueMutex_;
    std::deque<Block> pending_;  // not yet handed to the voice
    std::deque<Block> playing_;  // handed to the voice, until their end
    long long pendingFrames_ = 0;
    UINT64 submittedFrames_ = 0;  // on the voice's count of frames played
    unsigned long long lastId_ = 0;
};

}  // namespace

CBaseFilter* NewAudioRenderer(char const* name) { return new (std::nothrow) AudioRenderer(name); }

void SetAudioRendererLevels(IBaseFilter* filter, LONG volume, LONG balance)
{
    if (auto* renderer = dynamic_cast<AudioRenderer*>(filter)) {
        renderer->SetLevels(volume, balance);
    }
}

long long QueuedAudioFrames(IBaseFilter* filter)
{
    auto* renderer = dynamic_cast<AudioRenderer*>(filter);
    return renderer != nullptr ? renderer->QueuedFrames() : -1;
}

}  // namespace platform
