// MP3 through DirectShow (the last decoder): the platform's filters decode the
// whole file into a PCM block. Checked against the compression manager's road
// on the same files, on files without sound, cut and broken files, with
// DirectShow absent, and that each decode lets its GStreamer pipeline go.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "ConvertSupport.h"
#include "LogCapture.h"
#include "Media/MediaTestHooks.h"
#include "OvMemory.h"
#include "OvSoundConvert.h"
#include "OvUseCStrmBaseFilter.h"

using namespace ovkit;

namespace {

using namespace soundtest;

constexpr int EveryOtherDecoder = SOUND_DECODER_WAVE_PCM | SOUND_DECODER_WAVE_ACM | SOUND_DECODER_OGG_VORBIS | SOUND_DECODER_MP3_ACM;

class DirectShowMp3 : public SoundFiles {
protected:
    void SetUp() override
    {
        SoundFiles::SetUp();
        if (!HaveTool("lame")) {
            GTEST_SKIP() << "lame is missing";
        }
        ASSERT_EQ(InitializeSoundConversion(), 0);
    }
    void TearDown() override
    {
        if (!IsSkipped()) {
            EXPECT_EQ(TerminateSoundConversion(), 0);
        }
        EXPECT_EQ(platform::TestLiveFilterGraphs(), 0);
        EXPECT_EQ(platform::TestLiveGstPipelines(), 0);
        EXPECT_EQ(platform::TestLiveFilters(), 0);
        platform::TestResetMedia();
        SoundFiles::TearDown();
    }
    std::string Mp3(std::string const& name, std::string const& sox, std::string const& lame, double seconds = 1.0)
    {
        std::string const wav = Make(name + ".wav", "-b 16 " + sox, seconds);
        std::string const mp3 = dir_.Path() + "/" + name;
        EXPECT_TRUE(RunTool("lame --quiet " + lame + " '" + wav + "' '" + mp3 + "'"));
        return mp3;
    }
    vun2test::LogCapture log_;
};

int MaxDifference(Bytes const& a, Bytes const& b)
{
    int worst = 0;
    for (size_t i = 0; i + 1 < std::min(a.size(), b.size()); i += 2) {
        std::int16_t x;
        std::int16_t y;
        std::memcpy(&x, a.data() + i, 2);
        std::memcpy(&y, b.data() + i, 2);
        worst = std::max(worst, std::abs(x - y));
    }
    return worst;
}

// Both roads keep the encoder's padding; the compression manager's decodes
// the info frame as one frame of silence, which GStreamer's parser drops.
TEST_F(DirectShowMp3, DecodesToTheCompressionManagersPcm)
{
    struct Case {
        char const* name;
        char const* sox;
        char const* lame;
        int channels;
        int rate;
        int infoFrameSamples;  // 0: the file has no info frame
    };
    Case const cases[] = {
        {"stereo.mp3", "", "-b 128 -t", 2, 44100, 0},
        {"mono-lsf.mp3", "-r 22050 -c 1", "-b 32 -m m -t", 1, 22050, 0},
        {"info-frame.mp3", "-r 48000", "-V 4", 2, 48000, 1152},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes const file = ReadFile(Mp3(c.name, c.sox, c.lame));
        Converter acm(file);
        ASSERT_TRUE(acm.Ready());
        ASSERT_EQ(acm->kind, SOUND_CONVERTER_ACM);
        WAVEFORMATEX acmFormat{};
        Bytes const wanted = acm.Whole(&acmFormat);

        Converter show(file, EveryOtherDecoder);
        ASSERT_TRUE(show.Ready());
        EXPECT_EQ(show->kind, SOUND_CONVERTER_MEMORY_PCM);
        WAVEFORMATEX format{};
        GetConverterFormat(show.Get(), &format);
        EXPECT_EQ(format.wFormatTag, 1);
        EXPECT_EQ(format.nChannels, c.channels);
        EXPECT_EQ(format.nSamplesPerSec, static_cast<unsigned>(c.rate));
        EXPECT_EQ(format.wBitsPerSample, 16);
        EXPECT_EQ(format.nAvgBytesPerSec, format.nSamplesPerSec * format.nBlockAlign);
        EXPECT_EQ(show->bufferSize, static_cast<int>(format.nAvgBytesPerSec));
        Bytes const got = show.Whole();
        EXPECT_EQ(GetConvertedTotalBytes(show.Get()), static_cast<int>(got.size()));
        size_t const skip = static_cast<size_t>(c.infoFrameSamples) * acmFormat.nBlockAlign;
        ASSERT_EQ(got.size() + skip, wanted.size());
        Bytes const aligned(wanted.begin() + static_cast<long>(skip), wanted.end());
        // Both decoders are libmpg123's; GStreamer's goes through float, so
        // a sample may round one step apart.
        EXPECT_LE(MaxDifference(got, aligned), 1);
        // Read in pieces and after a seek, as a stream sound reads it.
        int const middle = static_cast<int>(got.size() / format.nBlockAlign / 2);
        SeekConverter(show.Get(), middle);
        size_t const at = static_cast<size_t>(middle) * format.nBlockAlign;
        EXPECT_EQ(show.Next(5000), Bytes(got.begin() + static_cast<long>(at), got.begin() + static_cast<long>(at) + 5000));
    }
}

TEST_F(DirectShowMp3, AbsentDirectShowLeavesTheFileUndecoded)
{
    Bytes const file = ReadFile(Mp3("plain.mp3", "", "-b 128", 0.3));
    platform::TestSetDirectShowAbsent(true);
    Converter show(file, EveryOtherDecoder);
    EXPECT_FALSE(show.Ready());
    EXPECT_TRUE(log_.Contains("MP3変換用 NullRender の作成に失敗しました"));
    // The compression manager's road does not need it.
    Converter acm(file);
    EXPECT_TRUE(acm.Ready());
}

TEST_F(DirectShowMp3, BadFilesFailClearly)
{
    Bytes const good = ReadFile(Mp3("plain.mp3", "", "-b 128 -t", 1.0));
    // Not a sound at all: no decoder chain.
    {
        Bytes noise(20000);
        for (size_t i = 0; i < noise.size(); ++i) {
            noise[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 13);
        }
        Converter show(noise, EveryOtherDecoder);
        EXPECT_FALSE(show.Ready());
        EXPECT_TRUE(log_.Contains("グラフの構築に失敗しました")) << log_.DebugText();
    }
    // Cut in the middle of a frame: what was there, shorter.
    {
        Converter whole(good, EveryOtherDecoder);
        ASSERT_TRUE(whole.Ready());
        Bytes const all = whole.Whole();
        Bytes const cut(good.begin(), good.begin() + static_cast<long>(good.size() / 2 + 77));
        Converter show(cut, EveryOtherDecoder);
        ASSERT_TRUE(show.Ready());
        Bytes const part = show.Whole();
        EXPECT_GT(part.size(), all.size() / 3);
        EXPECT_LT(part.size(), all.size());
    }
    // Frames overwritten with garbage halfway: decodes or fails, never hangs.
    {
        Bytes broken = good;
        for (size_t i = broken.size() / 2; i < broken.size(); i += 7) {
            broken[i] = static_cast<std::uint8_t>(i * 31);
        }
        Converter show(broken, EveryOtherDecoder);
        if (show.Ready()) {
            EXPECT_GE(GetConvertedTotalBytes(show.Get()), 0);
        }
    }
}

// The grabbed PCM block counted in 64 bits: it grows by half again (at least
// 1 MB), and a growth past the largest block the engine's allocator holds
// lets the block go, where a 32-bit sum would wrap and write past it.
TEST(GrabbedPcm, GrowsByHalfAgainAndLetsGoPastTheLargestBlock)
{
    int const blocks = GetTrackedBlockCount();
    SOUND_CONVERTER c{};
    c.pcmBlock = static_cast<unsigned char*>(OV_ALLOC(16));
    c.pcmCapacity = 16;
    Bytes const piece(100, 7);
    auto append = [&] {
        auto* sample = new platform::CMediaSample;
        std::memcpy(sample->Prepare(piece.size(), 0, 0), piece.data(), piece.size());
        EXPECT_EQ(AppendGrabbedPcm(sample, nullptr, nullptr, 0, &c), platform::S_OK);
        sample->Release();
    };
    append();
    EXPECT_EQ(c.pcmSize, 100);
    EXPECT_EQ(c.pcmCapacity, 16 + 1048576);
    EXPECT_EQ(Bytes(c.pcmBlock, c.pcmBlock + 100), piece);
    c.pcmCapacity = 4 << 20;  // a block of that size, as far as the growth can tell
    c.pcmSize = c.pcmCapacity - 10;
    OV_FREE(c.pcmBlock);
    c.pcmBlock = static_cast<unsigned char*>(OV_ALLOC(static_cast<int>(c.pcmCapacity)));
    append();
    EXPECT_EQ(c.pcmCapacity, (4 << 20) * 3 / 2);
    c.pcmCapacity = std::numeric_limits<std::int32_t>::max() - 40;
    c.pcmSize = c.pcmCapacity - 10;
    append();
    EXPECT_EQ(c.pcmBlock, nullptr);
    append();  // nothing more is kept
    EXPECT_EQ(GetTrackedBlockCount(), blocks);
}

// A movie file without sound: the graph is built for its picture, and the
// grabber stays unconnected.
TEST_F(DirectShowMp3, FileWithoutSoundIsRefused)
{
    if (!HaveTool("gst-launch-1.0")) {
        GTEST_SKIP() << "gst-launch-1.0 is missing";
    }
    std::string const movie = dir_.Path() + "/picture.mkv";
    ASSERT_TRUE(RunTool("gst-launch-1.0 -q videotestsrc num-buffers=3 ! video/x-raw,width=32,height=32 ! jpegenc ! matroskamux ! filesink location='" +
                        movie + "'"));
    Converter show(ReadFile(movie), EveryOtherDecoder);
    EXPECT_FALSE(show.Ready());
    EXPECT_TRUE(log_.Contains("音声が含まれていないか、オーディオフォーマットの取得に失敗しました。")) << log_.DebugText();
}

// Every message the graph's bus drops holds its source: one left unfreed kept
// the whole pipeline, its buffers and its threads' state alive after each decode.
TEST_F(DirectShowMp3, EachDecodeLetsItsGStreamerPipelineGo)
{
    Bytes const file = ReadFile(Mp3("short.mp3", "", "-b 128", 0.2));
    for (int i = 0; i < 3; ++i) {
        Converter converter(file, EveryOtherDecoder);
        ASSERT_TRUE(converter.Ready());
        EXPECT_FALSE(converter.Whole().empty());
        EXPECT_EQ(platform::TestLiveGstPipelines(), 0) << "decode " << i;
    }
}

}  // namespace
