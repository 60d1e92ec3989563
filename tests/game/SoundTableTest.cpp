// The sound table through the test bench: effect volumes and mute types, the
// ids outside the tables, the music switches, the 22/23 pair sharing its
// position, loop points and F6's mute heard on the manual device, and the
// random voice lines. The sounds are small Ogg Vorbis files made here.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "GameBench.h"
#include "OggVorbisFiles.h"
#include "OvRandomState.h"

using ::testing::ElementsAre;
using vun2test::GameBench;
using vun2test::GameBenchOptions;

namespace {

constexpr int Rate = 44100;

// Stereo noise, the same for the same seed: any stretch of it tells where it
// came from.
std::vector<std::int16_t> Noise(int frames, unsigned seed)
{
    std::vector<std::int16_t> samples(static_cast<std::size_t>(frames) * 2);
    std::uint32_t x = seed * 2654435761u + 1;
    for (std::int16_t& s : samples) {
        x = x * 1664525u + 1013904223u;
        s = static_cast<std::int16_t>(static_cast<int>(x >> 16) % 16000 - 8000);
    }
    return samples;
}

class Sounds : public ::testing::Test {
protected:
    static GameBenchOptions Empty()
    {
        GameBenchOptions options;
        options.demoData = false;
        return options;
    }

    void SetUp() override
    {
        std::system(("mkdir -p '" + bench_.File("resource/se") + "' '" + bench_.File("bgm") + "' '" +
                     bench_.File("data/event") + "'")
                        .c_str());
        std::vector<std::uint8_t> const effect = vun2test::OggVorbisImage(Noise(Rate / 10, 1), 2, Rate);
        for (int n = 1; n <= 60; ++n) {
            char name[32];
            std::snprintf(name, sizeof name, "resource/se/se%02d.ogg", n);
            Write(name, effect);
        }
        // 22 and 23: two arrangements of one length; 24 loops in samples, 25 in milliseconds.
        for (int n : {21, 22, 23, 24, 25}) {
            std::vector<std::uint8_t> const file = vun2test::OggVorbisImage(Noise(Rate, static_cast<unsigned>(n)), 2, Rate);
            Write("bgm/bgm0" + std::to_string(n) + ".ogg", file);
            music_[n] = vun2test::DecodeOggVorbis(file);
        }
        Write("data/event/bgm.txt", "\tid\tloop\tunit\r\n21\t0\t0\r\n22\t0\t0\r\n23\t0\t0\r\n24\t11025\t0\r\n"
                                    "25\t500\t1\r\n100\t7\t0\r\n");
        Write("data/event/voicerandom.txt", "5\t10\t1\t7\tgroup five a\r\n5\t10\t2\t8\tgroup five b\r\n"
                                            "5\t11\t1\t9\tgroup five c\r\n6\t10\t1\t0\tgroup six\r\n"
                                            "10001\t10\t1\t0\tout of range\r\n");
        bench_.WriteSystemFile([](GadgetFileSystem& system) {
            system.bgmVolume = 100;
            system.seVolume = 100;
        });
        ASSERT_TRUE(bench_.Start());
        // The title draws, and so plays, nothing once a game has started:
        // only the tests' own sounds are heard.
        bench_.App().player.started() = 1;
        ASSERT_EQ(bench_.Run(1), 1);
    }

    void Write(std::string const& name, std::vector<std::uint8_t> const& bytes)
    {
        std::ofstream(bench_.File(name), std::ios::binary)
            .write(reinterpret_cast<char const*>(bytes.data()), static_cast<long>(bytes.size()));
    }
    void Write(std::string const& name, std::string const& text) { std::ofstream(bench_.File(name)) << text; }

    SoundTable& Sound() { return bench_.App().sound; }

    // The first sample frame, from frame k's sound on, where music n's
    // decoded frames from `position` on are heard for `count` frames; npos
    // when they are not. The device takes a few milliseconds to start a sound,
    // so the search looks a frame ahead.
    std::size_t FindHeard(int frame, int n, std::size_t position, std::size_t count)
    {
        std::vector<std::int16_t> const& heard = bench_.Heard();
        std::vector<std::int16_t> const& music = music_[n];
        if (bench_.HeardChannels() != 2 || bench_.HeardRate() != Rate || (position + count) * 2 > music.size()) {
            return std::string::npos;
        }
        std::size_t const from = bench_.HeardFrameStart(frame);
        for (std::size_t at = from; at < from + Rate / 50 && (at + count) * 2 <= heard.size(); ++at) {
            if (std::equal(music.begin() + static_cast<long>(position * 2),
                    music.begin() + static_cast<long>((position + count) * 2), heard.begin() + static_cast<long>(at * 2))) {
                return at;
            }
        }
        return std::string::npos;
    }

    // The loudest sample heard in frame k.
    int Loudest(int frame)
    {
        int loudest = 0;
        std::vector<std::int16_t> const& heard = bench_.Heard();
        for (std::size_t i = bench_.HeardFrameStart(frame) * 2; i < bench_.HeardFrameStart(frame + 1) * 2; ++i) {
            loudest = std::max(loudest, std::abs(static_cast<int>(heard[i])));
        }
        return loudest;
    }

    GameBench bench_{Empty()};
    std::vector<std::int16_t> music_[26];
};

// The engine's own reading of volume v, for comparison.
int EngineVolume(int v, ovkit::RESOURCE_HANDLE probe)
{
    ovkit::ChangeSoundHandleVolume(v, probe);
    return ovkit::GetSoundHandleVolumeDb(probe);
}

struct EffectCase {
    int percent;
    int mute;
    int muteType;
    int n;
    bool quarter;
    int volume;  // 0-255 before the engine's clamp
};

TEST_F(Sounds, EffectsPlayAtTheirVolumeUnderEachMuteType)
{
    EffectCase const cases[] = {
        {100, 0, 0, 2, false, 255},
        {100, 0, 0, 1, false, 382},  // x1.5, the engine clamps
        {100, 0, 0, 53, false, 382},
        {100, 0, 0, 45, false, 318},  // x1.25
        {20, 0, 0, 2, false, 51},
        {20, 0, 0, 2, true, 12},
        {20, 0, 0, 1, true, 18},
        {1, 0, 0, 2, false, 2},
        {1, 0, 0, 2, true, 1},  // a quarter is at least 1
        {1, 0, 0, 1, true, 1},  // 1 x 1.5 cut to 1
        {0, 0, 0, 1, false, 0},
        {100, 1, 0, 53, false, 0},  // type 0: mute silences all
        {100, 1, 1, 2, false, 255},  // type 1: effects are never muted
        {100, 1, 2, 2, false, 0},  // type 2: all but 53
        {100, 1, 2, 53, false, 382},
        {100, 0, 2, 2, false, 255},  // type 2 without the mute: nothing muted
    };
    ovkit::RESOURCE_HANDLE const probe = ovkit::LoadSoundFile("resource\\se\\se60.ogg", 1, -1);
    ASSERT_GT(probe, 0);
    int frame = 1;
    for (EffectCase const& c : cases) {
        GadgetFileSystem& system = bench_.App().system;
        system.seVolume = c.percent;
        system.mute = static_cast<std::uint8_t>(c.mute);
        system.muteType = c.muteType;
        Sound().playSe(c.n, c.quarter);
        ASSERT_EQ(bench_.Run(1), 1);
        ++frame;
        SCOPED_TRACE(testing::Message() << c.percent << "% mute " << c.mute << " type " << c.muteType << " SE " << c.n
                                        << (c.quarter ? " quarter" : ""));
        EXPECT_EQ(ovkit::GetSoundHandleVolumeDb(Sound().effects[c.n]), EngineVolume(c.volume, probe));
        EXPECT_THAT(bench_.SoundsStarted(frame), ElementsAre("SE " + std::to_string(c.n)));
    }
}

TEST_F(Sounds, VolumeFromPercentObeysTheMuteWhenAsked)
{
    GadgetFileSystem& system = bench_.App().system;
    EXPECT_EQ(Sound().volumeFromPercent(0, true), 0);
    EXPECT_EQ(Sound().volumeFromPercent(1, true), 2);
    EXPECT_EQ(Sound().volumeFromPercent(20, true), 51);
    EXPECT_EQ(Sound().volumeFromPercent(100, true), 255);
    system.mute = 1;
    EXPECT_EQ(Sound().volumeFromPercent(100, true), 0);
    EXPECT_EQ(Sound().volumeFromPercent(50, false), 127);
    // A system file's volume out of 0-100 is held to it.
    EXPECT_EQ(Sound().volumeFromPercent(2147483647, false), 255);
    EXPECT_EQ(Sound().volumeFromPercent(-2147483647 - 1, false), 0);
}

TEST_F(Sounds, IdsOutsideTheTablesAreIgnored)
{
    Sound().changeBgm(21, 0, true, true);
    for (int n : {0, 61, -1, 100}) {
        Sound().playSe(n);
    }
    for (int n : {100, -1, 1000}) {
        Sound().changeBgm(n, 0, true, true);
    }
    EXPECT_EQ(Sound().loadBgm(100), -1);
    EXPECT_EQ(Sound().loadBgm(-1), -1);
    ASSERT_EQ(bench_.Run(1), 1);
    EXPECT_THAT(bench_.SoundsStarted(2), ElementsAre("BGM 21"));
    EXPECT_EQ(Sound().currentBgm, 21);
    EXPECT_TRUE(bench_.MusicPlaying(21));
    // bgm.txt's row 100 is not read.
    EXPECT_EQ(Sound().bgm[99].listed, 0);
}

TEST_F(Sounds, ChangeBgmZeroTwiceStopsOnce)
{
    Sound().changeBgm(21, 0, true, true);
    ASSERT_EQ(bench_.Run(10), 10);
    Sound().changeBgm(0, 0, true, true);
    EXPECT_EQ(Sound().currentBgm, 0);
    EXPECT_FALSE(bench_.MusicPlaying(21));
    int const stoppedAt = Sound().bgm[21].resumePosition;
    EXPECT_GT(stoppedAt, 0);
    ovkit::SetSoundCurrentSamplePosition(12345, Sound().bgm[21].handle);
    Sound().changeBgm(0, 0, true, true);
    EXPECT_EQ(Sound().bgm[21].resumePosition, stoppedAt);
    // Not from the start: it resumes where it was set.
    Sound().changeBgm(21, 0, false, true);
    ASSERT_EQ(bench_.Run(1), 1);
    EXPECT_NE(FindHeard(bench_.Frame(), 21, 12345, 600), std::string::npos);
}

TEST_F(Sounds, ThePairSharesItsPositionBothWays)
{
    std::int32_t& phase = bench_.App().player.gameValues[GadgetFilePlayer::WorldCyclePhaseValue];
    Sound().changeBgm(22, 0, true, true);
    ASSERT_EQ(bench_.Run(20), 20);
    EXPECT_THAT(bench_.SoundsStarted(2), ElementsAre("BGM 22"));
    EXPECT_EQ(Sound().pairVolume22, 255);
    EXPECT_EQ(Sound().pairVolume23, 0);
    std::size_t const start = FindHeard(2, 22, 0, 19 * 700);
    ASSERT_NE(start, std::string::npos);
    // Both were loaded with 22.
    EXPECT_GT(Sound().bgm[23].handle, 0);

    phase = 2;
    Sound().changeBgm(23, 0, false, true);
    int const first = Sound().bgm[22].resumePosition;
    EXPECT_EQ(Sound().bgm[23].resumePosition, first);
    // The engine's position runs a few milliseconds ahead of the device.
    EXPECT_NEAR(first, static_cast<double>(bench_.HeardFrameStart(22) - start), Rate / 100);
    EXPECT_EQ(Sound().pairVolume23, 255);
    EXPECT_EQ(Sound().pairVolume22, 0);
    ASSERT_EQ(bench_.Run(10), 10);
    EXPECT_THAT(bench_.SoundsStarted(22), ElementsAre("BGM 23"));
    std::size_t const switched = FindHeard(22, 23, static_cast<std::size_t>(first), 9 * 700);
    ASSERT_NE(switched, std::string::npos);

    phase = 0;
    Sound().changeBgm(22, 0, false, true);
    int const second = Sound().bgm[23].resumePosition;
    EXPECT_NEAR(second, static_cast<double>(static_cast<std::size_t>(first) + bench_.HeardFrameStart(32) - switched), Rate / 100);
    ASSERT_EQ(bench_.Run(5), 5);
    EXPECT_NE(FindHeard(32, 22, static_cast<std::size_t>(second), 4 * 700), std::string::npos);
}

// 24 loops at 11,025 samples, 25 at 500 ms: after the last sample the loop
// point is heard.
TEST_F(Sounds, LoopPointsAreHeardInSamplesAndMilliseconds)
{
    for (auto [n, loop] : {std::pair{24, 11025u}, std::pair{25, 22050u}}) {
        SCOPED_TRACE(n);
        Sound().changeBgm(n, 0, true, true);
        int const start = bench_.Frame() + 1;
        ASSERT_EQ(bench_.Run(80), 80);
        std::size_t const length = music_[n].size() / 2;
        ASSERT_EQ(length, static_cast<std::size_t>(Rate));
        std::size_t const base = FindHeard(start, n, 0, length);
        ASSERT_NE(base, std::string::npos);
        std::vector<std::int16_t> const& heard = bench_.Heard();
        ASSERT_GE(heard.size() / 2, base + length + 8000);
        std::size_t differ = 0;
        for (std::size_t i = 0; i < 8000 * 2; ++i) {
            differ += heard[(base + length) * 2 + i] != music_[n][loop * 2 + i] ? 1 : 0;
        }
        EXPECT_EQ(differ, 0u);
        Sound().changeBgm(0, 0, true, true);
    }
}

TEST_F(Sounds, ALoadRestartsTheCurrentBgmFromItsStart)
{
    Sound().changeBgm(24, 0, true, true);
    ASSERT_EQ(bench_.Run(10), 10);
    EXPECT_EQ(Sound().load(&bench_.App().system, &bench_.App().player), 5);
    EXPECT_EQ(Sound().currentBgm, 24);
    EXPECT_EQ(Sound().pairVolume22, -1);
    EXPECT_EQ(Sound().pairVolume23, -1);
    ASSERT_EQ(bench_.Run(2), 2);
    EXPECT_THAT(bench_.SoundsStarted(12), ElementsAre("BGM 24"));
    EXPECT_NE(FindHeard(12, 24, 0, 1000), std::string::npos);
}

TEST_F(Sounds, F6MutesTheMusicAndTheNextF6PastTheCoolDownBringsItBack)
{
    Sound().changeBgm(24, 0, true, true);
    bench_.KeyAt(5, platform::VK_F6, true);
    bench_.KeyAt(6, platform::VK_F6, false);
    bench_.KeyAt(30, platform::VK_F6, true);  // inside the cool-down: ignored
    bench_.KeyAt(31, platform::VK_F6, false);
    bench_.KeyAt(70, platform::VK_F6, true);
    bench_.KeyAt(71, platform::VK_F6, false);
    ASSERT_EQ(bench_.Run(75), 75);
    EXPECT_GT(Loudest(4), 1000);
    for (int frame : {6, 30, 69}) {
        EXPECT_EQ(Loudest(frame), 0) << frame;
    }
    EXPECT_GT(Loudest(71), 1000);
    EXPECT_EQ(bench_.App().system.mute, 0);
}

// Voice lines: the candidates matching the keys (-1 any), one draw of
// RandomUpTo(count) with the top folded onto the last.
TEST_F(Sounds, ARandomVoiceLineComesFromTheCandidatesWithOneDraw)
{
    struct Case {
        int group, key1, key2;
        std::vector<std::string> candidates;
    };
    Case const cases[] = {
        {5, 10, -1, {"group five a", "group five b"}},
        {5, -1, 1, {"group five a", "group five c"}},
        {5, -1, -1, {"group five a", "group five b", "group five c"}},
        {6, 10, 1, {"group six"}},
        {5, 11, 2, {}},
        {7, -1, -1, {}},
        {10001, -1, -1, {}},
        {0, -1, -1, {}},
    };
    EventTable& events = bench_.App().events;
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.group << " " << c.key1 << " " << c.key2);
        events.clearQueue();
        ovkit::RANDOM_STATE const before = ovkit::RandomState;
        bool const pushed = bench_.App().pushRandomVoiceLine(c.group, c.key1, c.key2);
        if (c.candidates.empty()) {
            EXPECT_FALSE(pushed);
            EXPECT_TRUE(events.queue.empty());
            EXPECT_EQ(std::memcmp(&before, &ovkit::RandomState, sizeof before), 0) << "a number was drawn";
            continue;
        }
        ASSERT_TRUE(pushed);
        ASSERT_EQ(events.queue.size(), 1u);
        ovkit::RANDOM_STATE const after = ovkit::RandomState;
        ovkit::RandomState = before;
        int const count = static_cast<int>(c.candidates.size());
        int const pick = std::min(ovkit::RandomUpTo(count), count - 1);
        ovkit::RandomState = after;
        GadgetEventDetail const& entry = events.queue[0];
        EXPECT_EQ(entry.command, "MSG");
        EXPECT_EQ(entry.lines[0], c.candidates[static_cast<std::size_t>(pick)]);
        EXPECT_EQ(entry.lines[1], "-");
        EXPECT_EQ(entry.speaker, entry.lines[0] == "group five c" ? 11 : 10);
    }
}

TEST_F(Sounds, TheLastVoiceCandidateComesTwiceAsOften)
{
    EventTable& events = bench_.App().events;
    int last = 0;
    int const draws = 3000;
    for (int i = 0; i < draws; ++i) {
        events.clearQueue();
        ASSERT_TRUE(bench_.App().pushRandomVoiceLine(5, 10, -1));
        last += events.queue[0].lines[0] == "group five b" ? 1 : 0;
        EXPECT_EQ(events.queue[0].expression, events.queue[0].lines[0] == "group five b" ? 8 : 7);
    }
    // Two thirds, not a half.
    EXPECT_NEAR(last / static_cast<double>(draws), 2.0 / 3.0, 0.04);
}

}  // namespace

// A table that was never loaded (a fresh application object, as the world's
// tests make) takes music changes without options to read: it keeps which
// music was asked for, and nothing is heard.
TEST(SoundTableUnloaded, MusicChangesNeedNoOptions)
{
    auto app = GameApplication::create();
    app->sound.changeBgm(8, 0, true, true);
    app->sound.applyBgmVolume();
    app->sound.playSe(45);
    EXPECT_EQ(app->sound.currentBgm, 8);
}
