// Sound-file conversion on files made by outside tools at test time (sox,
// oggenc, oggdec), checked against their own decoders, and on WAVE images
// built byte by byte for the header rules and the broken files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "ConvertSupport.h"

using namespace ovkit;

namespace {

using namespace soundtest;

// Integer PCM of every depth comes out as the file holds it, equal to sox's own reading.
TEST_F(SoundFiles, WavePcmOfEveryDepthEqualsSox)
{
    struct Case {
        char const* name;
        char const* options;
        int bits;
    };
    // Above 16 bits sox would write the extensible header for a plain wav; wavpcm keeps the format
    // tag at 1, which is checked below.
    Case const cases[] = {
        {"u8.wav", "-b 8 -e unsigned-integer", 8},
        {"s16.wav", "-b 16 -e signed-integer", 16},
        {"s24.wav", "-t wavpcm -b 24 -e signed-integer", 24},
        {"s32.wav", "-t wavpcm -b 32 -e signed-integer", 32},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        std::string const path = Make(c.name, c.options);
        // Raw gets no options, so sox only strips the header and keeps the depth, and both sides
        // can be compared as bytes.
        Bytes const wanted = ReadFile(Raw(path));
        Converter converter(ReadFile(path));
        ASSERT_TRUE(converter.Ready());
        WAVEFORMATEX format{};
        Bytes const got = converter.Whole(&format);
        EXPECT_EQ(format.wFormatTag, 1);
        EXPECT_EQ(format.nChannels, 2);
        EXPECT_EQ(format.nSamplesPerSec, 44100u);
        EXPECT_EQ(format.wBitsPerSample, c.bits);
        // At 24 bits this is 2 * 24 / 8 = 6 bytes a frame, which makes 264600 bytes a second.
        EXPECT_EQ(format.nBlockAlign, 2 * c.bits / 8);
        EXPECT_EQ(format.nAvgBytesPerSec, 44100u * format.nBlockAlign);
        // The total counts output bytes and must still be the whole length after everything has
        // been read. Half a second at 24 bits is 22050 frames of 6 bytes, 132300 in all.
        EXPECT_EQ(GetConvertedTotalBytes(converter.Get()), static_cast<int>(wanted.size()));
        EXPECT_EQ(got, wanted);
    }
}

// Works out each expected sample from the floats sox reads in the same file and asks for exact
// equality, so a converter that rounds instead of truncating fails.
TEST_F(SoundFiles, FloatWaveBecomes16BitTruncatedAndClamped)
{
    // Loud enough to clip: values of 1.0 and above become 32767.
    std::string const path = dir_.Path() + "/float.wav";
    ASSERT_TRUE(RunTool("sox -n -r 22050 -c 1 -b 32 -e floating-point '" + path + "' synth 0.3 sine 300 gain +3"));
    Bytes const floats = ReadFile(Raw(path));
    Converter converter(ReadFile(path));
    ASSERT_TRUE(converter.Ready());
    WAVEFORMATEX format{};
    Bytes const got = converter.Whole(&format);
    EXPECT_EQ(format.wBitsPerSample, 16);
    EXPECT_EQ(format.nBlockAlign, 2);
    // Four-byte floats become two-byte samples. This has to hold before the loop, which indexes
    // both buffers by the same sample number.
    ASSERT_EQ(got.size(), floats.size() / 2);
    int clipped = 0;
    for (size_t i = 0; i < got.size() / 2; ++i) {
        float value;
        std::memcpy(&value, floats.data() + 4 * i, 4);
        // Scaling by a power of two in double is exact, so the cast below is the only step that
        // drops anything.
        double const scaled = value * 32768.0;
        // The limits are tested before the cast: 0.99999 scales to 32767.67 and takes the upper
        // limit, while 0.00005 scales to 1.64 and is cut to 1.
        int const wanted = scaled >= 32767 ? 32767 : scaled <= -32768 ? -32768 : static_cast<int>(scaled);
        clipped += wanted == 32767 ? 1 : 0;
        std::int16_t sample;
        std::memcpy(&sample, got.data() + 2 * i, 2);
        ASSERT_EQ(sample, wanted) << i;
    }
    // Fails if the signal is no longer loud enough, since the clamp would then go untested.
    EXPECT_GT(clipped, 0);
}

// Two Vorbis decoders may round differently, so the samples are compared by signal-to-noise ratio
// while the lengths must match exactly.
TEST_F(SoundFiles, OggVorbisEqualsOggdecAndSeeksToASample)
{
    if (!HaveTool("oggenc") || !HaveTool("oggdec")) {
        GTEST_SKIP() << "vorbis-tools are missing";
    }
    std::string const wav = Make("tone.wav", "-b 16", 2.0);
    std::string const ogg = dir_.Path() + "/tone.ogg";
    ASSERT_TRUE(RunTool("oggenc -Q -q 3 -o '" + ogg + "' '" + wav + "'"));
    std::string const decoded = dir_.Path() + "/tone.raw";
    // Headerless, 16 bits, little-endian and signed: the layout the converter delivers by default.
    ASSERT_TRUE(RunTool("oggdec -Q -R -b 16 -e 0 -s 1 -o '" + decoded + "' '" + ogg + "'"));
    Bytes const wanted = ReadFile(decoded);

    Bytes const file = ReadFile(ogg);
    {
        // The WAVE decoder refuses it; the Vorbis decoder takes it.
        Converter masked(file, SOUND_DECODER_OGG_VORBIS);
        EXPECT_FALSE(masked.Ready());
    }
    Converter converter(file);
    ASSERT_TRUE(converter.Ready());
    WAVEFORMATEX format{};
    Bytes const whole = converter.Whole(&format);
    EXPECT_EQ(format.nChannels, 2);
    EXPECT_EQ(format.nSamplesPerSec, 44100u);
    // Checked separately because SignalToNoise ignores whatever one side has beyond the other.
    EXPECT_EQ(whole.size(), wanted.size());
    EXPECT_EQ(GetConvertedTotalBytes(converter.Get()), static_cast<int>(whole.size()));
    // The threshold is tight: at this loudness an error of one step in every sample would already
    // give only about 84 dB.
    EXPECT_GT(SignalToNoise(wanted, whole), 90.0);

    // A seek to a sample continues there; one within 15 bytes does nothing.
    int const sample = 30000;
    // The converter has just been read to its end, so this seek goes backwards. Its argument
    // counts sample frames, not bytes.
    SeekConverter(converter.Get(), sample);
    Bytes const after = converter.Next(4096);
    // A frame is two channels of 2 bytes, so frame 30000 starts at byte 120000, well inside the
    // 352800 bytes of two seconds.
    Bytes const there(whole.begin() + sample * 4, whole.begin() + sample * 4 + 4096);
    EXPECT_GT(SignalToNoise(there, after), 90.0);
    // outputPosition counts bytes while SeekConverter takes frames, hence the division by 4. After
    // an exact seek and a full read it is 124096, which is frame 31024; asking for frame 31027 is
    // 12 bytes ahead.
    int const position = converter->outputPosition;
    SeekConverter(converter.Get(), position / 4 + 3);  // 12 bytes away
    EXPECT_EQ(converter->outputPosition, position);

    // One byte per sample: unsigned 8-bit.
    Converter eight(file, 0, 1);
    ASSERT_TRUE(eight.Ready());
    Bytes const bytes = eight.Whole(&format);
    EXPECT_EQ(format.wBitsPerSample, 8);
    ASSERT_EQ(bytes.size(), whole.size() / 2);
    // Unsigned 8-bit samples are centred on 128, so each is shifted and scaled back before
    // comparing. The tolerance of 512 is two 8-bit steps: a wide sample of 1000 may come out as
    // 131 (768) or 132 (1024).
    for (size_t i = 1000; i < 1100; ++i) {
        std::int16_t wide;
        std::memcpy(&wide, whole.data() + 2 * i, 2);
        EXPECT_NEAR((static_cast<int>(bytes[i]) - 128) * 256, wide, 512) << i;
    }
}

// ---------------------------------------------------------------- WAVE images by hand
TEST(WaveImages, ChunkRulesAndFormatCompletion)
{
    // Taken before the first converter, so the check at the end covers refused images as well as
    // accepted ones.
    int const blocks = GetTrackedBlockCount();
    // Three stereo frames of 4 bytes, the 12 bytes most accepted cases expect.
    Bytes const pcm = Samples16({1, -1, 2, -2, 3, -3});
    Bytes const odd = {1, 2, 3};
    struct Case {
        char const* name;
        Bytes file;
        int bytes;  // expected PCM bytes, -1 refused
    };
    // Accepted images come first, refused ones after. With block 4 and two channels, missing bits
    // work out as 16. Data cut to 10 bytes holds two whole frames, so 8 bytes come out, and a
    // declared size of 1012 still gives the 12 present. A block of 6 contradicts two 16-bit
    // channels, and a rate of 1000000000 with 4-byte blocks means 4000000000 bytes a second, more
    // than a signed 32-bit number holds.
    Case const cases[] = {
        {"plain", Wave({{"fmt ", Fmt(1, 2, 8000, 32000, 4, 16)}, {"data", pcm}}), 12},
        {"bext first", Wave({{"bext", odd}, {"fmt ", Fmt(1, 2, 8000, 32000, 4, 16)}, {"data", pcm}}), 12},
        {"odd chunk padded", Wave({{"fmt ", Fmt(1, 2, 8000, 32000, 4, 16)}, {"LIST", odd}, {"data", pcm}}), 12},
        {"16-byte fmt, bits derived", Wave({{"fmt ", Fmt(1, 2, 8000, 32000, 4, 0, false)}, {"data", pcm}}), 12},
        {"average bytes mended", Wave({{"fmt ", Fmt(1, 2, 8000, 0, 4, 16)}, {"data", pcm}}), 12},
        {"long fmt", Wave({{"fmt ", [] { Bytes f = Fmt(1, 2, 8000, 32000, 4, 16); f.resize(40, 7); return f; }()},
                              {"data", pcm}}),
            12},
        {"data size lies long", Wave({{"fmt ", Fmt(1, 2, 8000, 32000, 4, 16)}, {"data", pcm}}, 1000), 12},
        {"data cut mid-frame", Wave({{"fmt ", Fmt(1, 2, 8000, 32000, 4, 16)}, {"data", Bytes(pcm.begin(), pcm.end() - 2)}}),
            8},
        {"no channels", Wave({{"fmt ", Fmt(1, 0, 8000, 32000, 4, 16)}, {"data", pcm}}), -1},
        {"no block", Wave({{"fmt ", Fmt(1, 2, 8000, 32000, 0, 16)}, {"data", pcm}}), -1},
        {"rate 0", Wave({{"fmt ", Fmt(1, 2, 0, 0, 4, 16)}, {"data", pcm}}), -1},
        {"8,000 channels", Wave({{"fmt ", Fmt(1, 8000, 39936, 0, 32000, 0)}, {"data", pcm}}), -1},
        {"rate of a billion", Wave({{"fmt ", Fmt(1, 2, 1000000000, 0, 4, 16)}, {"data", pcm}}), -1},
        {"float rate of a billion", Wave({{"fmt ", Fmt(3, 1, 1000000000, 0, 4, 32)}, {"data", pcm}}), -1},
        {"block disagrees", Wave({{"fmt ", Fmt(1, 2, 8000, 32000, 6, 16)}, {"data", pcm}}), -1},
        {"12 bits", Wave({{"fmt ", Fmt(1, 2, 8000, 32000, 4, 12)}, {"data", pcm}}), -1},
        {"16-bit float", Wave({{"fmt ", Fmt(3, 2, 8000, 32000, 4, 16)}, {"data", pcm}}), -1},
        {"64-bit float", Wave({{"fmt ", Fmt(3, 1, 8000, 64000, 8, 64)}, {"data", pcm}}), -1},
        {"fmt too short", Wave({{"fmt ", Bytes(10, 1)}, {"data", pcm}}), -1},
        {"no data chunk", Wave({{"fmt ", Fmt(1, 2, 8000, 32000, 4, 16)}}), -1},
        {"data before fmt", Wave({{"data", pcm}, {"fmt ", Fmt(1, 2, 8000, 32000, 4, 16)}}), -1},
        {"second bext not first", Wave({{"bext", odd}, {"bext", odd}, {"fmt ", Fmt(1, 2, 8000, 32000, 4, 16)},
                                          {"data", pcm}}),
            -1},
        {"chunk past the end", Wave({{"fmt ", Fmt(1, 2, 8000, 32000, 4, 16)}, {"LIST", Bytes(4, 0)}}), -1},
        {"compressed tag", Wave({{"fmt ", Fmt(2, 2, 8000, 32000, 4, 4)}, {"data", pcm}}), -1},
        {"empty", Bytes{}, -1},
        {"only RIFF", Bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0}, -1},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // No decoder is masked here, so a refusal means that none of them took the image.
        Converter converter(c.file);
        if (c.bytes < 0) {
            EXPECT_FALSE(converter.Ready());
            continue;
        }
        ASSERT_TRUE(converter.Ready());
        WAVEFORMATEX format{};
        Bytes const got = converter.Whole(&format);
        // The same values are expected of every accepted image, even where its header has 0 for
        // the bits or the average, or a longer fmt chunk.
        EXPECT_EQ(format.wBitsPerSample, 16);
        EXPECT_EQ(format.nAvgBytesPerSec, 32000u);
        EXPECT_EQ(format.cbSize, 0);
        EXPECT_EQ(got, Bytes(pcm.begin(), pcm.begin() + c.bytes));
        // Block by block gives the same.
        SeekConverter(converter.Get(), 0);
        // These images give at most 12 bytes, so a position reached by reading them lies within
        // the 15 bytes in which a seek does nothing. At 100 the next seek has to act.
        converter->outputPosition = 100;  // force the seek
        SeekConverter(converter.Get(), 0);
        // Asks for more than the image holds; the short count trims the result, so equality also
        // shows that nothing extra was delivered.
        EXPECT_EQ(converter.Next(100), got);
    }
    EXPECT_EQ(GetTrackedBlockCount(), blocks);
}

// Feeds chosen float values where the sox test has only a sine, so both limits, tiny values of
// either sign and a NaN are each met once or more.
TEST(WaveImages, FloatSamplesAreTruncatedTowardZero)
{
    Bytes data;
    // The last two numbers before NAN scale to 0.5 and -0.5. Truncation makes both 0, where
    // rounding down would turn the negative one into -1.
    for (float v : {0.5f, -0.5f, 0.99999f, -1.0f, 2.0f, -2.0f, 1.0f / 65536.0f, -1.0f / 65536.0f, NAN}) {
        std::uint32_t bits;
        // Put32 takes an integer, so the float's bit pattern is copied over; a cast would convert
        // the value instead.
        std::memcpy(&bits, &v, 4);
        Put32(data, bits);
    }
    Bytes const file = Wave({{"fmt ", Fmt(3, 1, 1000, 4000, 4, 32)}, {"data", data}});
    Converter converter(file);
    ASSERT_TRUE(converter.Ready());
    // Nine floats become nine 2-byte samples: the total is in output bytes, not the 36 bytes in
    // the file.
    EXPECT_EQ(GetConvertedTotalBytes(converter.Get()), 18);
    Bytes const got = converter.Whole();
    // 0.5 * 32768 is 16384. Both 0.99999 and 2.0 end at 32767, -1.0 reaches -32768 exactly, -2.0
    // is clamped to it, and NaN comes out as silence.
    EXPECT_EQ(got, Samples16({16384, -16384, 32767, -32768, 32767, -32768, 0, 0, 0}));
}

}  // namespace
