// Ogg Theora movies over libogg and libtheora's legacy interface: the headers,
// an index of pages and key frames over the whole file, and a decode thread
// that keeps a ring of frames ahead of the current one. The main thread takes
// the current frame as an X8R8G8B8 image or into a YUV surface of the device.
#include <climits>
#include <cstring>

#include "OvASyncLoad.h"
#include "OvGraphicsDevice.h"
#include "OvGraphicsMarshal.h"
#include "OvLog.h"
#include "OvMemory.h"
#include "OvMovie.h"
#include "OvSystemBase.h"

namespace ovkit {

using namespace platform;

// Counts the polling passes of WaitLocked that sleep 1 ms, after 100 passes that merely yield. At
// 3000, a wait that never succeeds holds its caller for roughly three seconds or more.
int TheoraWaitLimit = 3000;

namespace {

// Bytes asked of the file per read.
constexpr int kChunk = 4096;
// Entries that Grow adds to an index array at a time.
constexpr int kGrowth = 1000;
// Milliseconds without work after which the decode thread sleeps 1 ms per pass instead of just
// yielding.
constexpr int kIdleMs = 200;

// ---------------------------------------------------------------- reading
// The next video data packet into decoder->packet; false at the end of the data.
bool NextDataPacket(THEORA_DECODER* decoder)
{
    // Works from the inside out: packets already in the stream first, then pages already in the
    // sync layer, and a file read last. The order matters because one page can hold several
    // packets and one read several pages.
    for (;;) {
        int const result = ogg_stream_packetout(&decoder->stream, &decoder->packet);
        if (result > 0) {
            // Header packets are passed over because decoding from the first index entry starts at
            // the beginning of the file, where the headers stand. They have no frame number, so
            // counting them would shift the frames.
            if (theora_packet_isheader(&decoder->packet) == 0) {
                return true;
            }
            continue;
        }
        if (result < 0) {
            continue;  // a gap in the data: the next packet follows
        }
        if (ogg_sync_pageout(&decoder->sync, &decoder->page) > 0) {
            ogg_stream_pagein(&decoder->stream, &decoder->page);  // other streams' pages are refused
            continue;
        }
        // The end of the file is tested after pageout gives no page, so the pages that arrived
        // with the last read are still handed out.
        if (decoder->streams.eof(decoder->file) != 0 || ReadTheoraStreamChunk(decoder, kChunk) <= 0) {
            return false;
        }
    }
}

// The first frame read after starting at a page: the packet a continued page
// finishes began before it and is lost.
std::int64_t FirstFrameFrom(THEORA_DECODER const* decoder, int entry)
{
    // With firstFrame 10 on a continued page, frame 10 began on an earlier page, so reading from
    // here yields frame 11 first. Entry 0 is exempt because OpenTheoraMovie points it at the start
    // of the file.
    THEORA_PAGE_ENTRY const& page = decoder->pages[entry];
    return entry == 0 ? 0 : page.firstFrame + (page.continued != 0 ? 1 : 0);
}

// Moves the decoder to hold the picture of `target`, decoding from the key
// frame at or before it. False when the data runs out first.
bool DecodeTo(THEORA_DECODER* decoder, std::int64_t target)
{
    // Walks back to the nearest key frame, since the frames between it and the target build on
    // each other. Frame 0 serves as the start even if it is not flagged.
    std::int64_t key = target;
    while (key > 0 && decoder->keyFrames[key] == 0) {
        --key;
    }
    int entry = 0;
    // Picks the last page from which the key frame can still be read whole. With first readable
    // frames 0, 9 and 15 and a key frame at 8, page 1 is already too late, so reading starts at
    // page 0 and passes over frames 0 to 7. Stopping at the first miss works because these numbers
    // never decrease from page to page.
    for (int i = 1; i < decoder->pageCount && FirstFrameFrom(decoder, i) <= key; ++i) {
        entry = i;
    }
    // Both layers are emptied before the file moves; otherwise buffered bytes and half a packet
    // from the old position would be joined to data from the new one.
    ogg_sync_reset(&decoder->sync);
    ogg_stream_reset(&decoder->stream);
    decoder->streams.seek(decoder->file, decoder->pages[entry].offset, SEEK_SET);
    // Cleared before decoding starts, so running out of data midway leaves the decoder marked as
    // holding no usable picture.
    decoder->decoderHoldsPicture = 0;
    std::int64_t frame = FirstFrameFrom(decoder, entry);
    for (;; ++frame) {
        if (!NextDataPacket(decoder)) {
            return false;
        }
        // Packets before the key frame are read to keep the count but not decoded. From the key
        // frame up to the target each one is decoded, because each picture needs the one before
        // it.
        if (frame >= key) {
            theora_decode_packetin(&decoder->state, &decoder->packet);
        }
        if (frame >= target) {
            break;
        }
    }
    decoder->decoderPosition = target;
    decoder->decoderHoldsPicture = 1;
    return true;
}

// ---------------------------------------------------------------- the ring
bool CopyPlane(std::uint8_t** copy, std::uint8_t const* plane, int width, int height, int stride)
{
    // The buffer is made on first use and reused for later pictures. It is not resized here, so
    // TakePicture has to free it first when the sizes change.
    if (*copy == nullptr) {
        *copy = static_cast<std::uint8_t*>(OV_ALLOC(width * height));
        if (*copy == nullptr) {
            return false;
        }
    }
    // Copied row by row because the decoder's stride may be wider than the picture. The copy is
    // packed, so its own stride equals its width.
    for (int y = 0; y < height; ++y) {
        std::memcpy(*copy + static_cast<std::ptrdiff_t>(y) * width, plane + static_cast<std::ptrdiff_t>(y) * stride,
                    static_cast<std::size_t>(width));
    }
    return true;
}

// The pointers are set to null so that CopyPlane allocates again and a second call frees nothing
// twice.
void FreePlanes(THEORA_RING_ENTRY* entry)
{
    for (std::uint8_t*& plane : entry->planes) {
        if (plane != nullptr) {
            OV_FREE(plane);
            plane = nullptr;
        }
    }
}

// The decoder's picture into a ring entry (plane copies made again when the sizes change).
bool TakePicture(THEORA_DECODER* decoder, THEORA_RING_ENTRY* entry)
{
    // The yuv_buffer points into the decoder's own memory, which later decoding overwrites; that
    // is why the planes are copied into the entry.
    yuv_buffer yuv{};
    if (theora_decode_YUVout(&decoder->state, &yuv) != 0 || yuv.y_width <= 0 || yuv.y_height <= 0 ||
        yuv.uv_width <= 0 || yuv.uv_height <= 0) {
        return false;
    }
    // A zeroed entry has width 0, so its first picture takes this path too. The sizes are recorded
    // before the planes are allocated; if one allocation fails, the planes already made fit these
    // sizes and can be reused.
    if (entry->yWidth != yuv.y_width || entry->yHeight != yuv.y_height || entry->uvWidth != yuv.uv_width ||
        entry->uvHeight != yuv.uv_height) {
        FreePlanes(entry);
        entry->yWidth = yuv.y_width;
        entry->yHeight = yuv.y_height;
        entry->uvWidth = yuv.uv_width;
        entry->uvHeight = yuv.uv_height;
        entry->yStride = yuv.y_width;
        entry->uvStride = yuv.uv_width;
    }
    return CopyPlane(&entry->planes[0], yuv.y, yuv.y_width, yuv.y_height, yuv.y_stride) &&
           CopyPlane(&entry->planes[1], yuv.u, yuv.uv_width, yuv.uv_height, yuv.uv_stride) &&
           CopyPlane(&entry->planes[2], yuv.v, yuv.uv_width, yuv.uv_height, yuv.uv_stride);
}

// Frames ahead of the current one, counted around the end of the movie.
std::int64_t Ahead(std::int64_t frame, std::int64_t current, std::int64_t count)
{
    // The second modulo brings C++'s negative remainder into range. With 100 frames and current
    // 98, frame 1 gives -97, then 3, so it is 3 ahead; frame 97 gives -1, then 99.
    return ((frame - current) % count + count) % count;
}

// To be called with the lock held, since the decode thread changes inUse and frame under it.
// Returns null when the frame is not in the ring.
THEORA_RING_ENTRY* RingFrame(THEORA_DECODER* decoder, std::int64_t frame)
{
    for (int i = 0; i < decoder->ringSize; ++i) {
        if (decoder->ring[i].inUse != 0 && decoder->ring[i].frame == frame) {
            return &decoder->ring[i];
        }
    }
    return nullptr;
}

// One pass of the decode thread's work with the lock held; false when there
// was nothing to do.
bool DecodeAhead(THEORA_DECODER* decoder)
{
    // These are copies taken under the lock. The current frame may move while the lock is released
    // below; the picture is stored all the same, and a later pass drops it if it has fallen
    // behind.
    std::int64_t const current = decoder->currentFrame;
    std::int64_t const count = decoder->frameCount;
    THEORA_RING_ENTRY* free = nullptr;
    for (int i = 0; i < decoder->ringSize; ++i) {
        THEORA_RING_ENTRY& entry = decoder->ring[i];
        // A frame just passed counts as almost a whole movie ahead and so gives up its entry. With
        // 100 frames, a ring of 10 and current 20, frame 19 is 99 ahead. The planes stay allocated
        // for the next picture.
        if (entry.inUse != 0 && Ahead(entry.frame, current, count) > decoder->ringSize) {
            entry.inUse = 0;
        }
        if (entry.inUse == 0 && free == nullptr) {
            free = &entry;
        }
    }
    // After the data has ended or a picture could not be taken, nothing more is decoded until a
    // successful seek clears endOfStream. A negative current frame means no seek has been made
    // yet.
    if (free == nullptr || decoder->endOfStream != 0 || current < 0) {
        return false;
    }
    std::int64_t want = -1;
    // Looks for the nearest missing frame, starting with the current one, so the picture the main
    // thread needs comes first. The bound on count ends the search after one round of a movie
    // shorter than the ring.
    for (int step = 0; step < decoder->ringSize && step < count; ++step) {
        std::int64_t const frame = (current + step) % count;
        if (RingFrame(decoder, frame) == nullptr) {
            want = frame;
            break;
        }
    }
    if (want < 0) {
        return false;
    }
    decoder->threadState = THEORA_THREAD_DECODING;
    std::int64_t const position = decoder->decoderPosition;
    bool const holds = decoder->decoderHoldsPicture != 0;
    // Decoding runs without the lock so the main thread can go on reading the ring and posting
    // requests. That holds together because, once the movie is open, the decode thread alone uses
    // the libogg and libtheora objects and writes ring entries.
    OV_UNLOCK(&decoder->lock);
    bool ok = true;
    // Straight after a seek the decoder already holds the wanted picture, so it is taken without
    // decoding again.
    if (!holds || position != want) {
        // Going forward continues from the present position; going back, as when the movie wraps
        // from its last frame to frame 0, needs a fresh start through DecodeTo.
        if (holds && want > position) {
            // From position 41 to frame 44 this asks for 3 packets. The position is checked as
            // well because the count is capped at INT_MAX and may fall short of the wanted frame.
            ok = TheoraDecodeFrames(decoder, static_cast<int>(want - position < INT_MAX ? want - position : INT_MAX)) >= 0 &&
                 decoder->decoderPosition == want;
        } else {
            ok = DecodeTo(decoder, want);
        }
    }
    // The entry is still marked unused while it is filled, so RingFrame cannot return a
    // half-copied picture. It is published below, with the lock held again.
    bool const taken = ok && TakePicture(decoder, free);
    OV_LOCK(&decoder->lock);
    if (!ok) {
        // Ends decoding ahead and also lets a waiting UpdateTheoraFrameImage give up at once
        // instead of polling to its limit.
        decoder->endOfStream = 1;
        decoder->decoderHoldsPicture = 0;
    } else if (taken) {
        free->frame = want;
        free->inUse = 1;
    } else {
        decoder->endOfStream = 1;
    }
    // A failed attempt counts as work too; the next pass then sees endOfStream and reports that
    // there is nothing to do.
    return true;
}

// The main thread steers this loop through request flags under the lock. Stop comes before pause,
// so a paused thread can still be ended, and pause comes before seek, so SeekTheoraFrame can
// prepare its request while the thread is parked.
void TheoraDecodeThread(THREAD_RECORD*, void* argument)
{
    auto* decoder = static_cast<THEORA_DECODER*>(argument);
    int idlePasses = 0;
    OV_LOCK(&decoder->lock);
    // OpenTheoraMovie repeats its resume until it sees this flag.
    decoder->threadRunning = 1;
    OV_UNLOCK(&decoder->lock);
    for (;;) {
        OV_LOCK(&decoder->lock);
        if (decoder->stopRequest != 0) {
            decoder->threadState = THEORA_THREAD_FINISHED;
            OV_UNLOCK(&decoder->lock);
            return;
        }
        if (decoder->pauseRequest != 0) {
            decoder->threadState = THEORA_THREAD_PAUSED;
            OV_UNLOCK(&decoder->lock);
            // The lock is released before sleeping, so the main thread can change the requests
            // meanwhile.
            Sleep(1);
            continue;
        }
        if (decoder->seekRequest != 0) {
            decoder->threadState = THEORA_THREAD_SEEKING;
            std::int64_t const target = decoder->seekTarget;
            OV_UNLOCK(&decoder->lock);
            bool const ok = DecodeTo(decoder, target);
            OV_LOCK(&decoder->lock);
            // The old entries are dropped after decoding, with the lock held again. The target's
            // picture stays in the decoder, and the next DecodeAhead copies it into the ring.
            for (int i = 0; i < decoder->ringSize; ++i) {
                decoder->ring[i].inUse = 0;
            }
            // Cleared last, so UpdateTheoraFrameImage keeps waiting through the whole seek instead
            // of picking an entry that is about to be dropped.
            decoder->seekRequest = 0;
            // A successful seek is what allows decoding again after the data had ended.
            decoder->endOfStream = ok ? 0 : 1;
            OV_UNLOCK(&decoder->lock);
            continue;
        }
        if (DecodeAhead(decoder)) {
            idlePasses = 0;
        } else if (decoder->threadState != THEORA_THREAD_IDLE) {
            // Stamped when the thread turns idle, not on every idle pass, so the time since then
            // can grow past kIdleMs.
            decoder->threadState = THEORA_THREAD_IDLE;
            decoder->lastActiveTime = GetMilliCount();
        }
        // For a short while after its last work the thread just yields, so it reacts quickly to a
        // moving current frame. After more than 1000 idle passes or 200 ms it sleeps 1 ms per pass
        // to spare the processor.
        bool const idle = decoder->threadState == THEORA_THREAD_IDLE &&
                          (++idlePasses > 1000 || MilliSince(GetMilliCount(), decoder->lastActiveTime) > kIdleMs);
        OV_UNLOCK(&decoder->lock);
        Sleep(idle ? 1 : 0);
    }
}

// Waits, polling, until `ready` holds under the lock (and stays locked then);
// false after the wait limit, unlocked.
template <typename READY>
bool WaitLocked(THEORA_DECODER* decoder, READY ready)
{
    // The test gives a positive number for ready, 0 to go on waiting and a negative one to give up
    // early. On true the caller owns the lock and has to release it, so what the test found cannot
    // change in between.
    for (int pass = 0; pass < 100 + TheoraWaitLimit; ++pass) {
        OV_LOCK(&decoder->lock);
        int const verdict = ready();
        if (verdict > 0) {
            return true;
        }
        OV_UNLOCK(&decoder->lock);
        if (verdict < 0) {
            return false;
        }
        Sleep(pass < 100 ? 0 : 1);
    }
    return false;
}

// ---------------------------------------------------------------- growth
template <typename T, typename COUNT>
bool Grow(T** block, COUNT* capacity, COUNT needed)
{
    // The capacity rises by a fixed 1000 whatever is needed, so callers must ask for one entry
    // more at a time, as IndexFrames does: needing 1001 with capacity 1000 gives 2000.
    if (needed <= *capacity) {
        return true;
    }
    COUNT const wanted = *capacity + kGrowth;
    // The allocator takes its size as an int, so growth stops before the byte count would exceed
    // INT_MAX.
    if (wanted > INT_MAX / static_cast<COUNT>(sizeof(T))) {
        return false;
    }
    // On failure the old block and its capacity are left as they were, and CloseTheoraMovie still
    // frees the block.
    void* grown = OV_REALLOC(*block, static_cast<int>(wanted * static_cast<COUNT>(sizeof(T))));
    if (grown == nullptr) {
        return false;
    }
    *block = static_cast<T*>(grown);
    // Just the added part is cleared; the entries before it hold the index built so far.
    std::memset(*block + *capacity, 0, static_cast<std::size_t>(wanted - *capacity) * sizeof(T));
    *capacity = wanted;
    return true;
}

// The index pass over the whole file: the page each frame ends in and which
// frames are key frames.
bool IndexFrames(THEORA_DECODER* decoder)
{
    // Follows the file position of the next byte the sync layer will give up. It matches because
    // OpenTheoraMovie resets that layer and rewinds the file right before this pass.
    std::int64_t offset = 0;
    for (;;) {
        // Pageseek is used instead of pageout because it returns the byte size of each page or
        // skipped stretch, which is what the offsets are built from.
        long const size = ogg_sync_pageseek(&decoder->sync, &decoder->page);
        if (size == 0) {
            if (ReadTheoraStreamChunk(decoder, kChunk) <= 0) {
                return true;
            }
            continue;
        }
        if (size < 0) {
            // A result of -37 means 37 bytes were skipped, so subtracting it moves the offset
            // forward by 37.
            offset -= size;  // bytes skipped that are not a page
            continue;
        }
        std::int64_t const pageOffset = offset;
        offset += size;
        // A page of another stream is refused here, but its size has already been added to the
        // offset.
        if (ogg_stream_pagein(&decoder->stream, &decoder->page) != 0) {
            continue;
        }
        // An entry is made at the first frame that ends in the page, so a page that merely carries
        // the middle of a large packet gets none, and firstFrame rises with every entry.
        THEORA_PAGE_ENTRY* entry = nullptr;
        int result;
        while ((result = ogg_stream_packetout(&decoder->stream, &decoder->packet)) != 0) {
            if (result < 0 || theora_packet_isheader(&decoder->packet) != 0) {
                continue;
            }
            // The count so far is also the number of the next frame. Gaps and headers do not raise
            // it, as in NextDataPacket, so both passes number the frames alike.
            std::int64_t const frame = decoder->frameCount;
            if (entry == nullptr) {
                if (!Grow(&decoder->pages, &decoder->pageCapacity, decoder->pageCount + 1)) {
                    WriteLog("Theora ページ情報格納用メモリの確保に失敗しました\n");
                    return false;
                }
                // The pointer is taken after growing, since Grow may move the block. It stays
                // valid for the rest of the page because the pages array is not grown again until
                // the next one.
                entry = &decoder->pages[decoder->pageCount++];
                *entry = THEORA_PAGE_ENTRY{pageOffset, frame, 0, 0, ogg_page_continued(&decoder->page) != 0 ? 1 : 0};
            }
            if (!Grow(&decoder->keyFrames, &decoder->keyFrameCapacity, frame + 1)) {
                WriteLog("Theora キーフレーム情報格納用メモリの確保に失敗しました\n");
                return false;
            }
            bool const key = theora_packet_iskeyframe(&decoder->packet) == 1;
            decoder->keyFrames[frame] = key ? 1 : 0;
            entry->frameCount += 1;
            entry->keyFrame |= key ? 1 : 0;
            decoder->frameCount += 1;
        }
    }
}

bool SupportedFrame(theora_info const& info)
{
    // A zero frame rate denominator would be divided by in GetTheoraInfo, and an empty picture has
    // nothing to show.
    if (info.width == 0 || info.height == 0 || info.fps_numerator == 0 || info.fps_denominator == 0) {
        return false;
    }
    if (info.pixelformat != OC_PF_420 && info.pixelformat != OC_PF_422 && info.pixelformat != OC_PF_444) {
        return false;
    }
    // The frame image's pitch x height must fit the image's 32-bit sizes.
    return static_cast<std::uint64_t>(info.width) * 4 * info.height <= static_cast<std::uint64_t>(INT_MAX);
}

// ---------------------------------------------------------------- frame output
inline std::uint8_t Clamp(int value) { return YuvRgbTables.clamp[value + 512]; }

// Cuts a colour value to 0..255 before narrowing; without it, 260 would wrap round to 4.
inline std::uint8_t Limit(double value) { return static_cast<std::uint8_t>(value < 0 ? 0 : value > 255 ? 255 : static_cast<int>(value)); }

// Writes four bytes per pixel in the order blue, green, red, 255. The area is the smaller of frame
// and image, so neither buffer is overrun.
void ConvertToImage(THEORA_RING_ENTRY const& frame, BASE_IMAGE* image)
{
    int const width = frame.yWidth < image->width ? frame.yWidth : image->width;
    int const height = frame.yHeight < image->height ? frame.yHeight : image->height;
    std::uint8_t const* const Y = frame.planes[0];
    std::uint8_t const* const U = frame.planes[1];
    std::uint8_t const* const V = frame.planes[2];
    auto* const out = static_cast<std::uint8_t*>(image->pixels);
    // The table path requires chroma of exactly half the size in both directions, so x / 2 and y /
    // 2 stay inside the planes.
    if (frame.uvWidth * 2 == frame.yWidth && frame.uvHeight * 2 == frame.yHeight) {
        YUV_RGB_TABLES const& t = YuvRgbTables;
        for (int y = 0; y < height; ++y) {
            std::uint8_t* row = out + static_cast<std::ptrdiff_t>(y) * image->pitch;
            std::uint8_t const* luma = Y + static_cast<std::ptrdiff_t>(y) * frame.yStride;
            std::uint8_t const* u = U + static_cast<std::ptrdiff_t>(y / 2) * frame.uvStride;
            std::uint8_t const* v = V + static_cast<std::ptrdiff_t>(y / 2) * frame.uvStride;
            for (int x = 0; x < width; ++x) {
                int const l = t.luma[luma[x]];
                int const cu = u[x / 2];
                int const cv = v[x / 2];
                // The tables hold values scaled by 16384. Luma and chroma parts are added at that
                // scale and divided once, so just one rounding takes place. Clamp then reads its
                // table at an offset of 512, which gives negative results an entry of their own.
                row[x * 4 + 0] = Clamp((l + t.blueFromU[cu]) / 16384);
                row[x * 4 + 1] = Clamp((l + t.greenFromU[cu] + t.greenFromV[cv]) / 16384);
                row[x * 4 + 2] = Clamp((l + t.redFromV[cv]) / 16384);
                row[x * 4 + 3] = 255;
            }
        }
        return;
    }
    // 4:2:2 and 4:4:4: the chroma sample of each pixel in its own layout.
    int const xShift = frame.uvWidth * 2 <= frame.yWidth ? 1 : 0;
    // 4:2:2 gives an x shift of 1 and a y shift of 0, so pixel (7, 5) uses chroma sample (3, 5).
    // 4:4:4 gives 0 for both.
    int const yShift = frame.uvHeight * 2 <= frame.yHeight ? 1 : 0;
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = out + static_cast<std::ptrdiff_t>(y) * image->pitch;
        int const cy = (y >> yShift) < frame.uvHeight ? y >> yShift : frame.uvHeight - 1;
        for (int x = 0; x < width; ++x) {
            // Held to the last chroma sample in case the halved plane is narrower than the shifted
            // pixel column asks for.
            int const cx = (x >> xShift) < frame.uvWidth ? x >> xShift : frame.uvWidth - 1;
            // Video-range luma: 16 becomes 0 and 235 becomes 254.9. With neutral chroma of 128 the
            // other terms vanish, so such a pixel comes out as 254 in all three colours.
            double const l = (Y[static_cast<std::ptrdiff_t>(y) * frame.yStride + x] - 16) * 1.164;
            int const cu = U[static_cast<std::ptrdiff_t>(cy) * frame.uvStride + cx] - 128;
            int const cv = V[static_cast<std::ptrdiff_t>(cy) * frame.uvStride + cx] - 128;
            row[x * 4 + 0] = Limit(static_cast<int>(l + 2.018 * cu));
            row[x * 4 + 1] = Limit(static_cast<int>(l - 0.391 * cu - 0.813 * cv));
            row[x * 4 + 2] = Limit(static_cast<int>(l + 1.596 * cv));
            row[x * 4 + 3] = 255;
        }
    }
}

// A 4:2:0 frame in the surface's layout.
void CopyToSurface(THEORA_RING_ENTRY const& frame, DWORD code, D3DLOCKED_RECT const& locked, int width, int height)
{
    auto* const base = static_cast<std::uint8_t*>(locked.pBits);
    int const pitch = locked.Pitch;
    std::uint8_t const* const Y = frame.planes[0];
    std::uint8_t const* const U = frame.planes[1];
    std::uint8_t const* const V = frame.planes[2];
    // YV12 keeps three planes one after another, with V before U and the chroma rows at half the
    // pitch. With pitch 640 and height 480, V starts at byte 307200 and U at 384000.
    if (code == D3DFMT_YV12) {
        for (int y = 0; y < height; ++y) {
            std::memcpy(base + static_cast<std::ptrdiff_t>(y) * pitch, Y + static_cast<std::ptrdiff_t>(y) * frame.yStride,
                        static_cast<std::size_t>(width));
        }
        std::uint8_t* const vRows = base + static_cast<std::ptrdiff_t>(height) * pitch;
        std::uint8_t* const uRows = vRows + static_cast<std::ptrdiff_t>(height / 2) * (pitch / 2);
        for (int y = 0; y < height / 2; ++y) {
            std::memcpy(vRows + static_cast<std::ptrdiff_t>(y) * (pitch / 2), V + static_cast<std::ptrdiff_t>(y) * frame.uvStride,
                        static_cast<std::size_t>(width / 2));
            std::memcpy(uRows + static_cast<std::ptrdiff_t>(y) * (pitch / 2), U + static_cast<std::ptrdiff_t>(y) * frame.uvStride,
                        static_cast<std::size_t>(width / 2));
        }
        return;
    }
    bool const yuy2 = code == D3DFMT_YUY2;
    for (int y = 0; y < height; ++y) {
        std::uint8_t* out = base + static_cast<std::ptrdiff_t>(y) * pitch;
        std::uint8_t const* luma = Y + static_cast<std::ptrdiff_t>(y) * frame.yStride;
        // The packed formats have chroma for every row, so each chroma row of the 4:2:0 frame is
        // written to two surface rows.
        std::uint8_t const* u = U + static_cast<std::ptrdiff_t>(y / 2) * frame.uvStride;
        std::uint8_t const* v = V + static_cast<std::ptrdiff_t>(y / 2) * frame.uvStride;
        // Two pixels share one U and one V in four bytes, so pixels are taken in pairs; the bound
        // keeps x + 1 inside the row.
        for (int x = 0; x + 1 < width; x += 2, out += 4) {
            if (yuy2) {
                out[0] = luma[x], out[1] = u[x / 2], out[2] = luma[x + 1], out[3] = v[x / 2];
            } else {
                out[0] = u[x / 2], out[1] = luma[x], out[2] = v[x / 2], out[3] = luma[x + 1];
            }
        }
    }
}

int CreateTheoraYuvSurfaceRequest(ASYNC_MAIN_REQUEST* request)
{
    // Passing 0 makes the work happen right here on the main thread; a nonzero value would post
    // another request.
    return CreateTheoraYuvSurface(static_cast<THEORA_DECODER*>(request->parameters[0]), 0);
}

int ReleaseTheoraYuvSurfaceRequest(ASYNC_MAIN_REQUEST* request)
{
    return ReleaseTheoraYuvSurface(static_cast<THEORA_DECODER*>(request->parameters[0]), 0);
}

int OnMainThread(AsyncMainFunction function, THEORA_DECODER* decoder)
{
    // The request lives on this stack frame and its result is read straight after the call, so
    // this depends on RequestOnMainThread returning after the function has run.
    ASYNC_MAIN_REQUEST request{};
    request.function = function;
    request.parameters[0] = decoder;
    RequestOnMainThread(&request);
    return request.result;
}

}  // namespace

// ---------------------------------------------------------------- reading
int ReadTheoraStreamChunk(THEORA_DECODER* decoder, int size)
{
    // The sync layer lends room for size bytes, and ogg_sync_wrote then tells it how many really
    // arrived. A result of 0 means no data came, whether from the end of the file or a missing
    // buffer.
    char* buffer = ogg_sync_buffer(&decoder->sync, size);
    if (buffer == nullptr) {
        return 0;
    }
    std::size_t const got = decoder->streams.read(buffer, 1, static_cast<std::size_t>(size), decoder->file);
    ogg_sync_wrote(&decoder->sync, static_cast<long>(got));
    return static_cast<int>(got);
}

int ReadTheoraHeaders(THEORA_DECODER* decoder)
{
    // The streams' first pages: the first that holds a Theora header is the movie.
    for (;;) {
        if (ogg_sync_pageout(&decoder->sync, &decoder->page) <= 0) {
            if (ReadTheoraStreamChunk(decoder, kChunk) <= 0) {
                return -1;
            }
            continue;
        }
        // Ogg puts the first pages of all its streams ahead of any other page. The first page
        // without that mark therefore ends the search, and with no Theora stream found by then the
        // file is refused.
        if (ogg_page_bos(&decoder->page) == 0) {
            if (decoder->headerCount == 0) {
                return -1;
            }
            // This page may already carry the next headers, so it is handed to the stream and not
            // dropped.
            ogg_stream_pagein(&decoder->stream, &decoder->page);
            break;
        }
        // Each stream is tried in a stream state of its own, because a page is accepted only by a
        // state with the same serial number.
        ogg_stream_state scratch;
        ogg_stream_init(&scratch, ogg_page_serialno(&decoder->page));
        ogg_stream_pagein(&scratch, &decoder->page);
        if (decoder->headerCount == 0 && ogg_stream_packetout(&scratch, &decoder->packet) > 0 &&
            theora_decode_header(&decoder->info, &decoder->comment, &decoder->packet) >= 0) {
            // The struct copy hands the buffers of scratch to the decoder, so scratch must not be
            // cleared on this path. streamReady tells CloseTheoraMovie to clear them later.
            decoder->stream = scratch;
            decoder->streamReady = 1;
            decoder->headerCount = 1;
        } else {
            ogg_stream_clear(&scratch);
        }
    }
    // Theora has three headers, and the decoder cannot be set up without all of them. A gap or a
    // packet that is no header therefore fails the open. Stopping at three leaves the frame
    // packets untouched.
    while (decoder->headerCount < 3) {
        int result;
        while (decoder->headerCount < 3 && (result = ogg_stream_packetout(&decoder->stream, &decoder->packet)) != 0) {
            if (result < 0 || theora_decode_header(&decoder->info, &decoder->comment, &decoder->packet) < 0) {
                return -1;
            }
            decoder->headerCount += 1;
        }
        if (decoder->headerCount >= 3) {
            break;
        }
        if (ogg_sync_pageout(&decoder->sync, &decoder->page) > 0) {
            ogg_stream_pagein(&decoder->stream, &decoder->page);
        } else if (ReadTheoraStreamChunk(decoder, kChunk) <= 0) {
            return -1;
        }
    }
    return 1;
}

int TheoraDecodeFrames(THEORA_DECODER* decoder, int count)
{
    // Moves forward by count packets from the present position and returns whether the last was a
    // key frame, or -1 when the data ends. The position follows each packet read, so on failure it
    // tells how far reading got.
    std::int64_t const from = decoder->decoderPosition;
    std::int64_t noted = -1;
    for (std::int64_t frame = from + 1; frame <= from + count && frame < decoder->frameCount; ++frame) {
        // Finds the last key frame in the stretch, as nothing before it is needed for the final
        // picture. From position 10 with count 8 and key frames at 12 and 16, packets 11 to 15 are
        // read but not decoded, and 16 to 18 are decoded.
        if (decoder->keyFrames[frame] != 0) {
            noted = frame;
        }
    }
    int key = 0;
    for (int i = 0; i < count; ++i) {
        if (!NextDataPacket(decoder)) {
            return -1;
        }
        std::int64_t const frame = decoder->decoderPosition + 1;
        if (noted < 0 || frame >= noted) {
            theora_decode_packetin(&decoder->state, &decoder->packet);
        }
        key = theora_packet_iskeyframe(&decoder->packet) == 1 ? 1 : 0;
        decoder->decoderPosition = frame;
    }
    return key;
}

// ---------------------------------------------------------------- open and close
THEORA_DECODER* OpenTheoraMovie(STREAM_FUNCTION_TABLE const* streams, STREAM_HANDLE file, int ringSize, int fromLoader)
{
    char magic[4] = {};
    // Every Ogg page begins with these four bytes, so other files are turned away before anything
    // is allocated.
    if (streams->read(magic, 1, 4, file) != 4 || std::memcmp(magic, "OggS", 4) != 0) {
        return nullptr;
    }
    streams->seek(file, 0, SEEK_SET);
    auto* decoder = static_cast<THEORA_DECODER*>(OV_ALLOC(static_cast<int>(sizeof(THEORA_DECODER))));
    if (decoder == nullptr) {
        WriteLog("Theora ムービーデコード処理用のメモリ確保に失敗しました\n");
        return nullptr;
    }
    // Zeroed pointers and ready flags let CloseTheoraMovie undo an open that failed at any later
    // step.
    std::memset(static_cast<void*>(decoder), 0, sizeof(THEORA_DECODER));
    InitLock(&decoder->lock);
    // With -1 as the current frame, the first SeekTheoraFrame to 0 is a real move and not taken as
    // already done.
    decoder->currentFrame = -1;
    decoder->decoderPosition = -1;
    ogg_sync_init(&decoder->sync);
    theora_info_init(&decoder->info);
    theora_comment_init(&decoder->comment);
    decoder->streams = *streams;
    // The file stays the caller's: neither a failed open nor CloseTheoraMovie closes it.
    decoder->file = file;
    if (ReadTheoraHeaders(decoder) != 1 || !SupportedFrame(decoder->info)) {
        CloseTheoraMovie(decoder);
        return nullptr;
    }

    OV_LOCK(&decoder->lock);
    // Set before the thread starts, so it stays parked while this function uses the same libogg
    // objects and builds the index. SeekTheoraFrame at the end lets it go.
    decoder->pauseRequest = 1;
    decoder->threadState = THEORA_THREAD_IDLE;
    decoder->lastActiveTime = GetMilliCount();
    OV_UNLOCK(&decoder->lock);
    if (StartThreadSuspended(&decoder->thread, &TheoraDecodeThread, decoder) != 0) {
        WriteLog("Theora ムービーデコード用スレッドの作成に失敗しました\n");
        CloseTheoraMovie(decoder);
        return nullptr;
    }
    // A resume before the thread has parked itself is lost: repeat it.
    for (;;) {
        OV_LOCK(&decoder->lock);
        int const running = decoder->threadRunning;
        OV_UNLOCK(&decoder->lock);
        if (running != 0) {
            break;
        }
        ResumeThreadRecord(&decoder->thread);
        Sleep(0);
    }
    if (theora_decode_init(&decoder->state, &decoder->info) != 0) {
        CloseTheoraMovie(decoder);
        return nullptr;
    }
    decoder->stateReady = 1;
    // Reading the headers has used up the front of the file and left later data buffered. The
    // index pass counts offsets from byte 0, so both layers are emptied and the file is rewound.
    ogg_sync_reset(&decoder->sync);
    ogg_stream_reset(&decoder->stream);
    streams->seek(file, 0, SEEK_SET);

    // A file with headers and no frame is no movie.
    if (!IndexFrames(decoder) || decoder->frameCount == 0) {
        CloseTheoraMovie(decoder);
        return nullptr;
    }
    // The first entry is moved to the start of the file, so its first packet is always read from
    // its beginning. That is why it no longer counts as continued; the headers on the way are
    // passed over by NextDataPacket.
    decoder->pages[0].offset = 0;
    decoder->pages[0].continued = 0;

    // The result is not checked: without a surface the movie still plays through the frame image.
    CreateTheoraYuvSurface(decoder, fromLoader);
    OV_LOCK(&decoder->lock);
    bool failed = false;
    if (CreateXrgb8BaseImage(static_cast<int>(decoder->info.width), static_cast<int>(decoder->info.height),
                             &decoder->frameImage) != 0) {
        WriteLog("Theora ムービーデコードフレームストック用画像バッファの確保に失敗しました\n");
        failed = true;
    } else {
        decoder->ring = static_cast<THEORA_RING_ENTRY*>(OV_ALLOC(static_cast<int>(sizeof(THEORA_RING_ENTRY)) * ringSize));
        if (decoder->ring == nullptr) {
            WriteLog("Theora ムービーデコードフレームストック用のメモリ確保に失敗しました\n");
            failed = true;
        } else {
            std::memset(static_cast<void*>(decoder->ring), 0, sizeof(THEORA_RING_ENTRY) * static_cast<std::size_t>(ringSize));
            // Set last, after the entries are zeroed, since loops over the ring trust this count.
            decoder->ringSize = ringSize;
        }
    }
    OV_UNLOCK(&decoder->lock);
    if (failed) {
        CloseTheoraMovie(decoder);
        return nullptr;
    }
    // Posts the seek and ends the pause; the update after it waits for the first picture, so a
    // freshly opened movie normally has its image filled.
    SeekTheoraFrame(decoder, 0);
    UpdateTheoraFrameImage(decoder, 1, 1, fromLoader);
    return decoder;
}

// Also used for an open that failed partway, so whatever may not exist yet is tested first. The
// info, comment, sync layer and lock need no test, as OpenTheoraMovie sets them up before its
// first possible call here.
int CloseTheoraMovie(THEORA_DECODER* decoder)
{
    if (decoder->thread.thread != nullptr) {
        OV_LOCK(&decoder->lock);
        decoder->stopRequest = 1;
        OV_UNLOCK(&decoder->lock);
        // The thread has to be gone before anything is freed, because it uses the ring, the index
        // and the decoder without holding the lock while decoding.
        WaitForSingleObject(decoder->thread.thread, INFINITE);
        CloseThreadRecord(&decoder->thread);
    }
    if (decoder->ring != nullptr) {
        for (int i = 0; i < decoder->ringSize; ++i) {
            FreePlanes(&decoder->ring[i]);
        }
        OV_FREE(decoder->ring);
    }
    ReleaseTheoraYuvSurface(decoder, 0);
    if (decoder->pages != nullptr) {
        OV_FREE(decoder->pages);
    }
    if (decoder->keyFrames != nullptr) {
        OV_FREE(decoder->keyFrames);
    }
    if (decoder->frameImage.pixels != nullptr) {
        ReleaseBaseImage(&decoder->frameImage);
    }
    if (decoder->streamReady != 0) {
        ogg_stream_clear(&decoder->stream);
    }
    if (decoder->stateReady != 0) {
        theora_clear(&decoder->state);
    }
    theora_comment_clear(&decoder->comment);
    theora_info_clear(&decoder->info);
    ogg_sync_clear(&decoder->sync);
    DeleteLock(&decoder->lock);
    OV_FREE(decoder);
    return 0;
}

// ---------------------------------------------------------------- moving the current frame
int SeekTheoraFrame(THEORA_DECODER* decoder, std::int64_t frame)
{
    // A move to the frame that is already current leaves the ring and the finished images alone.
    if (frame == decoder->currentFrame) {
        return 0;
    }
    OV_LOCK(&decoder->lock);
    decoder->imageUpToDate = 0;
    decoder->surfaceUpToDate = 0;
    // Parking the thread first means no decoding is under way when the target changes.
    decoder->pauseRequest = 1;
    OV_UNLOCK(&decoder->lock);
    // A thread that does not pause in time still takes the request on its next pass.
    if (WaitLocked(decoder, [decoder] { return decoder->threadState == THEORA_THREAD_PAUSED ? 1 : 0; })) {
        OV_UNLOCK(&decoder->lock);
    }
    OV_LOCK(&decoder->lock);
    std::int64_t const last = decoder->frameCount - 1;
    // Requests outside the movie go to its nearest end: with 100 frames, 250 becomes 99 and -5
    // becomes 0.
    frame = frame < 0 ? 0 : frame > last ? last : frame;
    decoder->currentFrame = frame;
    // The target, the request and the end of the pause are set under one lock, so the thread
    // cannot see a request with an old target.
    decoder->seekTarget = frame;
    decoder->seekRequest = 1;
    decoder->pauseRequest = 0;
    OV_UNLOCK(&decoder->lock);
    return 0;
}

int AdvanceTheoraFrame(THEORA_DECODER* decoder, std::int64_t count)
{
    if (count <= 0) {
        return 0;
    }
    OV_LOCK(&decoder->lock);
    // Moves on without a seek request, so frames already decoded ahead can be used at once. The
    // count is reduced first, so one subtraction is enough to wrap: with 100 frames, 210 on from
    // 95 gives 105 and then 5. The frame count is not zero, as OpenTheoraMovie refuses an empty
    // movie.
    std::int64_t frame = decoder->currentFrame + count % decoder->frameCount;
    if (frame >= decoder->frameCount) {
        frame -= decoder->frameCount;
    }
    decoder->currentFrame = frame;
    decoder->imageUpToDate = 0;
    decoder->surfaceUpToDate = 0;
    OV_UNLOCK(&decoder->lock);
    return 0;
}

// ---------------------------------------------------------------- frame output
int UpdateTheoraFrameImage(THEORA_DECODER* decoder, int toImage, int toSurface, int fromLoader)
{
    // A surface given up by MarkTheoraSurfacesReleased still counts as wanted, because it is made
    // again below. A movie with no surface format has code 0 and is left to the image.
    bool const wantSurface = toSurface != 0 && decoder->yuvSurfaceCode != 0 &&
                             (decoder->yuvSurface != nullptr || decoder->surfacesReleased != 0) &&
                             decoder->surfaceUpToDate == 0;
    bool const wantImage = toImage != 0 && decoder->imageUpToDate == 0;
    if (!wantSurface && !wantImage) {
        return 0;
    }
    THEORA_RING_ENTRY* frame = nullptr;
    bool const found = WaitLocked(decoder, [decoder, &frame] {
        if (decoder->threadState == THEORA_THREAD_FINISHED) {
            decoder->threadState = THEORA_THREAD_IDLE;
        }
        // Until the seek is done the ring may still hold entries from the old position, which the
        // thread is about to drop.
        if (decoder->threadState == THEORA_THREAD_SEEKING || decoder->seekRequest != 0) {
            return 0;
        }
        frame = RingFrame(decoder, decoder->currentFrame);
        if (frame != nullptr) {
            return 1;
        }
        // Once decoding has ended, a missing frame will not turn up, so the wait is given up at
        // once.
        return decoder->endOfStream != 0 ? -1 : 0;
    });
    if (!found) {
        return 0;
    }
    // The entry stays in the ring while it is the current frame: the thread only fills free ones.
    OV_UNLOCK(&decoder->lock);

    if (wantSurface) {
        // CopyToSurface reads one chroma sample per two pixels in both directions, so other
        // layouts go to the image alone.
        bool const halfChroma = frame->uvWidth * 2 == frame->yWidth && frame->uvHeight * 2 == frame->yHeight;
        // A missing, given-up or unlockable surface is made again and tried anew, at most three
        // times. The format is read again on each attempt because the new surface may have another
        // one.
        for (int attempt = 0; attempt < 3 && halfChroma; ++attempt) {
            D3DLOCKED_RECT locked{};
            if (decoder->yuvSurface != nullptr && decoder->surfacesReleased == 0 &&
                SUCCEEDED(LockSurfaceMarshalled(decoder->yuvSurface, &locked, nullptr, 0, fromLoader))) {
                CopyToSurface(*frame, decoder->yuvSurfaceCode, locked, static_cast<int>(decoder->info.width),
                              static_cast<int>(decoder->info.height));
                UnlockSurfaceMarshalled(decoder->yuvSurface, fromLoader);
                decoder->surfaceUpToDate = 1;
                break;
            }
            CreateTheoraYuvSurface(decoder, fromLoader);
        }
    }
    if (wantImage) {
        ConvertToImage(*frame, &decoder->frameImage);
        decoder->imageUpToDate = 1;
    }
    // Tells that the current frame was found; surfaceUpToDate tells whether the surface was really
    // filled.
    return 1;
}

// ---------------------------------------------------------------- the YUV surface
int CreateTheoraYuvSurface(THEORA_DECODER* decoder, int fromLoader)
{
    // Calls from the loader are handed to the main thread, so the device is used there.
    if (fromLoader != 0) {
        return OnMainThread(&CreateTheoraYuvSurfaceRequest, decoder);
    }
    // The old surface goes first so that its reference is not lost. This also clears
    // surfacesReleased, which marks the remaking as done.
    ReleaseTheoraYuvSurface(decoder, 0);
    // Code 0 stands for no surface and stays if none of the formats can be made, so later updates
    // do not ask for one.
    decoder->yuvSurfaceCode = 0;
    // Only 4:2:0 frames have the surfaces' layouts.
    if (D3D9.hardwareMode == 0 || IsDeviceCreated() == 0 || decoder->info.pixelformat != OC_PF_420) {
        return 0;
    }
    // Tried in order until the device accepts one. YV12 comes first and matches the decoder's
    // separate planes, so its rows are plain copies; the other two need interleaving.
    for (D3DFORMAT const code : {D3DFMT_YV12, D3DFMT_YUY2, D3DFMT_UYVY}) {
        IDirect3DSurface9* surface = nullptr;
        if (SUCCEEDED(DeviceCreateOffscreenPlainSurface(decoder->info.width, decoder->info.height, code, D3DPOOL_DEFAULT,
                                                        &surface, static_cast<HANDLE*>(nullptr)))) {
            decoder->yuvSurface = surface;
            decoder->yuvSurfaceCode = code;
            break;
        }
    }
    return 0;
}

int ReleaseTheoraYuvSurface(THEORA_DECODER* decoder, int fromLoader)
{
    if (fromLoader != 0) {
        return OnMainThread(&ReleaseTheoraYuvSurfaceRequest, decoder);
    }
    // Nothing is wanted back after an ordinary release, so GetTheoraYuvSurface will not make the
    // surface again.
    decoder->surfacesReleased = 0;
    if (decoder->yuvSurface != nullptr) {
        decoder->yuvSurface->Release();
        decoder->yuvSurface = nullptr;
    }
    return 0;
}

int MarkTheoraSurfacesReleased(THEORA_DECODER* decoder)
{
    // The surface goes with the device it belongs to; the code says one is wanted again.
    if (decoder->yuvSurface != nullptr) {
        // Direct3D 9 cannot reset a device while a default-pool surface is still held, so the
        // reference is given up here and yuvSurfaceCode is kept as the sign to make a new one.
        decoder->yuvSurface->Release();
        decoder->yuvSurface = nullptr;
    }
    decoder->surfacesReleased = 1;
    // The graph fed from the frame is made again empty too.
    decoder->surfaceUpToDate = 0;
    decoder->imageUpToDate = 0;
    return 0;
}

IDirect3DSurface9* GetTheoraYuvSurface(THEORA_DECODER* decoder)
{
    // The surface is made again on first demand. It starts without a picture, but surfaceUpToDate
    // was cleared when the old one went, so the next update fills it. The decoder keeps ownership
    // of the returned pointer, which may be null.
    if (decoder->surfacesReleased != 0 && decoder->yuvSurfaceCode != 0) {
        CreateTheoraYuvSurface(decoder, 0);
    }
    return decoder->yuvSurface;
}

// ---------------------------------------------------------------- facts
int GetTheoraInfo(THEORA_DECODER* decoder, THEORA_INFO* info)
{
    // Given as a fraction in the file, so 30000 over 1001 becomes about 29.97. SupportedFrame has
    // ruled out a zero denominator.
    info->framesPerSecond = static_cast<double>(decoder->info.fps_numerator) / decoder->info.fps_denominator;
    info->frameCount = decoder->frameCount;
    info->width = static_cast<int>(decoder->info.width);
    info->height = static_cast<int>(decoder->info.height);
    return 0;
}

std::int64_t GetTheoraCurrentFrame(THEORA_DECODER* decoder) { return decoder->currentFrame; }

// The image is part of the decoder, so the pointer is good until CloseTheoraMovie, and its pixels
// change with each UpdateTheoraFrameImage that writes the image.
BASE_IMAGE* GetTheoraBaseImage(THEORA_DECODER* decoder) { return &decoder->frameImage; }

}  // namespace ovkit
