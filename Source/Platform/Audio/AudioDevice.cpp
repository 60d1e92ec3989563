// Output devices: SDL2's audio output, and the manual device that tests pull.
#include <SDL.h>
#include <dlfcn.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Audio/AudioInternal.h"
#include "Kernel/Kernel.h"

namespace platform {

std::mutex deviceMutex;
AudioOutputKind outputKind = AudioOutputKind::Sdl;
int failOpenings = 0;

namespace {

class ManualDevice;
ManualDevice* openManual = nullptr;  // the newest, under deviceMutex
std::vector<ManualDevice*> earlierManual;  // still open, oldest first
std::string openFailure;  // why SDL's output did not open, under deviceMutex

// ALSA's messages go to the debug output: without a sound card, SDL's attempt
// at it prints a screenful on standard error at every start.
void AlsaMessage(char const* file, int line, char const* function, int error, char const* format, ...)
{
    char text[512];
    int length = std::snprintf(text, sizeof text, "ALSA %s:%d:(%s) ", file, line, function);
    va_list arguments;
    va_start(arguments, format);
    if (length >= 0 && length < static_cast<int>(sizeof text)) {
        std::vsnprintf(text + length, sizeof text - static_cast<std::size_t>(length), format, arguments);
    }
    va_end(arguments);
    std::string message = text;
    if (error != 0) {
        message += std::string(": ") + std::strerror(error < 0 ? -error : error);
    }
    message += "\n";
    OutputDebugStringA(message.c_str());
}

// SDL loads ALSA when it tries it; the handler is set in the same library,
// which stays loaded for the rest of the run.
void QuietAlsa()
{
    static bool const quieted = [] {
        void* library = ::dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            return false;
        }
        using Handler = void (*)(char const*, int, char const*, int, char const*, ...);
        auto* setHandler = reinterpret_cast<int (*)(Handler)>(::dlsym(library, "snd_lib_error_set_handler"));
        return setHandler != nullptr && setHandler(&AlsaMessage) == 0;
    }();
    (void)quieted;
}

void NoteOpenFailure(char const* failure)
{
    std::lock_guard lock(deviceMutex);
    openFailure = failure != nullptr ? failure : "";
}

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
    QuietAlsa();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        NoteOpenFailure(SDL_GetError());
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
        NoteOpenFailure(SDL_GetError());
        return nullptr;  // the destructor ends the audio subsystem again
    }
    NoteOpenFailure(nullptr);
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

std::string GetAudioFailure()
{
    std::lock_guard lock(deviceMutex);
    return openFailure;
}

}  // namespace platform
