// The Theora decoder on its own: movies made by libtheora's encoder in the
// three chroma layouts, every frame compared with libtheora's own decoder run
// through the video-range conversion; seeks, advances round the end, the
// index of a long movie, and files that must be refused without a hang.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "GraphPictures.h"
#include "LogCapture.h"
#include "OvFile.h"
#include "OvMemory.h"
#include "OvMovie.h"
#include "ScratchDirectory.h"
#include "TheoraFiles.h"

using namespace ovkit;
using movietest::MovieSpec;

namespace {

// The decoder's wait limit for one scope.
class WaitLimit {
public:
    // The limit is a global of the decoder. Keeping the old value in the object restores it even
    // when an ASSERT returns from the test early.
    explicit WaitLimit(int limit) : before_(TheoraWaitLimit) { TheoraWaitLimit = limit; }
    ~WaitLimit() { TheoraWaitLimit = before_; }
    // A copy would put the old limit back a second time, possibly while the first object still
    // needs its own.
    WaitLimit(WaitLimit const&) = delete;
    WaitLimit& operator=(WaitLimit const&) = delete;

private:
    int before_;
};

// Holds at most one open movie with its file. Each test is also a leak check, because the number
// of tracked blocks must be the same after it as before.
class TheoraDecoder : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Taken before anything else in the set-up, so that it is the level TearDown has to find
        // again.
        blocks_ = GetTrackedBlockCount();
        SetStreamFunctions(nullptr);
        // No engine is started here, so the fixture builds the conversion tables the decoder's
        // frame image depends on.
        BuildYuvToRgbTables();
    }
    void TearDown() override
    {
        // The movie is closed before the count, or the blocks of an open decoder would be reported
        // as left over.
        Close();
        EXPECT_EQ(GetTrackedBlockCount(), blocks_) << "tracked blocks left";
    }

    // Writes the bytes and opens them; null when the decoder refuses them.
    THEORA_DECODER* Open(std::vector<std::uint8_t> const& bytes, char const* name = "movie.ogv")
    {
        // Lets a test open one file after another without closing them itself.
        Close();
        std::string const path = dir_.Path() + "/" + name;
        // Opening for writing and closing at once leaves a file of zero bytes, so an empty input
        // still tests an existing file.
        if (bytes.empty()) {
            std::fclose(std::fopen(path.c_str(), "wb"));
        } else {
            vun2test::WriteBytes(path, bytes);
        }
        file_ = StreamOpen(path.c_str(), 0, 1, 0);
        EXPECT_NE(file_, 0);
        // When the decoder refuses the file, the stream stays open in file_ and the next Close
        // closes it.
        decoder_ = OpenTheoraMovie(GetStreamFunctionTable(), file_, 10, 0);
        return decoder_;
    }

    // The decoder goes first because it reads through the stream, which remains the fixture's to
    // close. Both members are reset, so a second call does nothing.
    void Close()
    {
        if (decoder_ != nullptr) {
            CloseTheoraMovie(decoder_);
            decoder_ = nullptr;
        }
        if (file_ != 0) {
            StreamClose(file_);
            file_ = 0;
        }
    }

    // Pixels of the frame image that differ from the reference frame.
    int WrongPixels(movietest::YuvFrame const& reference)
    {
        // All 32 bits count here, so the top byte of the frame image must match the reference as
        // well.
        std::vector<std::uint32_t> const want = movietest::VideoRangeRgb(reference);
        BASE_IMAGE const* image = GetTheoraBaseImage(decoder_);
        int wrong = 0;
        for (int y = 0; y < image->height; ++y) {
            for (int x = 0; x < image->width; ++x) {
                std::uint32_t got;
                // The pitch is in bytes and may exceed the packed row, while the index into want
                // uses the width alone.
                std::memcpy(&got, static_cast<std::uint8_t const*>(image->pixels) + y * image->pitch + x * 4, 4);
                wrong += got != want[static_cast<std::size_t>(y) * image->width + x] ? 1 : 0;
            }
        }
        return wrong;
    }

    // The current frame taken into the image (where it is not there yet) and compared.
    void ExpectShows(std::vector<movietest::YuvFrame> const& reference, std::int64_t frame)
    {
        EXPECT_EQ(GetTheoraCurrentFrame(decoder_), frame);
        EXPECT_EQ(UpdateTheoraFrameImage(decoder_, 1, 0, 0), decoder_->imageUpToDate != 0 ? 0 : 1) << "frame " << frame;
        // The frame number alone would not prove the picture: a decoder can report the right
        // number while its image still holds an earlier frame.
        EXPECT_EQ(WrongPixels(reference[static_cast<std::size_t>(frame)]), 0) << "frame " << frame;
    }

    vun2test::LogCapture log_;
    vun2test::ScratchDirectory dir_{"vun2-theora", false};
    STREAM_HANDLE file_ = 0;
    THEORA_DECODER* decoder_ = nullptr;
    // The tracked block count from before the test.
    int blocks_ = 0;
};

// The pixelFormat values are libtheora's own codes, where 1 is reserved. That is why the table
// goes from 0 to 2 and 3.
struct Layout {
    char const* name;
    int pixelFormat;
    int width;
    int height;
};

class TheoraLayouts : public TheoraDecoder, public ::testing::WithParamInterface<Layout> {};

INSTANTIATE_TEST_SUITE_P(Chroma, TheoraLayouts,
                         ::testing::Values(Layout{"yuv420", 0, 64, 48}, Layout{"yuv422", 2, 48, 32},
                                           Layout{"yuv444", 3, 32, 32}),
                         [](::testing::TestParamInfo<Layout> const& info) { return info.param.name; });

TEST_P(TheoraLayouts, EveryFrameEqualsTheReferenceDecoderThroughTheVideoRangeFormula)
{
    MovieSpec spec;
    spec.pixelFormat = GetParam().pixelFormat;
    spec.width = GetParam().width;
    spec.height = GetParam().height;
    spec.frames = 14;
    std::vector<std::uint8_t> const bytes = movietest::MakeTheoraMovie(spec);
    std::vector<movietest::YuvFrame> const reference = movietest::DecodeReference(bytes);
    ASSERT_EQ(reference.size(), 14u);
    ASSERT_NE(Open(bytes), nullptr);
    THEORA_INFO info{};
    GetTheoraInfo(decoder_, &info);
    EXPECT_EQ(info.frameCount, 14);
    EXPECT_EQ(info.width, spec.width);
    EXPECT_EQ(info.height, spec.height);
    EXPECT_DOUBLE_EQ(info.framesPerSecond, 30.0);
    // Takes frame 0 into the image, so the update that follows has nothing to bring and returns 0.
    ExpectShows(reference, 0);
    // Nothing new until the frame moves.
    EXPECT_EQ(UpdateTheoraFrameImage(decoder_, 1, 0, 0), 0);
    // Going one frame at a time checks every predicted frame, where an error in one would carry on
    // into those after it.
    for (int frame = 1; frame < 14; ++frame) {
        AdvanceTheoraFrame(decoder_, 1);
        ExpectShows(reference, frame);
    }
    // Round the end to the start, as a looping movie goes.
    AdvanceTheoraFrame(decoder_, 1);
    // Frame 13 plus 1 is 14, the frame count, and so becomes 0. The decoder has to start again
    // from the first key frame.
    ExpectShows(reference, 0);
}

TEST_F(TheoraDecoder, SeeksLandOnTheFrameAndAreClampedToTheMovie)
{
    MovieSpec spec;
    spec.frames = 20;
    // Key frames come at most 6 frames apart, so most targets below lie between two of them and
    // must be decoded forward from the earlier one.
    spec.keyInterval = 6;
    std::vector<std::uint8_t> const bytes = movietest::MakeTheoraMovie(spec);
    std::vector<movietest::YuvFrame> const reference = movietest::DecodeReference(bytes);
    ASSERT_NE(Open(bytes), nullptr);
    struct Case {
        std::int64_t asked;
        std::int64_t lands;
    };
    // Between key frames, backwards, before the start and past the end.
    for (Case const c : {Case{9, 9}, Case{13, 13}, Case{2, 2}, Case{-5, 0}, Case{19, 19}, Case{7, 7}, Case{500, 19}}) {
        // Frames -5 and 500 are clamped to 0 and 19. A seek does not wrap as an advance does.
        SeekTheoraFrame(decoder_, c.asked);
        ExpectShows(reference, c.lands);
    }
}

TEST_F(TheoraDecoder, AdvancingPastTheEndWrapsToTheStart)
{
    MovieSpec spec;
    spec.frames = 10;
    std::vector<std::uint8_t> const bytes = movietest::MakeTheoraMovie(spec);
    std::vector<movietest::YuvFrame> const reference = movietest::DecodeReference(bytes);
    ASSERT_NE(Open(bytes), nullptr);
    SeekTheoraFrame(decoder_, 8);
    ExpectShows(reference, 8);
    // 8 + 5 is 13, and 13 less the 10 frames is 3.
    AdvanceTheoraFrame(decoder_, 5);
    ExpectShows(reference, 3);
    AdvanceTheoraFrame(decoder_, 0);  // nothing
    AdvanceTheoraFrame(decoder_, -2);
    // Neither zero nor a negative step moves the frame. Going backwards takes a seek.
    EXPECT_EQ(GetTheoraCurrentFrame(decoder_), 3);
}

TEST_F(TheoraDecoder, AVorbisStreamBeforeTheTheoraStreamIsPassedOver)
{
    MovieSpec spec;
    spec.frames = 8;
    spec.vorbis = true;
    spec.vorbisFirst = true;
    std::vector<std::uint8_t> const bytes = movietest::MakeTheoraMovie(spec);
    std::vector<movietest::YuvFrame> const reference = movietest::DecodeReference(bytes);
    ASSERT_EQ(reference.size(), 8u);
    ASSERT_NE(Open(bytes), nullptr);
    // Only Theora frames are counted, so the Vorbis packets ahead of them must not shift the
    // index.
    EXPECT_EQ(decoder_->frameCount, 8);
    SeekTheoraFrame(decoder_, 5);
    ExpectShows(reference, 5);
}

TEST_F(TheoraDecoder, ALongMovieGrowsItsIndexPastOneAndTwoThousandEntries)
{
    MovieSpec spec;
    spec.width = 16;
    spec.height = 16;
    spec.frames = 2500;
    spec.keyInterval = 64;
    spec.quality = 10;
    std::vector<std::uint8_t> const bytes = movietest::MakeTheoraMovie(spec);
    std::vector<movietest::YuvFrame> const reference = movietest::DecodeReference(bytes);
    ASSERT_NE(Open(bytes), nullptr);
    EXPECT_EQ(decoder_->frameCount, 2500);
    // The index has one entry a frame, so its capacity must have grown to cover all 2500.
    EXPECT_GE(decoder_->keyFrameCapacity, 2500);
    int keys = 0;
    for (int i = 0; i < 2500; ++i) {
        keys += decoder_->keyFrames[i];
    }
    // Rounded up: 39 full groups of 64 cover 2496 frames, and the last 4 need a fortieth key
    // frame. The encoder may add more, so this is a lower bound.
    EXPECT_GE(keys, (2500 + 63) / 64);
    EXPECT_EQ(decoder_->keyFrames[0], 1);
    // Past entry 2000, so the seek relies on the part of the index that was added last.
    SeekTheoraFrame(decoder_, 2222);
    ExpectShows(reference, 2222);
}

// ---------------------------------------------------------------- refusals
// The pages before the first frame's page (header pages have granule position 0).
std::vector<std::uint8_t> HeadersOnly(std::vector<std::uint8_t> bytes)
{
    // Walks from page to page. The input must contain a page with a non-zero granule position, as
    // nothing else ends the loop.
    std::size_t at = 0;
    for (;;) {
        std::uint64_t granule;
        // The position is 8 bytes, little-endian, at offset 6 of the page, and memcpy reads it at
        // any alignment.
        std::memcpy(&granule, &bytes[at + 6], 8);
        if (granule != 0) {
            break;
        }
        // Byte 26 counts the segments, and their lengths follow from byte 27. One segment of 42
        // bytes makes a page of 27 + 1 + 42 = 70.
        int const segments = bytes[at + 26];
        std::size_t size = 27 + static_cast<std::size_t>(segments);
        for (int i = 0; i < segments; ++i) {
            size += bytes[at + 27 + static_cast<std::size_t>(i)];
        }
        at += size;
    }
    bytes.resize(at);
    return bytes;
}

TEST_F(TheoraDecoder, FilesThatAreNoPlayableMovieAreRefusedWithoutAHang)
{
    MovieSpec spec;
    spec.frames = 4;
    std::vector<std::uint8_t> const movie = movietest::MakeTheoraMovie(spec);
    // Starts with the genuine Ogg page mark, so it gets past a check of the first four bytes and
    // the search has to cope with the noise behind it.
    std::vector<std::uint8_t> garbage = {'O', 'g', 'g', 'S'};
    for (int i = 0; i < 100000; ++i) {
        garbage.push_back(static_cast<std::uint8_t>(i * 131 + 7));
    }
    std::vector<std::uint8_t> noOgg = movie;
    noOgg[0] = 'X';
    // The first page is 70 bytes long, so a cut at 60 falls inside the identification header.
    std::vector<std::uint8_t> cutInHeaders(movie.begin(), movie.begin() + 60);
    EXPECT_EQ(Open(noOgg), nullptr);
    // Checked right after the first refusal, because the files that follow may write to the same
    // log.
    EXPECT_TRUE(log_.DebugText().empty()) << "a file that is not Ogg is refused silently";
    EXPECT_EQ(Open(garbage), nullptr);
    EXPECT_EQ(Open(cutInHeaders), nullptr);
    EXPECT_EQ(Open(HeadersOnly(movie)), nullptr) << "headers without a frame";
    EXPECT_EQ(Open({}), nullptr);
}

TEST_F(TheoraDecoder, AFrameWhosePitchTimesHeightOverflowsIsRefused)
{
    MovieSpec spec;
    spec.frames = 2;
    std::vector<std::uint8_t> bytes = movietest::MakeTheoraMovie(spec);
    // The identification header alone on the first page: its frame size in
    // macroblocks becomes 65535 x 65535 (the picture stays inside it).
    std::size_t const body = 27 + bytes[26];
    // Every Theora identification header begins with 0x80, so this confirms that the bytes changed
    // next really lie in it.
    ASSERT_EQ(bytes[body], 0x80);
    // 7 bytes of type and name and 3 of version come first, so the two 16-bit sizes lie at 10 to
    // 13. 65535 macroblocks of 16 pixels make 1048560 a side, and the product of the sides is far
    // beyond 32 bits.
    for (std::size_t i = body + 10; i < body + 14; ++i) {
        bytes[i] = 0xFF;
    }
    ogg_page page;
    page.header = bytes.data();
    page.header_len = static_cast<long>(body);
    page.body = bytes.data() + body;
    page.body_len = 42;
    // The page's checksum must match its changed body. Otherwise libogg would discard the page and
    // the file would be refused without its size being looked at.
    ogg_page_checksum_set(&page);
    EXPECT_EQ(Open(bytes), nullptr);
}

TEST_F(TheoraDecoder, ACutMovieEndsInAClearFailureForTheMissingFrames)
{
    MovieSpec spec;
    spec.width = 160;
    spec.height = 128;
    spec.frames = 24;
    std::vector<std::uint8_t> bytes = movietest::MakeTheoraMovie(spec);
    std::vector<movietest::YuvFrame> const reference = movietest::DecodeReference(bytes);
    ASSERT_NE(Open(bytes), nullptr);
    std::int64_t const count = decoder_->frameCount;
    // The same file cut short behind the decoder's back: the indexed frames past the cut never come.
    Close();
    std::string const path = dir_.Path() + "/cut.ogv";
    vun2test::WriteBytes(path, bytes);
    file_ = StreamOpen(path.c_str(), 0, 1, 0);
    decoder_ = OpenTheoraMovie(GetStreamFunctionTable(), file_, 10, 0);
    ASSERT_NE(decoder_, nullptr);
    // The whole index is in place before the cut, so the decoder still believes in all 24 frames.
    ASSERT_EQ(decoder_->frameCount, count);
    ::truncate(path.c_str(), static_cast<off_t>(bytes.size() / 2));
    // Shortened for the rest of the test, since the update below waits for a frame that cannot
    // come.
    WaitLimit limit(200);
    SeekTheoraFrame(decoder_, count - 1);
    // Returns 0, as for an unchanged picture, once the wait has run out.
    EXPECT_EQ(UpdateTheoraFrameImage(decoder_, 1, 0, 0), 0);
    // Back at the start the frames come again.
    SeekTheoraFrame(decoder_, 1);
    // Frame 1 lies well before the cut, so the failed read must not have left the decoder stuck.
    ExpectShows(reference, 1);
}

TEST_F(TheoraDecoder, WaitingForAFrameTheThreadDoesNotDeliverTimesOut)
{
    MovieSpec spec;
    spec.frames = 30;
    std::vector<std::uint8_t> const bytes = movietest::MakeTheoraMovie(spec);
    std::vector<movietest::YuvFrame> const reference = movietest::DecodeReference(bytes);
    ASSERT_NE(Open(bytes), nullptr);
    ExpectShows(reference, 0);
    // The thread held paused: the wanted frame never arrives.
    OV_LOCK(&decoder_->lock);
    // The flag is shared with the decoder's thread, so it is changed under the lock.
    decoder_->pauseRequest = 1;
    OV_UNLOCK(&decoder_->lock);
    WaitLimit limit(50);
    // Frame 20 is now wanted while the image still holds frame 0, so the update has to wait and
    // then give up with 0.
    AdvanceTheoraFrame(decoder_, 20);
    EXPECT_EQ(UpdateTheoraFrameImage(decoder_, 1, 0, 0), 0);
    // A seek does not hang on a thread that will not answer either.
    SeekTheoraFrame(decoder_, 25);
    OV_LOCK(&decoder_->lock);
    decoder_->pauseRequest = 0;
    OV_UNLOCK(&decoder_->lock);
    // The seek made during the pause is not lost: once the thread is let go it delivers frame 25,
    // not the frame 20 asked for earlier.
    ExpectShows(reference, 25);
}

}  // namespace
