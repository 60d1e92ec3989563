// Sound: mixing 32 voices (XAudio2) or buffers (DirectSound) on the manual
// device against SDL's own mixer doing the same sums, and decoding a minute of
// Ogg Vorbis and of MP3 through the engine's converter against bare
// libvorbisfile and libmpg123.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <mpg123.h>
#include <vorbis/vorbisfile.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Audio/Audio.h"
#include "Audio/AudioTestHooks.h"
#include "OvFile.h"
#include "OvMemory.h"
#include "OvSoundConvert.h"

namespace {

// Measures mixing and decoding, each against a plain library doing similar work. The mixing
// benchmarks build 32 looping voices or buffers from Tone, pull whole seconds from the manual
// device with PullSeconds, and report the cost as a share of one core; the SDL peer sums the same
// tones itself. The decoding benchmarks share a minute of noise, made by command-line tools on
// first use and kept in memory, and skip themselves if it couldn't be made. The device kind is
// chosen before the audio objects are created and reset after they are gone.
constexpr int Voices = 32;
constexpr int Rate = 44100;

// Interleaved stereo, so two samples per frame. The samples climb as a sawtooth from -1000 in
// steps of seed + 3 and wrap before 1000: with seed 0 they start -1000, -997, -994. A different
// seed gives a different pitch.
std::vector<std::int16_t> Tone(int frames, int seed)
{
    std::vector<std::int16_t> data(static_cast<size_t>(frames * 2));
    for (int i = 0; i < frames * 2; ++i) {
        data[static_cast<size_t>(i)] = static_cast<std::int16_t>(((i * (seed + 3)) % 2000) - 1000);
    }
    return data;
}

// CPU time per second of sound, as a share of one core.
void CountShareOfOneCore(benchmark::State& state)
{
    // An iteration makes one second of sound. The rate flag divides iterations / 100 by the CPU
    // time and the invert flag flips the result, leaving 100 * time / iterations. 200 iterations
    // in 1 second of CPU time give 2, then 1 / 2 = 0.5 percent.
    state.counters["percent_of_one_core"] = benchmark::Counter(
        static_cast<double>(state.iterations()) / 100.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// A second of the manual device's output per iteration.
void PullSeconds(benchmark::State& state)
{
    // Room for 44100 frames of two channels; the pull below is counted in frames.
    std::vector<std::int16_t> out(static_cast<size_t>(Rate * 2));
    for (auto _ : state) {
        platform::TestPullAudio(out.data(), Rate);
        benchmark::DoNotOptimize(out.data());
    }
    CountShareOfOneCore(state);
}

// One second of sound from 32 looping voices; with the argument 1 half of
// them play at 0.9 of their rate (converted); with 2 each also sends, both
// sends filtered, to a reverb of its own as a 3D sound does.
void MixThirtyTwoVoices(benchmark::State& state)
{
    using namespace platform;
    TestSetAudioOutput(AudioOutputKind::Manual);
    IXAudio2* engine = nullptr;
    IXAudio2MasteringVoice* master = nullptr;
    XAudio2Create(&engine);
    engine->CreateMasteringVoice(&master, 2, Rate);
    // XAudio2 plays from the caller's memory without copying it, so the tones must live until the
    // voices are destroyed. Growth of the outer vector moves the inner ones and leaves their
    // sample blocks in place, so pointers already submitted stay valid.
    std::vector<std::vector<std::int16_t>> data;
    std::vector<IXAudio2SourceVoice*> voices;
    std::vector<IXAudio2SubmixVoice*> reverbs;
    // Two 16-bit channels make 4 bytes per frame and 44100 * 4 = 176,400 bytes per second.
    WAVEFORMATEX const format = {WAVE_FORMAT_PCM, 2, Rate, Rate * 4, 4, 16, 0};
    for (int v = 0; v < Voices; ++v) {
        data.push_back(Tone(Rate, v));
        XAUDIO2_SEND_DESCRIPTOR sendList[2] = {{XAUDIO2_SEND_USEFILTER, master}, {XAUDIO2_SEND_USEFILTER, nullptr}};
        // This points at sendList and doesn't copy it, so the reverb voice filled in below is seen
        // when the source voice is created.
        XAUDIO2_VOICE_SENDS const sends{2, sendList};
        if (state.range(0) == 2) {
            IUnknown* effect = nullptr;
            CreateAudioReverb(&effect);
            XAUDIO2_EFFECT_DESCRIPTOR descriptor{effect, 1, 2};
            XAUDIO2_EFFECT_CHAIN const chain{1, &descriptor};
            IXAudio2SubmixVoice* submix = nullptr;
            engine->CreateSubmixVoice(&submix, 2, Rate, 0, 0, nullptr, &chain);
            // The submix voice holds its own reference to the effect, so the local one can go.
            effect->Release();
            reverbs.push_back(submix);
            sendList[1].pOutputVoice = submix;
        }
        IXAudio2SourceVoice* voice = nullptr;
        // Without a send list the voice goes straight to the mastering voice. The 2.0 is the
        // highest frequency ratio it will accept, well above the 0.9 set later.
        engine->CreateSourceVoice(&voice, &format, 0, 2.0f, nullptr, state.range(0) == 2 ? &sends : nullptr);
        if (state.range(0) == 2) {
            // Output filters can be set only on sends made with the USEFILTER flag, which both
            // entries of sendList carry.
            XAUDIO2_FILTER_PARAMETERS const lowPass{LowPassFilter, 0.8f, 1.0f};
            voice->SetOutputFilterParameters(master, &lowPass);
            voice->SetOutputFilterParameters(reverbs.back(), &lowPass);
        }
        XAUDIO2_BUFFER buffer{};
        buffer.AudioBytes = Rate * 4;
        buffer.pAudioData = reinterpret_cast<BYTE const*>(data.back().data());
        // The one-second tone repeats without end, so the voices never run dry however many
        // seconds are pulled.
        buffer.LoopCount = XAUDIO2_LOOP_INFINITE;
        voice->SubmitSourceBuffer(&buffer);
        // At 1/32 each, the 32 voices together can't exceed the peak of a single one.
        voice->SetVolume(1.0f / Voices);
        // The odd voices, 16 of the 32, need rate conversion; the even ones keep the device's
        // rate.
        if (state.range(0) == 1 && v % 2 == 1) {
            voice->SetFrequencyRatio(0.9f);
        }
        voice->Start();
        voices.push_back(voice);
    }
    PullSeconds(state);
    // Torn down from the senders to the receivers: a voice can't be destroyed while another still
    // sends to it. So the sources go first, then the reverbs, which feed the mastering voice, then
    // that voice and the engine.
    for (IXAudio2SourceVoice* voice : voices) {
        voice->DestroyVoice();
    }
    for (IXAudio2SubmixVoice* voice : reverbs) {
        voice->DestroyVoice();
    }
    master->DestroyVoice();
    engine->Release();
    TestResetAudio();
}
BENCHMARK(MixThirtyTwoVoices)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The same second through 32 looping DirectSound buffers (half of them at 0.9
// of their rate with the argument 1).
void MixThirtyTwoDirectSoundBuffers(benchmark::State& state)
{
    using namespace platform;
    TestSetAudioOutput(AudioOutputKind::Manual);
    void* object = nullptr;
    CoCreateInstance(CLSID_DirectSound, nullptr, CLSCTX_ALL, IID_IDirectSound, &object);
    auto* sound = static_cast<IDirectSound*>(object);
    // An object made through CoCreateInstance must be initialised before its other methods are
    // used.
    sound->Initialize(nullptr);
    // There is no window here, so a non-null number is passed as the handle.
    sound->SetCooperativeLevel(reinterpret_cast<HWND>(static_cast<std::uintptr_t>(1)), DSSCL_PRIORITY);
    WAVEFORMATEX format = {WAVE_FORMAT_PCM, 2, Rate, Rate * 4, 4, 16, 0};
    std::vector<IDirectSoundBuffer*> buffers;
    for (int v = 0; v < Voices; ++v) {
        // Volume and frequency can be changed only on buffers that ask for these controls when
        // created. Each buffer holds Rate * 4 bytes, one second.
        DSBUFFERDESC description{DSBUFFERDESC_SIZE, DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLFREQUENCY, Rate * 4, 0, &format, {}};
        IDirectSoundBuffer* buffer = nullptr;
        sound->CreateSoundBuffer(&description, &buffer, nullptr);
        void* first = nullptr;
        DWORD bytes = 0;
        // With the ENTIREBUFFER flag the size of 0 is ignored and the buffer comes as one block,
        // so no second pointer is needed.
        buffer->Lock(0, 0, &first, &bytes, nullptr, nullptr, DSBLOCK_ENTIREBUFFER);
        std::vector<std::int16_t> const tone = Tone(Rate, v);
        // The samples are copied into the buffer, so the local tone may go at the end of the step.
        std::memcpy(first, tone.data(), bytes);
        buffer->Unlock(first, bytes, nullptr, 0);
        // The unit is a hundredth of a decibel: -30 dB is a factor of about 0.032, close to the
        // 1/32 used for the XAudio2 voices.
        buffer->SetVolume(-3000);
        if (state.range(0) == 1 && v % 2 == 1) {
            // Multiplying before dividing keeps the integer exact: 39690.
            buffer->SetFrequency(Rate * 9 / 10);
        }
        buffer->Play(0, 0, DSBPLAY_LOOPING);
        buffers.push_back(buffer);
    }
    PullSeconds(state);
    for (IDirectSoundBuffer* buffer : buffers) {
        buffer->Release();
    }
    sound->Release();
    TestResetAudio();
}
BENCHMARK(MixThirtyTwoDirectSoundBuffers)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The peer: SDL sums the same 32 buffers into one with its clipping mixer
// (no rate conversion, no queues).
void SdlMixAudioThirtyTwoBuffers(benchmark::State& state)
{
    std::vector<std::vector<std::int16_t>> data;
    for (int v = 0; v < Voices; ++v) {
        data.push_back(Tone(Rate, v));
    }
    std::vector<std::int16_t> out(static_cast<size_t>(Rate * 2));
    for (auto _ : state) {
        // The mixer adds to what the buffer already holds, so it has to start from silence.
        std::memset(out.data(), 0, out.size() * 2);
        for (auto const& voice : data) {
            // The length is in bytes. The full volume is 128, so this is a quarter: a peak of 1000
            // becomes 250, and 32 voices reach at most 8000, far below the 16-bit limit where
            // clipping starts.
            SDL_MixAudioFormat(reinterpret_cast<Uint8*>(out.data()), reinterpret_cast<Uint8 const*>(voice.data()),
                AUDIO_S16SYS, static_cast<Uint32>(out.size() * 2), SDL_MIX_MAXVOLUME / 4);
        }
        benchmark::DoNotOptimize(out.data());
    }
    CountShareOfOneCore(state);
}
BENCHMARK(SdlMixAudioThirtyTwoBuffers)->Unit(benchmark::kMillisecond);

// A minute of stereo pink noise made by sox, encoded by `encoder` (which
// reads m.wav and writes `name`), once per run.
std::vector<unsigned char> MinuteOf(std::string const& name, std::string const& encoder)
{
    std::string const dir = "/tmp/vun2-bench-sound";
    // The steps are joined by &&, so a failure in one of them skips the rest and gives a non-zero
    // status, which is returned as an empty vector.
    std::string const command = "mkdir -p " + dir + " && cd " + dir +
                                " && sox -n -r 44100 -c 2 -b 16 m.wav synth 60 pinknoise gain -6 >/dev/null 2>&1 && " +
                                encoder + " >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) {
        return {};
    }
    std::ifstream in(dir + "/" + name, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

std::vector<unsigned char> const& MinuteOfVorbis()
{
    // Encoded on the first call and kept for the whole run, an empty result included.
    static std::vector<unsigned char> const file = MinuteOf("m.ogg", "oggenc -Q -q 4 -o m.ogg m.wav");
    return file;
}

std::vector<unsigned char> const& MinuteOfMp3()
{
    static std::vector<unsigned char> const file = MinuteOf("m.mp3", "lame --quiet -b 192 m.wav m.mp3");
    return file;
}

// The whole file decoded by the engine's converter, as a sound load does.
void DecodeThroughTheEngine(benchmark::State& state, std::vector<unsigned char> const& file)
{
    if (file.empty()) {
        state.SkipWithError("sox or the encoder missing");
        return;
    }
    ovkit::InitializeSoundConversion();
    for (auto _ : state) {
        ovkit::MEMORY_STREAM* memory = ovkit::CreateMemoryStream(file.data(), file.size());
        ovkit::STREAM_SOURCE source{*ovkit::GetMemoryStreamOps(), memory};
        ovkit::SOUND_CONVERTER converter{};
        ovkit::SetupSoundConverter(&converter, &source, 0, 2, 0);
        ovkit::WAVEFORMATEX format{};
        void* pcm = nullptr;
        int bytes = 0;
        ovkit::ConvertWholeSound(&converter, &format, &pcm, &bytes);
        benchmark::DoNotOptimize(pcm);
        // The decoded block belongs to the caller and is freed in each iteration.
        OV_FREE(pcm);
        // Released before the stream is closed, as its source refers to that stream.
        ovkit::ReleaseSoundConverter(&converter);
        ovkit::MemoryStreamClose(memory);
    }
    ovkit::TerminateSoundConversion();
}

void DecodeVorbisThroughTheEngine(benchmark::State& state) { DecodeThroughTheEngine(state, MinuteOfVorbis()); }
BENCHMARK(DecodeVorbisThroughTheEngine)->Unit(benchmark::kMillisecond);

void DecodeMp3ThroughTheEngine(benchmark::State& state) { DecodeThroughTheEngine(state, MinuteOfMp3()); }
BENCHMARK(DecodeMp3ThroughTheEngine)->Unit(benchmark::kMillisecond);

// The peer: libmpg123 alone on the same bytes with the same settings (every
// frame, the information frame too), into one block of the whole size.
void DecodeMp3WithBareMpg123(benchmark::State& state)
{
    auto const& file = MinuteOfMp3();
    if (file.empty()) {
        state.SkipWithError("sox or lame missing");
        return;
    }
    mpg123_init();
    for (auto _ : state) {
        mpg123_handle* handle = mpg123_new(nullptr, nullptr);
        mpg123_param(handle, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0);
        mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_IGNORE_INFOFRAME | MPG123_QUIET, 0);
        // Clears the list of accepted output formats so that the one added next is the only
        // choice, which fixes the output at 4 bytes per frame.
        mpg123_format_none(handle);
        mpg123_format(handle, 44100, MPG123_STEREO, MPG123_ENC_SIGNED_16);
        mpg123_open_feed(handle);
        // The whole file is fed at once, so a later request for more input means that the end has
        // been reached.
        mpg123_feed(handle, file.data(), file.size());
        // 61 seconds, one more than the sound lasts, leaves room for the encoder's padding, which
        // stays in since gapless decoding is off.
        std::vector<unsigned char> pcm(static_cast<size_t>(61) * 44100 * 4);
        size_t done = 0;
        for (;;) {
            size_t got = 0;
            int const result = mpg123_read(handle, pcm.data() + done, pcm.size() - done, &got);
            done += got;
            // The new-format result announces the stream's format and isn't an end, so reading
            // goes on after it.
            if (result != MPG123_OK && result != MPG123_NEW_FORMAT) {
                break;
            }
        }
        benchmark::DoNotOptimize(pcm.data());
        mpg123_delete(handle);
    }
}
BENCHMARK(DecodeMp3WithBareMpg123)->Unit(benchmark::kMillisecond);

// A read position over a file held elsewhere; the callbacks below use it in place of a FILE. The
// bytes aren't owned and must outlive it.
struct Memory {
    std::vector<unsigned char> const* data;
    size_t position;
};

void DecodeVorbisWithBareVorbisfile(benchmark::State& state)
{
    auto const& file = MinuteOfVorbis();
    if (file.empty()) {
        state.SkipWithError("sox or oggenc missing");
        return;
    }
    // Zeroed so that the close callback stays null, as there is nothing to close.
    ov_callbacks callbacks{};
    callbacks.read_func = [](void* out, size_t size, size_t count, void* source) -> size_t {
        auto* m = static_cast<Memory*>(source);
        // Cut to what is left, so a read at the end returns 0, which vorbisfile takes as the end
        // of the file.
        size_t const bytes = std::min(size * count, m->data->size() - m->position);
        std::memcpy(out, m->data->data() + m->position, bytes);
        m->position += bytes;
        return bytes / size;
    };
    callbacks.seek_func = [](void* source, ogg_int64_t offset, int origin) -> int {
        auto* m = static_cast<Memory*>(source);
        ogg_int64_t const base = origin == SEEK_SET ? 0 : origin == SEEK_CUR ? static_cast<ogg_int64_t>(m->position)
                                                                              : static_cast<ogg_int64_t>(m->data->size());
        // Keeping the position within 0 and the size matters to the read callback, whose
        // subtraction would wrap if it were past the end.
        m->position = static_cast<size_t>(std::clamp<ogg_int64_t>(base + offset, 0, static_cast<ogg_int64_t>(m->data->size())));
        return 0;
    };
    callbacks.tell_func = [](void* source) -> long { return static_cast<long>(static_cast<Memory*>(source)->position); };
    for (auto _ : state) {
        Memory memory{&file, 0};
        OggVorbis_File vf;
        ov_open_callbacks(&memory, &vf, nullptr, 0, callbacks);
        // The total is in frames and is known only for a seekable stream, which the seek and tell
        // callbacks provide. At 4 bytes per frame, 60 seconds make 10,584,000 bytes.
        size_t const total = static_cast<size_t>(ov_pcm_total(&vf, -1)) * 4;
        std::vector<char> pcm(total);
        size_t done = 0;
        int section = 0;
        while (done < total) {
            // Asks for little-endian signed 16-bit samples. A call may return less than asked, so
            // the loop moves on by what it got and trims the last request to the space left.
            long const got = ov_read(&vf, pcm.data() + done, static_cast<int>(std::min<size_t>(4096, total - done)), 0, 2,
                1, &section);
            // 0 is the end and a negative value an error; stopping on both keeps the loop from
            // running forever.
            if (got <= 0) {
                break;
            }
            done += static_cast<size_t>(got);
        }
        benchmark::DoNotOptimize(pcm.data());
        ov_clear(&vf);
    }
}
BENCHMARK(DecodeVorbisWithBareVorbisfile)->Unit(benchmark::kMillisecond);

}  // namespace
