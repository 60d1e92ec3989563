// Compressed sound files through the compression manager: WAVE files of every
// codec it brings and MP3 files, made by sox and lame at test time and checked
// against their own decoders; the MPEG frame scan and its tags; extensible
// WAVE; broken files; and the compression manager's calls themselves.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ConvertSupport.h"
#include "Media/Media.h"
#include "Media/MediaTestHooks.h"
#include "Modules/ModulesTestHooks.h"

using namespace ovkit;

namespace {

using namespace soundtest;

// Decodes generated and hand-built sound files through Converter and compares the result with what
// sox and lame decode from the same files. A test typically makes a file, loads its bytes, opens a
// Converter on them, and then reads the sound whole, in pieces or after seeks. The fixture starts
// the sound conversion before each test and shuts it down afterwards, and it fails a test that
// leaves a compression stream open. Tests that need lame are skipped where it is missing. The
// frame header and compression manager tests at the end of their sections call those functions
// directly, without the fixture.
class CompressedFiles : public SoundFiles {
protected:
    void SetUp() override
    {
        SoundFiles::SetUp();
        ASSERT_EQ(InitializeSoundConversion(), 0);
    }
    void TearDown() override
    {
        // Conversion is shut down before the streams are counted, so streams that it closes itself
        // are not taken for leaks. The media switches are reset only after the count.
        EXPECT_EQ(TerminateSoundConversion(), 0);
        EXPECT_EQ(platform::TestLiveAcmStreams(), 0);
        platform::TestResetMedia();
        SoundFiles::TearDown();
    }
};

// The index counts 16-bit values, not sample frames: in stereo data, index 3 is the right channel
// of the second frame. The value is copied out bytewise, which needs no alignment.
std::int16_t SampleAt(Bytes const& pcm, size_t index)
{
    std::int16_t value;
    std::memcpy(&value, pcm.data() + 2 * index, 2);
    return value;
}

// Piece by piece with an odd request size gives what the whole decode gives.
Bytes InPieces(Converter& converter, int piece)
{
    // Rewinds first, because the callers have usually read the converter to its end already.
    SeekConverter(converter.Get(), 0);
    Bytes all;
    for (;;) {
        Bytes const got = converter.Next(piece);
        // An empty piece marks the end of the sound, so a last piece shorter than requested is
        // still appended.
        if (got.empty()) {
            return all;
        }
        all.insert(all.end(), got.begin(), got.end());
    }
}

// Every codec of the compression manager against sox's own decoder: equal
// sample for sample, the last block's fill past sox's sample count aside.
TEST_F(CompressedFiles, WaveCodecsEqualSox)
{
    struct Case {
        char const* name;
        char const* options;
        int tag;
        int channels;
        int blockSamples;  // output samples the last block may add
    };
    // The fill limits follow from the block layout. A 512-byte IMA stereo block has 4 header bytes
    // per channel, leaving 504 bytes or 1,008 four-bit codes, 504 per channel. The sample stored
    // in the header makes 505. A-law and u-law code each sample on its own and have no fill, hence
    // 0.
    Case const cases[] = {
        {"ima-stereo.wav", "-e ima-adpcm", 0x11, 2, 505},
        {"ima-mono.wav", "-r 22050 -c 1 -e ima-adpcm", 0x11, 1, 1017},
        {"ms-stereo.wav", "-e ms-adpcm", 2, 2, 2036},
        {"ms-mono.wav", "-r 8000 -c 1 -e ms-adpcm", 2, 1, 500},
        {"alaw.wav", "-e a-law", 6, 2, 0},
        {"ulaw.wav", "-r 8000 -c 1 -e u-law", 7, 1, 0},
        {"gsm.wav", "-r 8000 -c 1 -e gsm-full-rate", 0x31, 1, 320},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        std::string const path = Make(c.name, c.options, 1.3);
        Bytes const file = ReadFile(path);
        // Makes sure that the format tag read next, bytes 20 and 21 with the low byte first, lies
        // inside the file.
        ASSERT_GT(file.size(), 22u);
        EXPECT_EQ(file[20] | file[21] << 8, c.tag);
        Bytes const wanted = ReadFile(Raw(path, "-e signed-integer -b 16"));
        Converter converter(file);
        ASSERT_TRUE(converter.Ready());
        EXPECT_EQ(converter->kind, SOUND_CONVERTER_ACM);
        WAVEFORMATEX format{};
        Bytes const whole = converter.Whole(&format);
        EXPECT_EQ(format.wFormatTag, 1);
        EXPECT_EQ(format.nChannels, c.channels);
        EXPECT_EQ(format.wBitsPerSample, 16);
        EXPECT_EQ(format.nAvgBytesPerSec, format.nSamplesPerSec * format.nBlockAlign);
        // The size announced from the headers has to agree with the bytes really decoded.
        EXPECT_EQ(GetConvertedTotalBytes(converter.Get()), static_cast<int>(whole.size()));
        ASSERT_GE(whole.size(), wanted.size());
        // The surplus may reach one full block and no more: for IMA stereo 505 * 2 channels * 2
        // bytes = 2,020 bytes. With a limit of 0 the sizes must be equal.
        EXPECT_LT(whole.size() - wanted.size(), static_cast<size_t>(c.blockSamples * c.channels * 2 + 1));
        EXPECT_TRUE(std::equal(wanted.begin(), wanted.end(), whole.begin()));
        // A request of 3,001 sample frames is no multiple of any block length in the table, so
        // pieces end in the middle of blocks and the rest has to be carried over.
        EXPECT_EQ(InPieces(converter, 3001 * 2 * c.channels), whole);
    }
}

// Seeks land on the sample asked for; going back to the loop start takes the
// loop stream, which was kept near it while playing.
TEST_F(CompressedFiles, SeeksAndLoopStartsInCompressedData)
{
    for (char const* options : {"-e ima-adpcm", "-r 8000 -c 1 -e gsm-full-rate"}) {
        SCOPED_TRACE(options);
        Bytes const file = ReadFile(Make("seek.wav", options, 3.0));
        Converter converter(file);
        ASSERT_TRUE(converter.Ready());
        Bytes const whole = converter.Whole();
        int const block = converter->outputFormat.nBlockAlign;
        int const samples = static_cast<int>(whole.size()) / block;
        // The order mixes directions: to the middle, back to near the start, forward to the last
        // 100 samples, and back again. The third read ends exactly at the end of the sound.
        for (int sample : {samples / 2, 17, samples - 100, samples / 3}) {
            SCOPED_TRACE(sample);
            SeekConverter(converter.Get(), sample);
            // Positions are kept in output bytes, so the sample number is multiplied by the size
            // of one sample frame.
            EXPECT_EQ(converter->outputPosition, sample * block);
            Bytes const got = converter.Next(100 * block);
            EXPECT_EQ(got, Bytes(whole.begin() + sample * block, whole.begin() + (sample + 100) * block));
        }
        int const loopSample = samples / 2;
        // The loop start is set before playing from 0, because the loop stream gets its position
        // while the data passes by.
        SetConverterLoopStart(converter.Get(), loopSample);
        SeekConverter(converter.Get(), 0);
        while (!converter.Next(4096).empty()) {
        }
        // The loop stream has to stop at or before the loop start, since it can only decode
        // forwards from there. It may lag behind by less than 10,240 bytes plus the buffer size,
        // which keeps the way back short.
        EXPECT_GT(converter->acmLoopOutputPosition, loopSample * block - 10240 - converter->bufferSize);
        EXPECT_LE(converter->acmLoopOutputPosition, loopSample * block);
        // Remembered before the seek, so that the check below can tell a takeover of this stream
        // from a main stream that was merely rewound.
        platform::HACMSTREAM const loopStream = converter->acmLoopStream;
        SeekConverter(converter.Get(), loopSample);
        EXPECT_EQ(converter->acmStream, loopStream) << "the loop stream took over";
        // The bytes after the takeover must be exact too: the gap between the loop stream's
        // position and the loop start has to be decoded and dropped.
        EXPECT_EQ(converter.Next(64 * block), Bytes(whole.begin() + loopSample * block, whole.begin() + (loopSample + 64) * block));
    }
}

// ---------------------------------------------------------------- MP3
// The offset of `part` in `whole` that matches best, within `range` samples.
size_t BestOffset(Bytes const& whole, Bytes const& part, size_t range)
{
    size_t best = 0;
    double bestNoise = -1;
    // At most 20,000 values are compared per offset, which bounds the work of trying thousands of
    // offsets.
    size_t const n = std::min<size_t>(part.size() / 2, 20000);
    // Stops where the compared stretch would run past the end. If it does not fit even once, the
    // result stays 0.
    for (size_t offset = 0; offset < range && (offset + n) * 2 <= whole.size(); ++offset) {
        double noise = 0;
        // Only every seventh value is used. The step is odd, so in stereo data it visits both
        // channels in turn.
        for (size_t i = 0; i < n; i += 7) {
            double const d = SampleAt(whole, offset + i) - SampleAt(part, i);
            noise += d * d;
        }
        // The negative start value means that no offset has been tried yet; on equal noise the
        // earlier offset is kept.
        if (bestNoise < 0 || noise < bestNoise) {
            bestNoise = noise;
            best = offset;
        }
    }
    return best;
}

TEST_F(CompressedFiles, Mp3EqualsLameDecoderAfterAligningTheStart)
{
    if (!HaveTool("lame")) {
        GTEST_SKIP() << "lame is missing";
    }
    struct Case {
        char const* name;
        char const* wave;   // sox options of the source
        char const* lame;   // encoder options
        int channels;
        int rate;
        // Samples per channel in one frame: 1,152 for the MPEG-1 rates and 576 for the lower ones.
        int frameSamples;
    };
    // The cases differ in what stands around the frames (an info frame or none, a tag in front or
    // behind) and in the frames themselves (mono, low rates, variable bitrate).
    Case const cases[] = {
        {"plain.mp3", "", "-b 128", 2, 44100, 1152},
        {"no-info-frame.mp3", "", "-b 96 -t --resample 44.1", 2, 44100, 1152},
        {"id3v2.mp3", "", "-b 128 --add-id3v2 --tt vun2", 2, 44100, 1152},
        {"id3v1.mp3", "", "-b 128 --id3v1-only --tt vun2", 2, 44100, 1152},
        {"mono-lsf.mp3", "-r 22050 -c 1", "-b 32 -m m", 1, 22050, 576},
        {"vbr.mp3", "-r 48000", "-V 4", 2, 48000, 1152},
        // Two seconds in one 2,048-byte piece: more than the conversion buffer holds.
        {"8kbps.mp3", "-r 16000 -c 1", "-b 8 -m m --resample 16", 1, 16000, 576},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        std::string const wav = Make(std::string(c.name) + ".wav", std::string("-b 16 ") + c.wave, 2.0);
        std::string const mp3 = dir_.Path() + "/" + c.name;
        ASSERT_TRUE(RunTool(std::string("lame --quiet ") + c.lame + " '" + wav + "' '" + mp3 + "'"));
        // The MP3 file is decoded again by lame itself, so the reference contains the same coding
        // losses as the output under test.
        ASSERT_TRUE(RunTool("lame --quiet --decode '" + mp3 + "' '" + mp3 + ".wav'"));
        Bytes const wanted = ReadFile(Raw(mp3 + ".wav"));
        Bytes const file = ReadFile(mp3);
        Converter converter(file);
        ASSERT_TRUE(converter.Ready());
        EXPECT_EQ(converter->kind, SOUND_CONVERTER_ACM);
        WAVEFORMATEX format{};
        Bytes const whole = converter.Whole(&format);
        EXPECT_EQ(format.nChannels, c.channels);
        EXPECT_EQ(format.nSamplesPerSec, static_cast<unsigned>(c.rate));
        // Every frame the scan counted comes out whole.
        int const frames = converter->acmTotalSamples / c.frameSamples;
        // The division drops any remainder, so this holds only if the sample count is a whole
        // number of frames.
        EXPECT_EQ(frames * c.frameSamples, converter->acmTotalSamples);
        EXPECT_EQ(whole.size(), static_cast<size_t>(converter->acmTotalSamples) * format.nBlockAlign);
        EXPECT_EQ(GetConvertedTotalBytes(converter.Get()), static_cast<int>(whole.size()));
        // lame's decoder trims the encoder's start; line the two up by content.
        size_t const offset = BestOffset(whole, wanted, 2 * 2304 * c.channels);
        // The offset counts 16-bit values, so it is doubled to get bytes.
        size_t const start = offset * 2;
        // The reference must lie completely inside the output after the shift; otherwise the
        // comparison would run past the end.
        ASSERT_LE(start + wanted.size(), whole.size());
        double const snr = SignalToNoise(wanted, Bytes(whole.begin() + static_cast<long>(start), whole.end()));
        // Two decoders may round differently, so closeness is asked for here, where the WAVE
        // codecs above must match byte for byte.
        EXPECT_GT(snr, 60.0);
        // 10,007 sample frames are no multiple of 576 or 1,152, so requests end inside MP3 frames.
        EXPECT_EQ(InPieces(converter, 10007 * format.nBlockAlign), whole);
        // A seek after a loop start, then back to it.
        int const loopSample = static_cast<int>(whole.size() / format.nBlockAlign / 2);
        SetConverterLoopStart(converter.Get(), loopSample);
        SeekConverter(converter.Get(), 0);
        // Reads to the end, so that the following seek goes backwards past data already decoded.
        while (!converter.Next(8192).empty()) {
        }
        SeekConverter(converter.Get(), loopSample);
        size_t const at = static_cast<size_t>(loopSample) * format.nBlockAlign;
        EXPECT_EQ(converter.Next(4000), Bytes(whole.begin() + static_cast<long>(at), whole.begin() + static_cast<long>(at) + 4000));
    }
}

// Builds an ID3v2.4 tag with a footer: 10 header bytes, the body and 10 footer bytes. The flag
// 0x10 announces the footer. The size field covers the body alone, so a reader has to add 20 bytes
// to get past the tag.
Bytes Id3v24WithFooter(size_t bodyBytes)
{
    Bytes tag = {'I', 'D', '3', 4, 0, 0x10};
    // The size is stored in four bytes of seven bits each, high part first, so no size byte can
    // look like a frame sync. For 300 they are 0, 0, 2 and 44, as 2 * 128 + 44 = 300.
    for (int shift : {21, 14, 7, 0}) {
        tag.push_back(static_cast<std::uint8_t>((bodyBytes >> shift) & 0x7F));
    }
    // A body that looks like frame sync, to prove it is skipped unread.
    for (size_t i = 0; i < bodyBytes; ++i) {
        tag.push_back(i % 2 == 0 ? 0xFF : 0xFB);
    }
    Bytes footer = {'3', 'D', 'I', 4, 0, 0x10};
    // Bytes 6 to 9 of the header are the size, which the footer repeats.
    footer.insert(footer.end(), tag.begin() + 6, tag.begin() + 10);
    tag.insert(tag.end(), footer.begin(), footer.end());
    return tag;
}

TEST_F(CompressedFiles, Mp3TagsAreLeftOutOfTheData)
{
    if (!HaveTool("lame")) {
        GTEST_SKIP() << "lame is missing";
    }
    std::string const wav = Make("t.wav", "-b 16", 1.0);
    // The option -t leaves out the info frame, so the file starts with ordinary sound frames.
    ASSERT_TRUE(RunTool("lame --quiet -b 128 -t '" + wav + "' '" + wav + ".mp3'"));
    Bytes const plain = ReadFile(wav + ".mp3");
    Bytes tagged = Id3v24WithFooter(300);
    size_t const tagBytes = tagged.size();
    tagged.insert(tagged.end(), plain.begin(), plain.end());
    Bytes v1 = {'T', 'A', 'G'};
    // An ID3v1 tag is the last 128 bytes of a file and starts with "TAG".
    v1.resize(128, 0xFF);  // sync-like bytes again
    tagged.insert(tagged.end(), v1.begin(), v1.end());

    Converter reference(plain);
    Converter converter(tagged);
    ASSERT_TRUE(reference.Ready());
    ASSERT_TRUE(converter.Ready());
    // The data begins after the whole tag of 10 + 300 + 10 = 320 bytes, footer included.
    EXPECT_EQ(converter->dataStart, static_cast<int>(tagBytes));
    // Equal to the plain file's size, so the 128 bytes at the end are left out as well.
    EXPECT_EQ(converter->dataSize, static_cast<int>(plain.size()));
    EXPECT_EQ(converter->acmTotalSamples, reference->acmTotalSamples);
    EXPECT_EQ(converter.Whole(), reference.Whole());
}

TEST(MpegFrameHeaders, FieldsAndRefusals)
{
    struct Case {
        std::uint8_t b[4];
        // 0 means the header was read, -1 that the sync is there but a field is refused, and -2
        // that there is no sync.
        int result;
        int bitrate;
        int rate;
        int channels;
        int bytes;
        int samples;
    };
    Case const cases[] = {
        {{0xFF, 0xFB, 0x90, 0x44}, 0, 128, 44100, 2, 417, 1152},   // MPEG-1 layer III
        {{0xFF, 0xFB, 0x92, 0xC4}, 0, 128, 44100, 1, 418, 1152},   // padded, mono
        {{0xFF, 0xF3, 0x40, 0xC4}, 0, 32, 22050, 1, 104, 576},     // MPEG-2 layer III
        {{0xFF, 0xFD, 0x94, 0x00}, 0, 160, 48000, 2, 480, 1152},   // MPEG-1 layer II
        {{0xFF, 0xFF, 0x44, 0x00}, 0, 128, 48000, 2, 128, 384},    // MPEG-1 layer I
        {{0xFF, 0xF9, 0x90, 0x00}, -1, 0, 0, 0, 0, 0},             // reserved layer
        {{0xFF, 0xFB, 0xF0, 0x00}, -1, 0, 0, 0, 0, 0},             // bitrate index 15
        {{0xFF, 0xFB, 0x0C, 0x00}, -1, 0, 0, 0, 0, 0},             // rate index 3 (and free format)
        {{0xFF, 0xFB, 0x00, 0x00}, -1, 0, 0, 0, 0, 0},             // free format
        {{0xFF, 0xE3, 0x90, 0x00}, -2, 0, 0, 0, 0, 0},             // MPEG 2.5 sync
        {{0xFE, 0xFB, 0x90, 0x00}, -2, 0, 0, 0, 0, 0},
    };
    for (Case const& c : cases) {
        MPEG_FRAME_HEADER h{};
        SCOPED_TRACE(testing::Message() << std::hex << int{c.b[1]} << " " << int{c.b[2]});
        // Stops at a wrong result, so the fields below are looked at only when the outcome is the
        // expected one.
        ASSERT_EQ(ParseMpegAudioFrameHeader(c.b, &h), c.result);
        if (c.result == 0) {
            EXPECT_EQ(h.bitrate, c.bitrate);
            EXPECT_EQ(h.sampleRate, c.rate);
            EXPECT_EQ(h.channels, c.channels);
            EXPECT_EQ(h.frameBytes, c.bytes);
            EXPECT_EQ(h.frameSamples, c.samples);
        }
    }
}

// ---------------------------------------------------------------- extensible WAVE
Bytes Extensible(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits, std::uint16_t validBits,
    std::uint16_t subTag)
{
    // Bytes in one sample frame, for example 2 channels * 32 bits / 8 = 8.
    auto const block = static_cast<std::uint16_t>(channels * bits / 8);
    Bytes f = Fmt(0xFFFE, channels, rate, rate * block, block, bits, false);
    // The 22 bytes of the extension are 2 for the valid bits, 4 for the channel mask and 16 for
    // the sub-format. The sub-format consists of subTag and 14 bytes that are the same for every
    // format built here.
    Put16(f, 22);
    Put16(f, validBits);
    Put32(f, 3);
    Put16(f, subTag);
    for (std::uint8_t b : {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}) {
        f.push_back(b);
    }
    return f;
}

// Extensible PCM is read as the plain PCM it holds; extensible 32-bit float
// becomes 16-bit PCM as plain float files do; other sub-formats are refused.
TEST_F(CompressedFiles, ExtensibleWaveThroughTheCompressionManager)
{
    std::string const s24 = Make("e24.wav", "-b 24");
    Bytes const file24 = ReadFile(s24);
    // Confirms that sox really wrote the extensible form for 24 bits; otherwise the test would
    // only exercise plain PCM.
    ASSERT_EQ(file24[20] | file24[21] << 8, 0xFFFE);
    std::string const six = Make("e6.wav", "-b 16 -c 6");
    for (std::string const& path : {s24, six}) {
        SCOPED_TRACE(path);
        Converter converter(ReadFile(path));
        ASSERT_TRUE(converter.Ready());
        WAVEFORMATEX format{};
        // PCM passes through unchanged, so 24-bit and six-channel data must equal sox's raw output
        // byte for byte.
        EXPECT_EQ(converter.Whole(&format), ReadFile(Raw(path)));
        EXPECT_EQ(format.wFormatTag, 1);
    }
    // Each float is made of two 16-bit halves, the low one first: 0 and 0x3F00 give 0x3F000000,
    // which is 0.5. Scaled by 32768 this becomes 16384, and 2.0 is limited to 32767.
    Bytes const floats = Samples16({0, 0x3F00, 0, 0xBF00, 0, 0x4000, 0, 0});  // 0.5, -0.5, 2.0, 0.0 as floats
    struct Case {
        char const* name;
        Bytes fmt;
        Bytes data;
        Bytes wanted;  // empty: refused
    };
    // The 20-bit case keeps its three bytes as they are, because the container size decides the
    // layout. In the last case the format chunk still announces 22 extension bytes, but only 14 of
    // them are left.
    Case const cases[] = {
        {"float", Extensible(2, 8000, 32, 32, 3), floats, Samples16({16384, -16384, 32767, 0})},
        {"20 bits in 24", Extensible(1, 8000, 24, 20, 1), Bytes{0x10, 0x20, 0x30}, Bytes{0x10, 0x20, 0x30}},
        {"valid bits above the container", Extensible(1, 8000, 16, 24, 1), Samples16({5}), {}},
        {"sub-format ADPCM", Extensible(1, 8000, 16, 16, 2), Samples16({5}), {}},
        {"64-bit float", Extensible(1, 8000, 64, 64, 3), Bytes(8, 0), {}},
        {"extension cut short", [] { Bytes f = Extensible(1, 8000, 16, 16, 1); f.resize(f.size() - 8); return f; }(),
            Samples16({5}), {}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Converter converter(Wave({{"fmt ", c.fmt}, {"data", c.data}}));
        // An empty wanted list stands for a refusal, so one comparison covers both outcomes.
        EXPECT_EQ(converter.Ready(), !c.wanted.empty());
        if (converter.Ready()) {
            EXPECT_EQ(converter.Whole(), c.wanted);
        }
    }
}

// ---------------------------------------------------------------- broken and refused files
TEST_F(CompressedFiles, BrokenCompressedFilesGiveShorterSoundsOrFail)
{
    Bytes const ima = ReadFile(Make("ima.wav", "-e ima-adpcm", 1.0));
    Bytes const ms = ReadFile(Make("ms.wav", "-e ms-adpcm", 1.0));
    Bytes const gsm = ReadFile(Make("gsm.wav", "-r 8000 -c 1 -e gsm-full-rate", 1.0));
    // The undamaged sound, against which the cut IMA file is compared.
    Bytes const imaWhole = Converter(ima).Whole();
    // Takes the file by value, so the source stays intact for the next case. The bytes are
    // overwritten in place and the size does not change; the patch has to lie inside the file.
    auto patched = [](Bytes file, size_t at, std::initializer_list<std::uint8_t> bytes) {
        std::copy(bytes.begin(), bytes.end(), file.begin() + static_cast<long>(at));
        return file;
    };
    struct Case {
        char const* name;
        Bytes file;
        int bytes;  // -1 refused, -2 shorter than the whole file's sound but not empty
    };
    // The format data starts at byte 20, so 22 is the channel count, 24 the rate, 32 the block
    // size and 34 the bits per sample. The extension holds the samples per block at 38 and, for MS
    // ADPCM, the number of coefficients at 40. The first case keeps 60 header bytes, ten blocks of
    // 512 bytes and 100 bytes of an eleventh. The incomplete block gives no sound, which leaves 10
    // * 505 samples of 4 bytes, or 20,200 bytes.
    Case const cases[] = {
        {"IMA cut in a block", Bytes(ima.begin(), ima.begin() + 60 + 512 * 10 + 100), 505 * 4 * 10},
        {"IMA block not whole words", patched(ima, 32, {0x02, 0x02}), -1},
        {"IMA 3 bits", patched(ima, 34, {3}), -1},
        {"IMA five channels", patched(ima, 22, {5}), -1},
        {"MS ADPCM too few coefficients", patched(ms, 40, {6}), -1},
        {"MS ADPCM samples beyond the block", patched(ms, 38, {0xFF, 0x7F}), -1},
        {"MS ADPCM half cut", Bytes(ms.begin(), ms.begin() + static_cast<long>(ms.size() / 2)), -2},
        // Nibbles of 8 raise the step threefold a sample: it must stay bounded.
        {"MS ADPCM growing step", [&] { Bytes f = ms; std::fill(f.begin() + 200, f.end(), 0x88); return f; }(), -2},
        {"MS ADPCM broken predictors", [&] { Bytes f = ms; for (size_t i = 200; i < f.size(); i += 2048) f[i] = 0xEE; return f; }(), -2},
        {"GSM stereo", patched(gsm, 22, {2}), -1},
        {"GSM block 64", patched(gsm, 32, {64}), -1},
        {"unknown tag", patched(ima, 20, {0x34, 0x12}), -1},
        {"rate of a billion", patched(ima, 24, {0x00, 0xCA, 0x9A, 0x3B}), -1},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // The second argument names decoders to leave out. Without the MP3 scan, a refused WAVE
        // cannot be picked up as an MP3 stream, and the result shows the WAVE road alone.
        Converter converter(c.file, SOUND_DECODER_MP3_ACM);
        if (c.bytes == -1) {
            EXPECT_FALSE(converter.Ready());
            continue;
        }
        ASSERT_TRUE(converter.Ready());
        Bytes const whole = converter.Whole();
        if (c.bytes == -2) {
            EXPECT_GT(whole.size(), 0u);
        } else {
            EXPECT_EQ(whole.size(), static_cast<size_t>(c.bytes));
            // Blocks before the cut decode as in the whole file, so the short sound must be its
            // beginning.
            EXPECT_TRUE(std::equal(whole.begin(), whole.end(), imaWhole.begin()));
        }
    }
}

TEST_F(CompressedFiles, BrokenMp3FilesGiveShorterSoundsOrFail)
{
    if (!HaveTool("lame")) {
        GTEST_SKIP() << "lame is missing";
    }
    std::string const wav = Make("t.wav", "-b 16", 1.0);
    ASSERT_TRUE(RunTool("lame --quiet -b 128 '" + wav + "' '" + wav + ".mp3'"));
    Bytes const mp3 = ReadFile(wav + ".mp3");
    // Leaves out the WAVE and Ogg Vorbis decoders, so that damaged data is judged by the MP3 roads
    // only.
    int const mask = SOUND_DECODER_WAVE_PCM | SOUND_DECODER_WAVE_ACM | SOUND_DECODER_OGG_VORBIS;
    Converter full(mp3, mask);
    ASSERT_TRUE(full.Ready());
    // Upper limit for the accepted cases: damage may cost sound but must not add any.
    size_t const wholeSize = full.Whole().size();
    // Four size bytes of 0x7F are the largest size a tag can state, 2^28 - 1 = 268,435,455 bytes,
    // far more than the file holds.
    Bytes bigTag = {'I', 'D', '3', 3, 0, 0, 0x7F, 0x7F, 0x7F, 0x7F};
    struct Case {
        char const* name;
        Bytes file;
        bool accepted;
    };
    // At 128 kbit/s and 44,100 Hz a frame has 417 or 418 bytes, so the cut at 700 leaves one whole
    // frame and part of a second. The junk covers 1,000 bytes, more than two frames, and the scan
    // has to find its way back to the frames behind it.
    Case const cases[] = {
        {"half", Bytes(mp3.begin(), mp3.begin() + static_cast<long>(mp3.size() / 2)), true},
        {"cut inside the first frames", Bytes(mp3.begin(), mp3.begin() + 700), true},
        {"junk inside", [&] { Bytes f = mp3; std::fill(f.begin() + 3000, f.begin() + 4000, 0x55); return f; }(), true},
        {"empty", Bytes{}, false},
        {"no sync", Bytes(5000, 0x11), false},
        {"sync with a reserved layer", Bytes{0xFF, 0xF9, 0x90, 0x00, 1, 2, 3, 4}, false},
        {"free format", Bytes{0xFF, 0xFB, 0x00, 0x00, 1, 2, 3, 4}, false},
        {"ID3 tag larger than the file", [&] { Bytes f = bigTag; f.insert(f.end(), mp3.begin(), mp3.end()); return f; }(), false},
        {"only an ID3v1 tag", [] { Bytes f = {'T', 'A', 'G'}; f.resize(128 + 1, 0); return f; }(), false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Converter converter(c.file, mask);
        ASSERT_EQ(converter.Ready(), c.accepted);
        if (c.accepted) {
            Bytes const whole = converter.Whole();
            // The announced total is only a ceiling here, since a damaged frame can be counted and
            // still give no sound.
            EXPECT_LE(whole.size(), static_cast<size_t>(GetConvertedTotalBytes(converter.Get())));
            EXPECT_LE(whole.size(), wholeSize);
        }
    }
}

// A WAVE whose format chunk is damaged is no sound at all: neither its damaged
// fields (65535 reads as a frame sync) nor a stray sync in its samples make
// it an MP3 stream, on either MP3 road.
TEST_F(CompressedFiles, ADamagedWaveIsNotTakenForMp3)
{
    Bytes const wave = ReadFile(Make("t.wav", "-b 16", 3.0));
    auto const fmt = static_cast<size_t>(std::search(wave.begin(), wave.end(), std::begin("fmt "), std::end("fmt ") - 1) - wave.begin());
    // The search returns the end of the file when the chunk is missing, so this check comes before
    // the position is used.
    ASSERT_LT(fmt, wave.size());
    struct Case {
        char const* name;
        std::vector<size_t> fields;  // offsets in the format data set to 65535
    };
    Case const cases[] = {
        {"channels", {2}},
        {"block alignment", {12}},
        {"both", {2, 12}},
        {"format tag and channels", {0, 2}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file = wave;
        for (size_t field : c.fields) {
            // The chunk's name and length take 8 bytes before the format data. The channel count
            // at offset 2 is therefore found at fmt + 10 and fmt + 11.
            file[fmt + 8 + field] = 0xFF;
            file[fmt + 8 + field + 1] = 0xFF;
        }
        // With no decoder left out, none of them may accept the file.
        EXPECT_FALSE(Converter(file).Ready());
        // All the decoders named here together. Each check below takes one of them out of the
        // list, so only that road is left to try the file.
        int const allBut = SOUND_DECODER_WAVE_PCM | SOUND_DECODER_WAVE_ACM | SOUND_DECODER_OGG_VORBIS | SOUND_DECODER_MP3_ACM |
                           SOUND_DECODER_DIRECTSHOW;
        EXPECT_FALSE(Converter(file, allBut & ~SOUND_DECODER_MP3_ACM).Ready()) << "the frame scan";
        EXPECT_FALSE(Converter(file, allBut & ~SOUND_DECODER_DIRECTSHOW).Ready()) << "the media framework";
    }
}

// Junk before the first frame, stray syncs in it among them, is skipped: the
// data starts at the real frames.
TEST_F(CompressedFiles, JunkBeforeTheFirstFrameIsSkipped)
{
    if (!HaveTool("lame")) {
        GTEST_SKIP() << "lame is missing";
    }
    std::string const wav = Make("t.wav", "-b 16", 1.0);
    ASSERT_TRUE(RunTool("lame --quiet -b 128 '" + wav + "' '" + wav + ".mp3'"));
    Bytes const plain = ReadFile(wav + ".mp3");
    Bytes junk(1000, 0x11);
    // Headers of 417-byte frames, alone or two in a row.
    for (size_t at : {0u, 100u, 517u}) {
        // The header at 0 would need a successor at 417, and there is none. The one at 100 is
        // followed by one at 517, but the next would have to be at 934, which is junk. Two
        // matching headers in a row therefore do not prove a stream.
        Bytes const header = {0xFF, 0xFB, 0x90, 0x64};
        std::copy(header.begin(), header.end(), junk.begin() + static_cast<long>(at));
    }
    Bytes file = junk;
    file.insert(file.end(), plain.begin(), plain.end());
    Converter reference(plain);
    Converter converter(file);
    ASSERT_TRUE(reference.Ready());
    ASSERT_TRUE(converter.Ready());
    // The data must start at byte 1,000, after all three stray headers.
    EXPECT_EQ(converter->dataStart, static_cast<int>(junk.size()));
    EXPECT_EQ(converter->acmTotalSamples, reference->acmTotalSamples);
    EXPECT_EQ(converter.Whole(), reference.Whole());
}

// Without the compression manager, or without a codec, compressed files are
// refused and nothing else changes.
TEST_F(CompressedFiles, MissingCompressionManagerOrCodecRefuses)
{
    Bytes const ima = ReadFile(Make("ima.wav", "-e ima-adpcm", 0.2));
    platform::TestSetAcmCodecAbsent(platform::WAVE_FORMAT_IMA_ADPCM, true);
    // The MP3 scan is left out, so the refusal comes from the missing codec and no other road can
    // take the file.
    EXPECT_FALSE(Converter(ima, SOUND_DECODER_MP3_ACM).Ready());
    platform::TestResetMedia();
    // The same bytes open once the codec is back, which shows that the refusal had nothing to do
    // with the file.
    EXPECT_TRUE(Converter(ima, SOUND_DECODER_MP3_ACM).Ready());

    // Undoes the start made by the fixture, since the library is looked up when the conversion is
    // initialised. A second shutdown has nothing to end and returns -1.
    ASSERT_EQ(TerminateSoundConversion(), 0);
    EXPECT_EQ(TerminateSoundConversion(), -1);
    platform::TestSetModuleAbsent("msacm32.dll", true);
    EXPECT_EQ(InitializeSoundConversion(), -1);
    EXPECT_FALSE(Converter(ima).Ready());
    platform::TestResetModules();
    // Now the library loads but lacks one function. The start has to fail as a whole and give the
    // library back, which the load count of 0 below confirms.
    platform::TestSetFunctionAbsent("msacm32.dll", "acmStreamSize", true);
    EXPECT_EQ(InitializeSoundConversion(), -1);
    EXPECT_EQ(platform::GetModuleLoadCount("msacm32.dll"), 0);
    platform::TestResetModules();
    // The conversion has to be running again at the end, because TearDown expects its shutdown to
    // succeed.
    ASSERT_EQ(InitializeSoundConversion(), 0);
    // A second start is refused and leaves the running one as it is, so a single shutdown is still
    // enough.
    EXPECT_EQ(InitializeSoundConversion(), -1);
}

// ---------------------------------------------------------------- the compression manager's calls
TEST(CompressionManager, CallsRefuseWhatTheyCannotDo)
{
    using namespace platform;
    // Mono A-law at 8,000 Hz with one byte per sample, so the bytes per second equal the rate.
    WAVEFORMATEX const alaw = {WAVE_FORMAT_ALAW, 1, 8000, 8000, 1, 8, 0};
    WAVEFORMATEX pcm{};
    // Only the tag is filled in. The flag in the next call says that this field is a demand, and
    // the rest of the format is suggested.
    pcm.wFormatTag = WAVE_FORMAT_PCM;
    EXPECT_EQ(acmFormatSuggest(nullptr, &alaw, &pcm, 18, ACM_FORMATSUGGESTF_WFORMATTAG), MMSYSERR_NOERROR);
    EXPECT_EQ(pcm.wBitsPerSample, 16);
    EXPECT_EQ(pcm.nBlockAlign, 2);
    WAVEFORMATEX wanted = pcm;
    wanted.wFormatTag = WAVE_FORMAT_ALAW;
    // A-law can be turned into PCM but not into A-law again.
    EXPECT_EQ(acmFormatSuggest(nullptr, &alaw, &wanted, 18, ACM_FORMATSUGGESTF_WFORMATTAG), ACMERR_NOTPOSSIBLE);
    // The 12 bytes offered are too few for the suggested format, which takes 18.
    EXPECT_EQ(acmFormatSuggest(nullptr, &alaw, &pcm, 12, 0), MMSYSERR_INVALPARAM);
    EXPECT_EQ(acmFormatSuggest(nullptr, &alaw, &pcm, 18, 0x1), MMSYSERR_INVALFLAG);

    WAVEFORMATEX other = pcm;
    other.nSamplesPerSec = 11025;
    HACMSTREAM stream = nullptr;
    // The stream would have to change the rate from 8,000 to 11,025 Hz as well, which a decoder
    // does not do.
    EXPECT_EQ(acmStreamOpen(&stream, nullptr, &alaw, &other, nullptr, 0, 0, 0), ACMERR_NOTPOSSIBLE);
    // A query only asks whether the conversion is possible. It opens nothing, so it needs no place
    // for a handle.
    EXPECT_EQ(acmStreamOpen(nullptr, nullptr, &alaw, &pcm, nullptr, 0, 0, ACM_STREAMOPENF_QUERY), MMSYSERR_NOERROR);
    ASSERT_EQ(acmStreamOpen(&stream, nullptr, &alaw, &pcm, nullptr, 0, 0, ACM_STREAMOPENF_NONREALTIME), MMSYSERR_NOERROR);

    DWORD size = 0;
    // One A-law byte becomes one 16-bit sample, so 100 source bytes need 200 bytes of output.
    EXPECT_EQ(acmStreamSize(stream, 100, &size, ACM_STREAMSIZEF_SOURCE), MMSYSERR_NOERROR);
    EXPECT_EQ(size, 200u);
    // In the other direction the size is rounded down: 201 bytes hold 100 whole samples, and a
    // single byte holds none, which is an error.
    EXPECT_EQ(acmStreamSize(stream, 201, &size, ACM_STREAMSIZEF_DESTINATION), MMSYSERR_NOERROR);
    EXPECT_EQ(size, 100u);
    EXPECT_EQ(acmStreamSize(stream, 1, &size, ACM_STREAMSIZEF_DESTINATION), ACMERR_NOTPOSSIBLE);

    // Five source bytes for room of four samples, so that the conversion has to stop early.
    BYTE source[5] = {0xD5, 0x55, 0x2A, 0xAA, 0x80};
    std::int16_t out[4] = {};
    ACMSTREAMHEADER header{};
    header.cbStruct = sizeof(header);
    header.pbSrc = source;
    header.cbSrcLength = 5;
    header.pbDst = reinterpret_cast<BYTE*>(out);
    header.cbDstLength = sizeof(out);
    // A header must be prepared before it is used, even when all its fields are set.
    EXPECT_EQ(acmStreamConvert(stream, &header, ACM_STREAMCONVERTF_BLOCKALIGN), ACMERR_UNPREPARED);
    ASSERT_EQ(acmStreamPrepareHeader(stream, &header, 0), MMSYSERR_NOERROR);
    ASSERT_EQ(acmStreamConvert(stream, &header, ACM_STREAMCONVERTF_BLOCKALIGN), MMSYSERR_NOERROR);
    EXPECT_EQ(header.cbSrcLengthUsed, 4u) << "only as much as the destination holds";
    EXPECT_EQ(header.cbDstLengthUsed, 8u);
    // The four codes are the smallest and the largest A-law magnitudes with both signs. A-law has
    // no zero, so the values nearest to it are 8 and -8.
    EXPECT_EQ(out[0], 8);
    EXPECT_EQ(out[1], -8);
    EXPECT_EQ(out[2], -32256);
    EXPECT_EQ(out[3], 32256);
    EXPECT_NE(header.fdwStatus & ACMSTREAMHEADER_STATUSF_DONE, 0u);
    EXPECT_EQ(acmStreamUnprepareHeader(stream, &header, 0), MMSYSERR_NOERROR);
    // Preparing and unpreparing are paired; a second release is refused.
    EXPECT_EQ(acmStreamUnprepareHeader(stream, &header, 0), ACMERR_UNPREPARED);

    DWORD largest = 0;
    EXPECT_EQ(acmMetrics(nullptr, ACM_METRIC_MAX_SIZE_FORMAT, &largest), MMSYSERR_NOERROR);
    // Callers can size one format buffer by this value, so it has to cover the MP3 format, which
    // is longer than the plain one.
    EXPECT_GE(largest, sizeof(MPEGLAYER3WAVEFORMAT));
    EXPECT_EQ(acmStreamClose(stream, 0), MMSYSERR_NOERROR);
    // A closed handle is recognised and refused, both by a second close and by a conversion.
    EXPECT_EQ(acmStreamClose(stream, 0), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(acmStreamConvert(stream, &header, 0), MMSYSERR_INVALHANDLE);
    // Neither the failed open nor the query may have left a stream behind.
    EXPECT_EQ(TestLiveAcmStreams(), 0);
}

}  // namespace
