// The game's test bench: a fresh application object and engine in a scratch
// folder holding the demo data as built (or with files removed or damaged),
// on SDL's offscreen driver, either drawing road, in a window or full screen,
// sound on the manual device. Start runs the real start-up; Run runs frames
// through the program's own step, pump and pacing, the pacing on a clock
// stepped by hand (17 ms a frame unless told), so nothing waits in real time.
// Input and answers are given for the frame that should see them. The clock
// goes by hand from the end of the engine's start (which measures the
// processor on the real one) on.
//
// Frames count from 1. Input "at frame k" reaches the engine in the pump
// before frame k, so frame k's keys and its input snapshot see it (k >= 2:
// frame 1 follows the start-up's own pump). The close box "after frame k"
// arrives in the pump that ends frame k.
//
// Sound: every frame's sound starts are noted, and each frame's time is
// pulled from the manual device after its step and kept, so tests can ask
// what started in which frame and what was heard at which sample.
#pragma once

#ifndef VUN2TEST_WITHOUT_GTEST
#include <gtest/gtest.h>
#endif

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <time.h>

#include <SDL.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "GameApplication.h"
#include "GameMain.h"
#include "HeadlessGraphics.h"
#include "Audio/AudioTestHooks.h"
#include "Gdi/Font.h"
#include "Input/InputTestHooks.h"
#include "Kernel/KernelTestHooks.h"
#include "OvGraphicsCore.h"
#include "OvGraphicsDevice.h"
#include "OvGraphicsTestHooks.h"
#include "OvLog.h"
#include "OvRandom.h"
#include "OvSound.h"
#include "OvSoundTestHooks.h"
#include "Ovkit.h"
#include "PictureWriters.h"
#include "RecordFilesTestHooks.h"
#include "SceenManager.h"
#include "ScopedVariable.h"
#include "ScratchDirectory.h"
#include "WholeFile.h"
#include "Window/WindowTestHooks.h"

namespace vun2test {

struct GameBenchOptions {
    bool software = false;    // the software road, else the device
    bool fullScreen = false;  // written into save/save0.dat before the start
    bool demoData = true;     // the demo data set as built; else an empty folder
    std::uint32_t clockStart = 1000000;  // the hand-stepped clock's first value (ms)
    bool hear = true;  // pull and keep what the manual device plays each frame
    bool log = false;  // the engine log, as VUN2_LOG=1 gives it, into the bench's folder (Log.txt)
    // Folders made under the scratch folder and entered one at a time (so
    // that paths past PATH_MAX are reached too): the game runs in the last.
    std::vector<std::string> within;
};

class GameBench {
public:
    explicit GameBench(GameBenchOptions options = {}) : options_(options)
    {
        // Nothing of an earlier bench's run: its notices, a system file it left
        // alone, writes it made to fail.
        GadgetFileBase::beginRun();
        GadgetFileBase::TestFailWrites(0, 0);
        for (std::string const& folder : options_.within) {
            ::mkdir(folder.c_str(), 0755);
            if (::chdir(folder.c_str()) != 0) {
                SupportFailure("cannot enter " + folder);
            }
            path_ += "/" + folder;
        }
        if (options_.demoData) {
            std::system("cp -r '" VUN2_DEMO_DIR "/.' .");
        }
        if (options_.fullScreen) {
            WriteSystemFile([](GadgetFileSystem& system) { system.fullScreen = 1; });
        }
    }

    ~GameBench()
    {
        if (started_ && !finished_) {
            Finish();
        }
        // The game's fonts are added to the process for good; the next bench's
        // folder has files of its own.
        for (char const* font : {"resource\\font\\ume-pgc5.ttf", "resource\\font\\ume-tgc5.ttf"}) {
            platform::RemoveFontResourceExA(font, ovkit::FR_PRIVATE, nullptr);
        }
        if (options_.log) {
            ovkit::SetLogFolder("");
        }
        platform::TestUseManualClock(false);
        platform::TestResetWindows();
        platform::TestResetInput();
        platform::TestResetAudio();
        ovkit::TestRecordSoundStarts(false);
        // A virtual pad stays attached until it is detached: left, it would be
        // the next bench's pad 1, and that bench's own pad a second one.
        for (SDL_Joystick* pad : pads_) {
            SDL_JoystickID const id = SDL_JoystickInstanceID(pad);
            SDL_JoystickClose(pad);
            for (int index = 0; index < SDL_NumJoysticks(); ++index) {
                if (SDL_JoystickGetDeviceInstanceID(index) == id) {
                    SDL_JoystickDetachVirtual(index);
                    break;
                }
            }
        }
    }

    GameBench(GameBench const&) = delete;
    GameBench& operator=(GameBench const&) = delete;

    std::string const& Folder() const { return path_; }
    std::string File(std::string const& relative) const { return path_ + "/" + relative; }
    void Remove(std::string const& relative) { std::system(("rm -rf '" + File(relative) + "'").c_str()); }

    // A system record with its defaults, changed by `change`, written as
    // save/save0.dat with the game's own writer.
    void WriteSystemFile(std::function<void(GadgetFileSystem&)> const& change)
    {
        auto system = std::make_unique<GadgetFileSystem>();
        system->reset();
        change(*system);
        system->save();
    }

    // The real start-up; false when the loop must not run.
    bool Start()
    {
        platform::TestResetWindows();
        platform::TestIgnoreSystemFocus(true);
        platform::TestSetDesktopSize(1280, 1024);
        platform::TestSetDesktopBits(32);
        platform::TestSetAudioOutput(platform::AudioOutputKind::Manual);
        ovkit::TestRecordSoundStarts(true);
        ovkit::SetHardwareRenderingFlag(options_.software ? 0 : 1);
        ovkit::SetLogFolder(options_.log ? path_.c_str() : "");
        started_ = true;
        // The engine's start measures the processor on the real clock.
        platform::TestUseManualClock(false);
        {
            std::optional<ScopedVariable> log;
            if (options_.log) {
                log.emplace("VUN2_LOG", "1");
            }
            if (!loop_.startEngine()) {
                return false;
            }
        }
        platform::TestUseManualClock(true);
        platform::TestSetClock(options_.clockStart);
        // The engine seeded its generator from the real clock: seed it from
        // the hand-stepped one, so a script draws the same numbers every run.
        ovkit::SeedRandom(options_.clockStart);
        timespec before{}, after{};
        clock_gettime(CLOCK_MONOTONIC, &before);
        running_ = loop_.startGame();
        clock_gettime(CLOCK_MONOTONIC, &after);
        startGameSeconds_ = static_cast<double>(after.tv_sec - before.tv_sec) + (after.tv_nsec - before.tv_nsec) * 1e-9;
        NoteSoundStarts();
        return running_;
    }

    // Runs up to `frames` frames, fewer when the loop ends; the frames run.
    int Run(int frames, int frameMs = GameLoop::FrameMs)
    {
        int ran = 0;
        while (ran < frames && running_) {
            ++frame_;
            running_ = loop_.step();
            ++ran;
            NoteSoundStarts();
            Listen(frameMs);
            if (!running_) {
                break;
            }
            if (holdEvents_) {
                auto& queue = App().events.queue;
                held_.insert(held_.end(), queue.begin(), queue.end());
                queue.clear();
            }
            if (auto const at = afterStep_.find(frame_); at != afterStep_.end()) {
                at->second();
            }
            platform::TestAdvanceClock(static_cast<platform::DWORD>(frameMs));
            loop_.pace();
            Deliver(frame_ + 1);
            running_ = loop_.pump();
        }
        return ran;
    }

    // Writes the system file and stops the engine; the program's status.
    int Finish()
    {
        finished_ = true;
        running_ = false;
        return loop_.finish();
    }

    // Input for frame k: keys by virtual-key code, mouse in client coordinates
    // (button 1 left, 2 right), wheel notches (120 a notch), pad buttons.
    void KeyAt(int frame, platform::UINT virtualKey, bool down)
    {
        At(frame, [virtualKey, down] { platform::TestInjectKey(ovkit::GetMainWindow(), virtualKey, down); });
    }
    void MouseMoveAt(int frame, int x, int y)
    {
        At(frame, [x, y] { platform::TestInjectMouseMove(ovkit::GetMainWindow(), x, y); });
    }
    void MouseButtonAt(int frame, int button, bool down, int x = 400, int y = 300)
    {
        At(frame, [=] { platform::TestInjectMouseButton(ovkit::GetMainWindow(), button, down, x, y); });
    }
    // A left click whose release the screens see in frame k (a decide there), at (x, y).
    void ClickAt(int frame, int x, int y)
    {
        MouseMoveAt(frame - 2, x, y);
        MouseButtonAt(frame - 2, 1, true, x, y);
        MouseButtonAt(frame - 1, 1, false, x, y);
    }
    void RightClickAt(int frame)
    {
        MouseButtonAt(frame - 2, 2, true);
        MouseButtonAt(frame - 1, 2, false);
    }
    void WheelAt(int frame, int delta)
    {
        At(frame, [delta] { platform::TestInjectMouseWheel(ovkit::GetMainWindow(), delta, 0); });
    }
    // Pad 1 (a virtual joystick attached before the start): button k pressed or released.
    void AttachPad()
    {
        int const index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 2, 16, 0);
        pads_.push_back(SDL_JoystickOpen(index));
    }
    void PadButtonAt(int frame, int button, bool down)
    {
        At(frame, [this, button, down] { SDL_JoystickSetVirtualButton(pads_.at(0), button, down ? 1 : 0); });
    }
    // The close box, arriving in the pump that ends frame k.
    void CloseAfter(int frame)
    {
        At(frame + 1, [] { platform::TestInjectClose(ovkit::GetMainWindow()); });
    }
    // Answers for the next message boxes, in order (IDYES, IDNO, IDOK).
    void AnswerBoxes(std::vector<int> answers) { platform::TestScriptMessageBoxAnswers(std::move(answers)); }
    std::vector<platform::TestMessageBox> TakeBoxes() { return platform::TestTakeMessageBoxLog(); }
    // Something to do right after frame k's step, before its pacing.
    void AfterStep(int frame, std::function<void()> action) { afterStep_[frame] = std::move(action); }

    // Takes what the game queues for the message window after each frame, so
    // the window never opens over the screen a test looks at.
    void HoldEvents() { holdEvents_ = true; }
    std::vector<GadgetEventDetail> const& HeldEvents() const { return held_; }

    // The back screen as it stands (after a frame: that frame's picture):
    // its RGB samples, and as PNG.
    PngSpec BackScreen() const
    {
        PngSpec spec;
        spec.colorType = PNG_COLOR_TYPE_RGB;
        if (options_.software) {
            ovkit::MEMIMG const& screen = ovkit::SoftwarePath.screen;
            spec.width = screen.width;
            spec.height = screen.height;
            for (int y = 0; y < screen.height; ++y) {
                auto const* row = reinterpret_cast<std::uint32_t const*>(screen.pixels + y * screen.base->pitch);
                for (int x = 0; x < screen.width; ++x) {
                    PushRgb(spec.samples, row[x]);
                }
            }
        } else {
            // Draws made outside a frame may still wait in the batch.
            ovkit::FlushVertexBatch();
            ReadDeviceBackBuffer(spec);
        }
        return spec;
    }
    std::vector<std::uint8_t> BackScreenPng() const
    {
        PngSpec const spec = BackScreen();
        return spec.width > 0 ? MakePng(spec) : std::vector<std::uint8_t>{};
    }

    // The sounds started in frame k (0: the start-up), in order: "SE n",
    // "BGM n", or "sound <handle>" for one the sound table does not hold. A
    // start made between frames counts with the next frame.
    std::vector<std::string> SoundsStarted(int frame) const
    {
        auto const at = startedSounds_.find(frame);
        return at != startedSounds_.end() ? at->second : std::vector<std::string>{};
    }
    bool SoundStarted(int frame, std::string const& sound) const
    {
        std::vector<std::string> const sounds = SoundsStarted(frame);
        return std::find(sounds.begin(), sounds.end(), sound) != sounds.end();
    }
    // BGM n is the current one and its handle plays.
    bool MusicPlaying(int n)
    {
        SoundTable const& sound = app_->sound;
        return n >= 1 && n < SoundTable::BgmSlotCount && sound.currentBgm == n &&
               ovkit::CheckSoundHandlePlaying(sound.bgm[n].handle) == 1;
    }
    // What the manual device played since the start: interleaved 16-bit
    // samples, HeardChannels() a sample frame, HeardRate() frames a second.
    std::vector<std::int16_t> const& Heard() const { return heard_; }
    int HeardRate() const { return heardRate_; }
    int HeardChannels() const { return heardChannels_; }
    // The sample frame where frame k's sound begins (each frame's sound is
    // pulled after its step).
    std::size_t HeardFrameStart(int frame) const
    {
        auto const at = heardFrameStart_.find(frame);
        return at != heardFrameStart_.end() ? at->second : heardFrames_;
    }

    // The real time the game's half of the start-up took: from the engine
    // started to the title open.
    double StartGameSeconds() const { return startGameSeconds_; }

    GameApplication& App() { return *app_; }
    SceenManager& Screens() { return *screens_; }
    LoopEnd End() const { return loop_.end(); }
    GameLoop& Loop() { return loop_; }
    int Frame() const { return frame_; }
    bool Running() const { return running_; }

private:
    void At(int frame, std::function<void()> action) { deliveries_.emplace(frame, std::move(action)); }

    void Deliver(int frame)
    {
        auto const range = deliveries_.equal_range(frame);
        for (auto it = range.first; it != range.second; ++it) {
            it->second();
        }
        deliveries_.erase(range.first, range.second);
    }

    void NoteSoundStarts()
    {
        SoundTable const& sound = app_->sound;
        for (ovkit::RESOURCE_HANDLE const handle : ovkit::TestTakeSoundStarts()) {
            std::string name = "sound " + std::to_string(handle);
            for (int n = 1; n <= SoundTable::EffectCount; ++n) {
                if (sound.effects[n] == handle) {
                    name = "SE " + std::to_string(n);
                }
            }
            for (int n = 1; n < SoundTable::BgmSlotCount; ++n) {
                if (sound.bgm[n].handle == handle) {
                    name = "BGM " + std::to_string(n);
                }
            }
            startedSounds_[frame_].push_back(name);
        }
    }

    // Pulls `ms` of sound, in pieces of at most 10 ms with the stream refill
    // before each, as the sound worker would keep the streams filled.
    void Listen(int ms)
    {
        if (!options_.hear) {
            return;
        }
        heardFrameStart_[frame_] = heardFrames_;
        heardMs_ += static_cast<std::uint64_t>(ms);
        heardRate_ = platform::TestManualAudioRate();
        heardChannels_ = platform::TestManualAudioChannels();
        if (heardRate_ <= 0 || heardChannels_ <= 0) {
            return;
        }
        std::size_t const until = static_cast<std::size_t>(heardMs_ * static_cast<std::uint64_t>(heardRate_) / 1000);
        std::size_t const channels = static_cast<std::size_t>(heardChannels_);
        while (heardFrames_ < until) {
            int const piece = static_cast<int>(std::min<std::size_t>(until - heardFrames_, static_cast<std::size_t>(heardRate_ / 100)));
            ovkit::ProcessAllStreamSounds();
            std::size_t const at = heard_.size();
            heard_.resize(at + static_cast<std::size_t>(piece) * channels);
            platform::TestPullAudio(heard_.data() + at, piece);
            heardFrames_ += static_cast<std::size_t>(piece);
        }
    }

    static void PushRgb(std::vector<int>& samples, std::uint32_t pixel)
    {
        samples.push_back(static_cast<int>(pixel >> 16 & 0xFF));
        samples.push_back(static_cast<int>(pixel >> 8 & 0xFF));
        samples.push_back(static_cast<int>(pixel & 0xFF));
    }

    static void ReadDeviceBackBuffer(PngSpec& spec)
    {
        using namespace platform;
        IDirect3DDevice9* device = ovkit::D3D9.device;
        IDirect3DSurface9* target = nullptr;
        if (device == nullptr || device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &target) != D3D_OK) {
            return;
        }
        D3DSURFACE_DESC desc{};
        target->GetDesc(&desc);
        IDirect3DSurface9* copy = nullptr;
        if (device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM, &copy, nullptr) ==
            D3D_OK) {
            D3DLOCKED_RECT locked{};
            if (device->GetRenderTargetData(target, copy) == D3D_OK &&
                copy->LockRect(&locked, nullptr, D3DLOCK_READONLY) == D3D_OK) {
                spec.width = static_cast<int>(desc.Width);
                spec.height = static_cast<int>(desc.Height);
                for (UINT y = 0; y < desc.Height; ++y) {
                    auto const* row = reinterpret_cast<std::uint32_t const*>(static_cast<std::uint8_t const*>(locked.pBits) +
                                                                            static_cast<std::ptrdiff_t>(y) * locked.Pitch);
                    for (UINT x = 0; x < desc.Width; ++x) {
                        PushRgb(spec.samples, row[x]);
                    }
                }
                copy->UnlockRect();
            }
            copy->Release();
        }
        target->Release();
    }

    GameBenchOptions options_;
    ScratchDirectory folder_{"vun2-game", true};
    std::string path_ = folder_.Path();  // where the game runs
    // A session of its own: one copy of the game runs per session, and
    // benches run side by side.
    ScopedVariable session_{"XDG_RUNTIME_DIR", folder_.Path()};
    // The game builds its objects before it sets its screen mode, as the
    // program does, and they pack colours in the mode then in force: the
    // engine's settings as a fresh process has them, not as the last bench
    // of this process left them.
    bool freshScreenSettings_ = (ovkit::TestResetScreenSettings(), true);
    std::unique_ptr<GameApplication, GameApplication::Free> app_ = GameApplication::create();
    std::unique_ptr<SceenManager> screens_ = std::make_unique<SceenManager>();
    GameLoop loop_{*app_, *screens_};
    std::multimap<int, std::function<void()>> deliveries_;
    std::map<int, std::function<void()>> afterStep_;
    bool holdEvents_ = false;
    std::vector<GadgetEventDetail> held_;
    std::vector<SDL_Joystick*> pads_;
    std::map<int, std::vector<std::string>> startedSounds_;
    std::vector<std::int16_t> heard_;
    std::map<int, std::size_t> heardFrameStart_;
    std::size_t heardFrames_ = 0;
    std::uint64_t heardMs_ = 0;
    int heardRate_ = 0;
    int heardChannels_ = 0;
    int frame_ = 0;
    double startGameSeconds_ = 0;
    bool started_ = false;
    bool running_ = false;
    bool finished_ = false;
};

}  // namespace vun2test
