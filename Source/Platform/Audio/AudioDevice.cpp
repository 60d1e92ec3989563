// Output devices: SDL2's audio output, and the manual device that tests pull.
#include <SDL.h>

#include <vector>

#include "Audio/AudioInternal.h"

namespace platform {

std::mutex deviceMutex;
AudioOutputKind outputKind = AudioOutputKind::Sdl;
int failOpenings = 0;

namespace {

class ManualDevice;
ManualDevice* openManual = nullptr;  // the newest, under deviceMutex
std::vector<ManualDevice*> earlierManual;  // still open, oldest first

class ManualDevice final : public audio::OutputDevice {
public:
    explicit ManualDevice(audio::Mixer& mixer) : mixer_(mixer) {}
    ~ManualDevice() override
    {
        // The one opened before comes back (a movie's sound over the sound system's).
        std::lock_guard lock(deviceMutex);
        if (openManual == this) {
            openManual = earlierManual.empty() ? nullptr : earlierManual.back();
            if (!earlierManual.empty()) {
                earlierManual.pop_back();
            }
        } else {
            std::erase(earlierManual, this);
        }
    }
    audio::Mixer& mixer_;
};

class SdlDevice final : public audio::OutputDevice {
public:
    SdlDevice(audio::Mixer& mixer, SDL_AudioDeviceID device) : mixer_(mixer), device_(device) {}
    ~SdlDevice() override
    {
        if (device_ != 0) {
            SDL_CloseAudioDevice(device_);  // waits for a running callback
        }
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    static void Callback(void* user, Uint8* stream, int bytes)
    {
        auto* self = static_cast<SdlDevice*>(user);
        int const channels = self->mixer_.Channels();
        int const frames = bytes / (2 * channels);
        self->mix_.resize(static_cast<size_t>(frames * channels));
        self->mixer_.Render(self->mix_.data(), frames);
        audio::ConvertToInt16(self->mix_.data(), reinterpret_cast<std::int16_t*>(stream), frames * channels);
    }

    void SetDevice(SDL_AudioDeviceID device) { device_ = device; }

private:
    audio::Mixer& mixer_;
    SDL_AudioDeviceID device_;
    std::vector<float> mix_;
};

std::unique_ptr<audio::OutputDevice> OpenSdl(audio::Mixer& mixer)
{
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        return nullptr;
    }
    auto device = std::make_unique<SdlDevice>(mixer, 0);
    SDL_AudioSpec wanted{};
    wanted.freq = mixer.Rate();
    wanted.format = AUDIO_S16SYS;
    wanted.channels = static_cast<Uint8>(mixer.Channels());
    wanted.samples = 1024;
    wanted.callback = &SdlDevice::Callback;
    wanted.userdata = device.get();
    SDL_AudioSpec obtained{};
    // No changes allowed: SDL converts to whatever the hardware takes.
    SDL_AudioDeviceID const id = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (id == 0) {
        return nullptr;  // the destructor ends the audio subsystem again
    }
    device->SetDevice(id);
    SDL_PauseAudioDevice(id, 0);
    return device;
}

}  // namespace

audio::Mixer* ManualMixer() { return openManual != nullptr ? &openManual->mixer_ : nullptr; }

namespace audio {

std::unique_ptr<OutputDevice> OpenOutputDevice(Mixer& mixer)
{
    AudioOutputKind kind;
    {
        std::lock_guard lock(deviceMutex);
        if (failOpenings != 0) {
            if (failOpenings > 0) {
                --failOpenings;
            }
            return nullptr;
        }
        kind = outputKind;
        if (kind == AudioOutputKind::Manual) {
            auto device = std::make_unique<ManualDevice>(mixer);
            if (openManual != nullptr) {
                earlierManual.push_back(openManual);
            }
            openManual = device.get();
            return device;
        }
    }
    return OpenSdl(mixer);
}

}  // namespace audio

}  // namespace platform
