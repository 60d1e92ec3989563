// The engine's own picture readers: BMP, raw BGRA, TGA and DDS. Every read and
// write is bounded by the data actually there and by the image being made.
#include <climits>
#include <cstring>
#include <vector>

#include "Gdi/Dib.h"
#include "OvBaseImage.h"
#include "OvMemory.h"

namespace ovkit {

namespace {

// Builds the value byte by byte, lowest byte first, so host byte order and the alignment of p
// don't matter: bytes 34 12 give 0x1234. The caller must have two readable bytes at p.
std::uint16_t U16(std::uint8_t const* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t U32(std::uint8_t const* p)
{
    // Each byte is widened to unsigned before shifting; without that, a top byte of 0x80 or more
    // would be shifted into the sign bit of an int.
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

struct Source {
    STREAM_SOURCE* s;
    // With an element size of 1 the stream's return value is a byte count, so a short read counts
    // as failure. Asking for zero bytes succeeds without touching the stream, which a DDS header
    // of size 4 relies on.
    bool Read(void* buffer, std::size_t bytes) { return bytes == 0 || s->ops.read(buffer, 1, bytes, s->stream) == bytes; }
    bool Seek(std::int64_t offset, int origin) { return s->ops.seek(s->stream, offset, origin) == 0; }
    std::int64_t Tell() { return s->ops.tell(s->stream); }
    std::int64_t Size() { return GetStreamSourceSize(s); }
};

// A buffer from the tracked allocator, freed unless released to an image.
struct Buffer {
    std::uint8_t* data = nullptr;
    Buffer() = default;
    Buffer(Buffer const&) = delete;
    Buffer& operator=(Buffer const&) = delete;
    ~Buffer()
    {
        if (data != nullptr) {
            OV_FREE(data);
        }
    }
    // The allocator takes an int, so the size is checked as a long long before it is narrowed.
    // Zero and negative sizes are refused too. Call it only on an empty buffer: it overwrites data
    // without freeing what was there.
    bool Allocate(long long bytes, bool zero = false)
    {
        if (bytes <= 0 || bytes > INT_MAX) {
            return false;
        }
        data = static_cast<std::uint8_t*>(zero ? OV_CALLOC(static_cast<int>(bytes)) : OV_ALLOC(static_cast<int>(bytes)));
        return data != nullptr;
    }
    // Hands the memory to the caller, who must free it with OV_FREE. Clearing data keeps the
    // destructor from freeing it a second time.
    std::uint8_t* Release()
    {
        std::uint8_t* p = data;
        data = nullptr;
        return p;
    }
};

// The last step of a successful load: ownership of the pixels passes to the image, so nothing may
// fail afterwards. It doesn't touch the format, which the loader sets itself, and it zeroes the
// mip and face counts, so a loader that has them must store them after this call.
void Finish(BASE_IMAGE* image, int width, int height, int pitch, Buffer& pixels)
{
    image->width = width;
    image->height = height;
    image->pitch = pitch;
    image->pixels = pixels.Release();
    image->mipCount = 0;
    image->faceCount = 0;
}

// Run-length BMP data into one index per pixel; runs and moves that leave the
// image are cut, data that ends early ends the picture.
void DecodeBmpRle(std::uint8_t const* data, std::size_t size, bool four, int width, int height, bool bottomUp,
                  std::uint8_t* out, int pitch)
{
    long long x = 0;
    long long row = 0;  // lines from the first stored one
    // Writes one pixel if it lies inside the image, and moves x on even if it doesn't, so an
    // overlong literal run keeps its place in the data while its surplus pixels are dropped.
    auto put = [&](std::uint8_t index) {
        if (x < width && row < height) {
            long long const y = bottomUp ? height - 1 - row : row;
            out[y * pitch + x] = index;
        }
        ++x;
    };
    std::size_t p = 0;
    // Codes come in byte pairs, so a single byte left at the end is ignored.
    while (p + 1 < size && row < height) {
        std::uint8_t const n = data[p++];
        std::uint8_t const v = data[p++];
        if (n != 0) {
            // A nonzero first byte is a run length. In four-bit data the two halves of v
            // alternate, high half first: n = 5 with v = 0x12 gives 1, 2, 1, 2, 1.
            for (int i = 0; i < n && x < width; ++i) {
                put(four ? static_cast<std::uint8_t>((i & 1) == 0 ? v >> 4 : v & 15) : v);
            }
            continue;
        }
        // After a zero byte, v selects an escape: 0 ends the line, 1 ends the picture, 2 moves the
        // position, and 3 or more is the number of literal pixels that follow.
        if (v == 0) {
            x = 0;
            ++row;
        } else if (v == 1) {
            return;
        } else if (v == 2) {
            if (p + 1 >= size) {
                return;
            }
            // A move goes only right and onward in rows. The pixels it passes over are not written
            // and keep the zero index from the caller's cleared buffer.
            x += data[p];
            row += data[p + 1];
            p += 2;
        } else {
            // Four-bit literals hold two pixels per byte, rounded up: v = 5 takes 3 bytes.
            // Comparing with size - p can't wrap, since p never exceeds size here.
            std::size_t const bytes = four ? (v + 1u) / 2 : v;
            if (bytes > size - p) {
                return;
            }
            for (int i = 0; i < v; ++i) {
                put(four ? static_cast<std::uint8_t>((i & 1) == 0 ? data[p + i / 2] >> 4 : data[p + i / 2] & 15)
                         : data[p + i]);
            }
            // Literal data is padded to an even length, so the 3 bytes of the example above move p
            // by 4. Without this step the next code would be read from the padding.
            p += bytes + (bytes & 1);
        }
    }
}

// Expects count to be at most 256 and entries to hold four bytes for each. Call it after
// SetupPaletteColorFormat, so that the file's colours are the ones that stay. Entries beyond count
// become black.
void SetPaletteFrom(COLOR_FORMAT* format, std::uint8_t const* entries, int count)
{
    std::memset(format->palette, 0, sizeof format->palette);
    std::memcpy(format->palette, entries, static_cast<std::size_t>(count) * 4);
    // The fourth byte of a BMP palette entry is reserved, so whatever the file holds there is
    // dropped.
    for (int i = 0; i < 256; ++i) {
        format->palette[i * 4 + 3] = 0;
    }
}

}  // namespace

// Measures by seeking to the end and then returns to the earlier position, so the loaders can call
// it first and still read their header from where the stream stood.
std::int64_t GetStreamSourceSize(STREAM_SOURCE* source)
{
    std::int64_t const here = source->ops.tell(source->stream);
    source->ops.seek(source->stream, 0, STREAM_SEEK_END);
    std::int64_t const size = source->ops.tell(source->stream);
    source->ops.seek(source->stream, here, STREAM_SEEK_SET);
    return size;
}

// ---------------------------------------------------------------- BMP
int LoadBmpImage(STREAM_SOURCE* stream, BASE_IMAGE* image)
{
    Source in{stream};
    // Later seeks count from the start of the stream, so the picture has to begin there.
    std::int64_t const size = in.Size();
    std::uint8_t file[14];
    if (!in.Read(file, 14) || file[0] != 'B' || file[1] != 'M') {
        return -1;
    }
    std::uint32_t const dataOffset = U32(file + 10);
    // Header (40 bytes) and up to 256 palette entries or three masks.
    std::uint8_t info[40 + 256 * 4] = {};
    // Takes the 40-byte header and the four bytes behind it, which are the first palette entry or
    // the red mask. That is why the reads below continue at info + 44.
    if (!in.Read(info, 44)) {
        return -1;
    }
    // Both fields are signed in the file, and a negative height marks rows stored top to bottom.
    // Widening to long long lets even the lowest 32-bit value be negated without overflow.
    long long const width = static_cast<std::int32_t>(U32(info + 4));
    long long const signedHeight = static_cast<std::int32_t>(U32(info + 8));
    int const bits = U16(info + 14);
    std::uint32_t const compression = U32(info + 16);
    bool const bottomUp = signedHeight > 0;
    long long const height = bottomUp ? signedHeight : -signedHeight;
    if (bits == 0 || bits > 32 || !IsImageSizeAllowed(width, height)) {
        return -1;
    }
    int colors = 0;
    if (bits <= 8) {
        colors = 1 << bits;
        // Version 4 and 5 headers (108 and 124 bytes) put the palette after
        // themselves; the masks they hold sit where a 40-byte header's follow.
        std::uint32_t const headerSize = U32(info);
        // For these headers the four bytes already read at info + 40 belong to the header itself,
        // so the whole palette is read over them. With a 108-byte header it starts at file offset
        // 14 + 108 = 122.
        if ((headerSize == 108 || headerSize == 124) && 14 + headerSize < size) {
            if (!in.Seek(14 + headerSize, STREAM_SEEK_SET) ||
                !in.Read(info + 40, static_cast<std::size_t>(colors) * 4)) {
                return -1;
            }
        } else if (!in.Read(info + 44, static_cast<std::size_t>(colors - 1) * 4)) {
            return -1;
        }
    } else if (compression == 3 && !in.Read(info + 44, 8)) {
        return -1;
    }
    if (dataOffset > size || !in.Seek(dataOffset, STREAM_SEEK_SET)) {
        return -1;
    }
    long long const dataSize = size - dataOffset;
    Buffer data;
    // With no bytes left the buffer stays null. The run-length branch then passes a size of 0, and
    // the other paths stop at their comparison with needed.
    if (dataSize > 0 && (!data.Allocate(dataSize) || !in.Read(data.data, static_cast<std::size_t>(dataSize)))) {
        return -1;
    }
    // Stored rows are padded to a multiple of four bytes: 5 pixels of 24 bits take 15 bytes, so
    // the stride is 16.
    long long const stride = ((width * bits + 7) / 8 + 3) & ~3LL;
    long long const needed = stride * height;
    std::uint8_t const* palette = info + 40;
    // Maps an output line, counted from the top, to its stored row, so the copy loop needn't know
    // the file's row order.
    auto rowOf = [&](long long y) { return data.data + (bottomUp ? height - 1 - y : y) * stride; };

    if (compression == 1 || compression == 2) {
        bool const four = compression == 2;
        if (bits != (four ? 4 : 8)) {
            return -1;
        }
        // The output has one byte per pixel, so a four-bit picture can't use the file's stride: at
        // width 5 the stride is 4 but the pitch is 8. For eight bits the two are equal.
        long long const pitch = four ? (width + 3) & ~3LL : stride;
        Buffer pixels;
        // Must be zeroed, because moves, early line ends and truncated data leave pixels
        // unwritten.
        if (!pixels.Allocate(pitch * height, true)) {
            return -1;
        }
        DecodeBmpRle(data.data, static_cast<std::size_t>(dataSize > 0 ? dataSize : 0), four, static_cast<int>(width),
                     static_cast<int>(height), bottomUp, pixels.data, static_cast<int>(pitch));
        SetupPaletteColorFormat(&image->format);
        SetPaletteFrom(&image->format, palette, colors);
        Finish(image, static_cast<int>(width), static_cast<int>(height), static_cast<int>(pitch), pixels);
        return 0;
    }
    if (compression == 0 && (bits == 4 || bits == 8 || bits == 24 || bits == 32)) {
        if (dataSize < needed) {
            return -1;
        }
        long long const pitch = bits == 4 ? (width + 3) & ~3LL : stride;
        Buffer pixels;
        if (!pixels.Allocate(pitch * height)) {
            return -1;
        }
        for (long long y = 0; y < height; ++y) {
            std::uint8_t const* src = rowOf(y);
            std::uint8_t* dst = pixels.data + y * pitch;
            if (bits == 4) {
                for (long long x = 0; x < width; ++x) {
                    // The left pixel of each pair is in the high half of the byte.
                    dst[x] = static_cast<std::uint8_t>((x & 1) == 0 ? src[x / 2] >> 4 : src[x / 2] & 15);
                }
                // This buffer wasn't cleared when allocated, so the padding is set here to keep
                // stray memory contents out of the image.
                std::memset(dst + width, 0, static_cast<std::size_t>(pitch - width));
            } else {
                // Pitch equals stride in this case, so the copy takes the file's row padding
                // along.
                std::memcpy(dst, src, static_cast<std::size_t>(stride));
            }
        }
        if (bits <= 8) {
            SetupPaletteColorFormat(&image->format);
            SetPaletteFrom(&image->format, palette, colors);
        } else if (bits == 24) {
            SetupRgb24ColorFormat(&image->format);
        } else {
            SetupArgb8ColorFormat(&image->format);
        }
        Finish(image, static_cast<int>(width), static_cast<int>(height), static_cast<int>(pitch), pixels);
        return 0;
    }
    // Everything else goes through the platform's DIB drawing.
    if (dataSize < needed) {
        return -1;
    }
    auto* header = reinterpret_cast<platform::BITMAPINFO*>(info);
    // The palette or masks sit right behind the first 40 bytes of info, so the size must say 40
    // even if the file had a longer header. The header keeps its signed height and with it the row
    // order, while the height argument is positive.
    header->bmiHeader.biSize = 40;
    // Replaces the file's own figure with the size that was checked against the data.
    header->bmiHeader.biSizeImage = static_cast<platform::DWORD>(needed);
    return DrawBitmapAsRgb24(header, data.data, static_cast<int>(width), static_cast<int>(height), image);
}

// ---------------------------------------------------------------- raw BGRA
int LoadBgraImage(STREAM_SOURCE* stream, BASE_IMAGE* image)
{
    Source in{stream};
    std::int64_t const size = in.Size();
    std::uint8_t header[16];
    if (!in.Read(header, 16) || std::memcmp(header, "BGRA", 4) != 0) {
        return -1;
    }
    std::uint32_t const depth = U32(header + 4);
    // One depth byte for each of the four channels: 0x10 for 16 bits, 0x08 for 8. Mixed depths are
    // refused.
    if (depth != 0x10101010u && depth != 0x08080808u) {
        return -1;
    }
    long long const width = static_cast<std::int32_t>(U32(header + 8));
    long long const height = static_cast<std::int32_t>(U32(header + 12));
    int const bytesPerPixel = depth == 0x10101010u ? 8 : 4;
    // Checked before allocating, so a short file can't ask for a large buffer. After the 16-byte
    // header, 100 x 100 pixels at 8 bytes need 80000 bytes.
    if (!IsImageSizeAllowed(width, height) || size - 16 < width * height * bytesPerPixel) {
        return -1;
    }
    Buffer pixels;
    if (!pixels.Allocate(width * height * 4)) {
        return -1;
    }
    if (bytesPerPixel == 4) {
        if (!in.Read(pixels.data, static_cast<std::size_t>(width * height * 4))) {
            return -1;
        }
    } else {
        // The wide samples are read one line at a time, so the full picture is held only at its
        // reduced size.
        std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * 8);
        for (long long y = 0; y < height; ++y) {
            if (!in.Read(row.data(), row.size())) {
                return -1;
            }
            std::uint8_t* out = pixels.data + y * width * 4;
            for (std::size_t i = 0; i < static_cast<std::size_t>(width) * 4; ++i) {
                // Samples are stored low byte first, so the odd byte is the high one: 34 12
                // becomes 0x12. The low byte is dropped without rounding.
                out[i] = row[i * 2 + 1];
            }
        }
    }
    SetupArgb8ColorFormat(&image->format);
    Finish(image, static_cast<int>(width), static_cast<int>(height), static_cast<int>(width * 4), pixels);
    return 0;
}

// ---------------------------------------------------------------- TGA
int LoadTgaImage(STREAM_SOURCE* stream, BASE_IMAGE* image)
{
    Source in{stream};
    std::int64_t const size = in.Size();
    bool footer = false;
    if (size >= 26) {
        std::uint8_t tail[26];
        // The signature sits 8 bytes into the 26-byte footer. The footer is counted only if its
        // first field, the extension area offset, is zero. The result is used later to keep these
        // bytes out of the run-length data.
        footer = in.Seek(size - 26, STREAM_SEEK_SET) && in.Read(tail, 26) &&
                 std::memcmp(tail + 8, "TRUEVISION-XFILE", 16) == 0 && U32(tail) == 0;
    }
    std::uint8_t h[18];
    // The footer test has moved the stream, hence the seek to the start. h[0] is the length of an
    // optional ID field between the header and the colour map.
    if (!in.Seek(0, STREAM_SEEK_SET) || !in.Read(h, 18) || !in.Seek(h[0], STREAM_SEEK_CUR)) {
        return -1;
    }
    int const type = h[2];
    int const mapFirst = U16(h + 3);
    int const mapLength = U16(h + 5);
    int const mapBits = h[7];
    int const width = U16(h + 12);
    int const height = U16(h + 14);
    int const pixelBits = h[16];
    int const descriptor = h[17];
    // Types 1 and 9 hold indices into a colour map, 2 and 10 hold colours; 9 and 10 are run-length
    // packed.
    bool const mapped = type == 1 || type == 9;
    bool const rle = type == 9 || type == 10;
    // The 8192 limit also keeps later sizes within an int: 8192 x 8192 x 4 is 268435456.
    if ((type != 1 && type != 2 && type != 9 && type != 10) || U16(h + 8) != 0 || U16(h + 10) != 0 || width > 8192 ||
        height > 8192 || width == 0 || height == 0) {
        return -1;
    }
    // This is the depth of the finished image. For a mapped picture it comes from the map entries,
    // while the stored pixels must be 8-bit indices.
    int const bits = mapped ? mapBits : pixelBits;
    if ((bits != 16 && bits != 24 && bits != 32) || (mapped && pixelBits != 8)) {
        return -1;
    }
    int const bytes = bits / 8;
    if (bits == 16) {
        // Five bits for each colour; the alpha mask is 0, so the top bit is ignored.
        SetupColorFormatFromMasks(&image->format, 16, 0x7C00, 0x3E0, 0x1F, 0, 0, 0, 0);
    } else if (bits == 24) {
        SetupRgb24ColorFormat(&image->format);
    } else {
        SetupArgb8ColorFormat(&image->format);
    }

    // The colour map; entries past 256 are skipped.
    std::uint8_t table[256 * 4] = {};
    if (mapped) {
        // Entries that don't fit the table are still read, because the pixel data starts only
        // after the last one.
        for (int i = 0; i < mapLength; ++i) {
            std::uint8_t entry[4];
            if (!in.Read(entry, static_cast<std::size_t>(bytes))) {
                return -1;
            }
            if (mapFirst + i < 256) {
                std::memcpy(table + (mapFirst + i) * bytes, entry, static_cast<std::size_t>(bytes));
            }
        }
    } else if (h[1] != 0 && mapLength > 0) {
        if (!in.Seek(static_cast<std::int64_t>(mapLength) * ((mapBits + 7) / 8), STREAM_SEEK_CUR)) {
            return -1;
        }
    }

    long long const count = static_cast<long long>(width) * height;
    int const valueBytes = mapped ? 1 : bytes;
    // A header alone must not make us allocate for a picture the file cannot hold.
    std::int64_t const remaining = size - in.Tell();
    // One packet yields at most 128 pixels, so 1000 remaining bytes can't make more than 128000.
    // Unpacked data must be there in full.
    if (remaining <= 0 || (rle ? count > remaining * 128 : count * valueBytes > remaining)) {
        return -1;
    }
    Buffer values;
    if (!values.Allocate(count * valueBytes)) {
        return -1;
    }
    if (!rle) {
        if (!in.Read(values.data, static_cast<std::size_t>(count * valueBytes))) {
            return -1;
        }
    } else {
        std::int64_t const end = size - (footer ? 26 : 0);
        std::int64_t const available = end - in.Tell();
        // Repeats the test without the footer. The INT_MAX check comes before the multiplication
        // and also keeps the buffer size within the allocator's range.
        if (available <= 0 || available > INT_MAX || count > available * 128) {
            return -1;
        }
        Buffer packed;
        if (!packed.Allocate(available) || !in.Read(packed.data, static_cast<std::size_t>(available))) {
            return -1;
        }
        std::size_t p = 0;
        long long made = 0;
        // Packets fill one flat array, so a run may cross line ends. Each pass makes at least one
        // pixel, so the loop either finishes or runs out of input and fails.
        while (made < count) {
            if (p >= static_cast<std::size_t>(available)) {
                return -1;
            }
            std::uint8_t const head = packed.data[p++];
            // The low seven bits hold the length minus one: 0x83 stands for four pixels. A packet
            // that overshoots the picture is cut to what is still missing.
            long long n = (head & 0x7F) + 1;
            if (n > count - made) {
                n = count - made;
            }
            // With the high bit set, a single value follows and is repeated n times.
            if (head >= 0x80) {
                if (p + valueBytes > static_cast<std::size_t>(available)) {
                    return -1;
                }
                for (long long i = 0; i < n; ++i) {
                    std::memcpy(values.data + (made + i) * valueBytes, packed.data + p, static_cast<std::size_t>(valueBytes));
                }
                p += valueBytes;
            } else {
                // The bounds check and the step over the input use the packet's full stored
                // length, while the copy uses n, which may have been cut.
                std::size_t const run = static_cast<std::size_t>((head & 0x7F) + 1) * valueBytes;
                if (p + run > static_cast<std::size_t>(available)) {
                    return -1;
                }
                std::memcpy(values.data + made * valueBytes, packed.data + p, static_cast<std::size_t>(n * valueBytes));
                p += run;
            }
            made += n;
        }
    }

    Buffer pixels;
    if (mapped) {
        if (!pixels.Allocate(count * bytes)) {
            return -1;
        }
        // Indices are replaced by their colours, so a mapped TGA leaves here as a true-colour
        // image with no palette. A one-byte index can't reach past the 256-entry table.
        for (long long i = 0; i < count; ++i) {
            std::memcpy(pixels.data + i * bytes, table + values.data[i] * bytes, static_cast<std::size_t>(bytes));
        }
    } else {
        // Ownership moves over without a copy; values is empty afterwards and frees nothing.
        pixels.data = values.Release();
    }
    bool const rightToLeft = (descriptor & 0x10) != 0;
    bool const topDown = (descriptor & 0x20) != 0;
    // The image is handed on with the top line first and pixels from left to right. A file already
    // in that order skips this second buffer.
    if (rightToLeft || !topDown) {
        Buffer turned;
        if (!turned.Allocate(count * bytes)) {
            return -1;
        }
        long long const pitch = static_cast<long long>(width) * bytes;
        for (int y = 0; y < height; ++y) {
            std::uint8_t const* src = pixels.data + (topDown ? y : height - 1 - y) * pitch;
            std::uint8_t* dst = turned.data + y * pitch;
            if (!rightToLeft) {
                std::memcpy(dst, src, static_cast<std::size_t>(pitch));
                continue;
            }
            for (int x = 0; x < width; ++x) {
                std::memcpy(dst + x * bytes, src + (width - 1 - x) * bytes, static_cast<std::size_t>(bytes));
            }
        }
        // The old pixels must be freed before data is replaced, since the destructor will see only
        // the new pointer.
        OV_FREE(pixels.Release());
        pixels.data = turned.Release();
    }
    Finish(image, width, height, width * bytes, pixels);
    return 0;
}

// ---------------------------------------------------------------- DDS
namespace {

// A pixel layout known by its Direct3D format number, which a DDS file can store in the fourCC
// field instead of letters or masks.
struct D3dFormat {
    std::uint32_t number;
    int bits;
    std::uint32_t red, green, blue, alpha;
};
// The masks apply to the pixel read as a little-endian number. Number 23, for example, is 16 bits
// wide with 5 bits of red, 6 of green and 5 of blue.
constexpr D3dFormat kD3dFormats[] = {
    {20, 24, 0xFF0000, 0xFF00, 0xFF, 0},
    {21, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u},
    {22, 32, 0xFF0000, 0xFF00, 0xFF, 0},
    {23, 16, 0xF800, 0x7E0, 0x1F, 0},
    {24, 16, 0x7C00, 0x3E0, 0x1F, 0},
    {25, 16, 0x7C00, 0x3E0, 0x1F, 0x8000},
    {26, 16, 0xF00, 0xF0, 0xF, 0xF000},
    {27, 8, 0xE0, 0x1C, 0x3, 0},
    {29, 16, 0xE0, 0x1C, 0x3, 0xFF00},
    {30, 16, 0xF00, 0xF0, 0xF, 0},
    {31, 32, 0x3FF, 0xFFC00, 0x3FF00000, 0xC0000000u},
    {32, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000u},
    {33, 32, 0xFF, 0xFF00, 0xFF0000, 0},
    {35, 32, 0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000u},
};

// Puts the first letter in the lowest byte, the order U32 gives for letters read from a file, so
// the two compare directly: "DXT1" is 0x31545844. The array length of 5 admits only four letters
// plus the terminator.
constexpr std::uint32_t FourCC(char const (&code)[5])
{
    return static_cast<std::uint32_t>(code[0]) | static_cast<std::uint32_t>(code[1]) << 8 |
           static_cast<std::uint32_t>(code[2]) << 16 | static_cast<std::uint32_t>(code[3]) << 24;
}

// Format from masks; one-byte colour layouts become a palette of their colours,
// since every reader of one-byte pixels goes by the palette.
bool FormatFromMasks(COLOR_FORMAT* format, int bits, std::uint32_t red, std::uint32_t green, std::uint32_t blue,
                     std::uint32_t alpha)
{
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32) {
        return false;
    }
    SetupColorFormatFromMasks(format, bits, red, green, blue, alpha, 0, 0, 0);
    if (bits == 8) {
        // The masks are needed to split each code below, so they are copied before format is
        // cleared and turned into a palette.
        COLOR_FORMAT masks = *format;
        std::memset(format, 0, sizeof *format);
        SetupPaletteColorFormat(format);
        // Each possible byte is split into its colour, stored blue, green, red. With number 27,
        // byte 0xE0 has all its red bits set and no green or blue. Alpha isn't asked for, so masks
        // with alpha lose it at this depth.
        for (std::uint32_t i = 0; i < 256; ++i) {
            int r, g, b;
            SplitColorCode(&masks, i, &r, &g, &b, nullptr);
            format->palette[i * 4] = static_cast<std::uint8_t>(b);
            format->palette[i * 4 + 1] = static_cast<std::uint8_t>(g);
            format->palette[i * 4 + 2] = static_cast<std::uint8_t>(r);
        }
    }
    return true;
}

}  // namespace

int LoadDdsImage(STREAM_SOURCE* stream, BASE_IMAGE* image)
{
    Source in{stream};
    std::int64_t const size = in.Size();
    std::uint8_t magic[8];
    // Only the three letters are compared. The other four bytes used from this read are the header
    // size.
    if (!in.Read(magic, 8) || std::memcmp(magic, "DDS", 3) != 0) {
        return -1;
    }
    std::uint32_t const headerSize = U32(magic + 4);
    // The size counts its own four bytes, so 4 is the least. The upper limit keeps the next read
    // inside h: 8 + 120 = 128.
    if (headerSize < 4 || headerSize > 124) {
        return -1;
    }
    // h[i] is file byte i: the header from offset 8 on, zero past its size.
    std::uint8_t h[128] = {};
    if (!in.Read(h + 8, headerSize - 4)) {
        return -1;
    }
    std::uint32_t const flags = U32(h + 8);
    // Read as unsigned into a wider type, so a huge value stays huge for the size check instead of
    // turning negative.
    long long const height = U32(h + 12);
    long long const width = U32(h + 16);
    std::uint32_t const pitchField = U32(h + 20);
    std::uint32_t const mipField = U32(h + 28);
    std::uint32_t const pfFlags = U32(h + 80);
    std::uint32_t const fourCC = U32(h + 84);
    std::uint32_t const rgbBits = U32(h + 88);
    std::uint32_t const caps = U32(h + 108);
    std::uint32_t const caps2 = U32(h + 112);
    if (!IsImageSizeAllowed(width, height)) {
        return -1;
    }

    COLOR_FORMAT format{};
    D3dFormat const* numbered = nullptr;
    // Format numbers are accepted only when 0x4 is the sole flag. With other flags beside it, just
    // the five DXT codes pass.
    if (pfFlags == 0x4) {
        for (D3dFormat const& f : kD3dFormats) {
            if (f.number == fourCC) {
                numbered = &f;
            }
        }
    }
    // 0 stands for plain pixels, 1 to 5 for the digit of the DXT code. It decides below how the
    // data size is worked out.
    int kind = 0;
    if ((pfFlags & 0x4) != 0) {
        if (fourCC == FourCC("DXT1")) kind = 1;
        else if (fourCC == FourCC("DXT2")) kind = 2;
        else if (fourCC == FourCC("DXT3")) kind = 3;
        else if (fourCC == FourCC("DXT4")) kind = 4;
        else if (fourCC == FourCC("DXT5")) kind = 5;
        else if (numbered == nullptr ||
                 !FormatFromMasks(&format, numbered->bits, numbered->red, numbered->green, numbered->blue, numbered->alpha)) {
            return -1;
        }
    } else if ((pfFlags & 0x40) != 0) {
        // The bit count is limited before it is narrowed to int; FormatFromMasks then admits just
        // 8, 16, 24 and 32.
        if (rgbBits > 32 || !FormatFromMasks(&format, static_cast<int>(rgbBits), U32(h + 92), U32(h + 96), U32(h + 100),
                                              U32(h + 104))) {
            return -1;
        }
    } else {
        return -1;
    }

    // The mip count is believed only if the header flag and both caps bits are set. Otherwise it
    // is 0, only the top level is loaded, and an odd value in the field does no harm.
    int mips = ((flags & 0x20000) != 0 && (caps & 0x400000) != 0 && (caps & 0x8) != 0) ? static_cast<int>(mipField) : 0;
    if (mipField > 32 && mips != 0) {
        return -1;
    }
    // A cube map needs the cube bit and all six face bits. With some faces absent the file is
    // loaded as a single picture.
    int const faces = ((caps2 & 0x200) != 0 && (caps2 & 0xFC00) == 0xFC00) ? 6 : 1;
    long long total;
    long long pitch;
    if (kind != 0) {
        SetupArgb8ColorFormat(&format);
        format.kind = static_cast<std::uint8_t>(kind);
        // A DXT1 block packs 16 pixels into 8 bytes, which is 4 bits each; the other kinds use 16
        // bytes, so 8 bits.
        format.bitsPerPixel = kind == 1 ? 4 : 8;
        format.bytesPerPixel = 4;
        pitch = 0;
        // A scratch image with just enough filled in for GetBaseImageDataSize to work out the size
        // of one face. The faces are multiplied in further down.
        BASE_IMAGE blocks{};
        blocks.format.kind = format.kind;
        blocks.width = static_cast<int>(width);
        blocks.height = static_cast<int>(height);
        blocks.mipCount = mips;
        total = GetBaseImageDataSize(&blocks);
    } else {
        // Flag 0x8 says the pitch field is valid; without it the lines are taken as tightly
        // packed. A pitch too short for a line of pixels is refused, as readers would run from one
        // line into the next.
        pitch = (flags & 0x8) != 0 ? pitchField : static_cast<long long>(format.bitsPerPixel / 8) * width;
        if (pitch < width * format.bytesPerPixel) {
            return -1;
        }
        long long level = pitch * height;
        total = level;
        if (mips > 1) {
            total = 0;
            // Each level counts as a quarter of the one before: 64 x 64 at 4 bytes with three
            // levels is 16384 + 4096 + 1024 = 21504 bytes.
            for (int i = 0; i < mips; ++i) {
                total += level;
                level /= 4;
            }
        }
    }
    total *= faces;
    // Compared with what is left after the header before anything is allocated, so the header
    // alone can't cause a large allocation.
    if (total <= 0 || total > INT_MAX || total > size - in.Tell()) {
        return -1;
    }
    Buffer pixels;
    if (!pixels.Allocate(total) || !in.Read(pixels.data, static_cast<std::size_t>(total))) {
        return -1;
    }
    // The format was built in a local, so a load that fails earlier leaves the image untouched.
    image->format = format;
    Finish(image, static_cast<int>(width), static_cast<int>(height), static_cast<int>(pitch), pixels);
    // Must follow Finish, which sets both counts to zero.
    image->mipCount = mips;
    image->faceCount = faces == 6 ? 6 : 0;
    return 0;
}

}  // namespace ovkit
