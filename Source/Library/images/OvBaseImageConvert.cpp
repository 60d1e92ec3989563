// Pixel-format conversion, block-compressed decoding and the base-image blits.
// The converter tries its copy roads and fixed conversions before the general
// per-pixel road.
#include <cstring>

#include "OvBaseImage.h"
#include "OvMemory.h"
#include "OvSystemBase.h"

namespace ovkit {

namespace {

// ConvertPixelBlock reads this just before it calls FastConvert. Its palette, plain-copy and
// same-layout key roads come earlier and run whatever the value.
int FastPathsOn = 1;

// Holds each threshold from 0 to 15 once. GeneralConvert indexes it with the low two bits of x and
// y counted from the rectangle's corner, so the pattern starts at the block and not at the image
// origin.
constexpr int kDitherMatrix[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

// Pixels are read with memcpy or byte by byte, since a row may start at any address. The
// three-byte case must not read a fourth byte, which could lie past the end of the buffer at the
// last pixel.
inline std::uint32_t Load(std::uint8_t const* p, int bytes)
{
    switch (bytes) {
    case 1:
        return p[0];
    case 2: {
        std::uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
    case 3:
        return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
               static_cast<std::uint32_t>(p[2]) << 16;
    default: {
        std::uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
    }
}

// Keeps the low bytes of v and drops the rest. The three-byte case leaves the byte after the pixel
// alone, because it belongs to the next pixel.
inline void Store(std::uint8_t* p, int bytes, std::uint32_t v)
{
    switch (bytes) {
    case 1:
        p[0] = static_cast<std::uint8_t>(v);
        break;
    case 2: {
        std::uint16_t w = static_cast<std::uint16_t>(v);
        std::memcpy(p, &w, 2);
        break;
    }
    case 3:
        p[0] = static_cast<std::uint8_t>(v);
        p[1] = static_cast<std::uint8_t>(v >> 8);
        p[2] = static_cast<std::uint8_t>(v >> 16);
        break;
    default:
        std::memcpy(p, &v, 4);
        break;
    }
}

// The bytes lie blue, green, red, fourth, so on a little-endian machine the loaded value has red
// in bits 16 to 23 and can be split like an 8-8-8 pixel. The index must be 0 to 255; nothing here
// checks it.
inline std::uint32_t PaletteEntry(COLOR_FORMAT const& f, int index)
{
    std::uint32_t v;
    std::memcpy(&v, f.palette + index * 4, 4);
    return v;
}

bool HasAlpha(COLOR_FORMAT const& f) { return f.alphaMask != 0; }

// Alpha is left out of the comparison, so each caller that cares adds its own test of alphaMask.
bool Masks(COLOR_FORMAT const& f, int bits, std::uint32_t r, std::uint32_t g, std::uint32_t b)
{
    return f.kind == 0 && f.bitsPerPixel == bits && f.redMask == r && f.greenMask == g && f.blueMask == b;
}
bool IsRgb24(COLOR_FORMAT const& f) { return f.bytesPerPixel == 3 && Masks(f, 24, 0xFF0000, 0xFF00, 0xFF); }
// The masks are not looked at: a one-byte plain format matches whatever they hold, and the roads
// that test this read its colours from the palette.
bool IsPal8(COLOR_FORMAT const& f) { return f.bytesPerPixel == 1 && f.kind == 0; }
// Matches with or without alpha; IsX8 and IsA8 split the two cases.
bool Is32Rgb(COLOR_FORMAT const& f) { return f.bytesPerPixel == 4 && Masks(f, 32, 0xFF0000, 0xFF00, 0xFF); }
bool IsX8(COLOR_FORMAT const& f) { return Is32Rgb(f) && !HasAlpha(f); }
bool IsA8(COLOR_FORMAT const& f) { return Is32Rgb(f) && f.alphaMask == 0xFF000000u; }
bool Is565(COLOR_FORMAT const& f)
{
    return f.bytesPerPixel == 2 && Masks(f, 16, 0xF800, 0x7E0, 0x1F) && !HasAlpha(f);
}
bool IsX555(COLOR_FORMAT const& f)
{
    return f.bytesPerPixel == 2 && Masks(f, 16, 0x7C00, 0x3E0, 0x1F) && !HasAlpha(f);
}
bool IsA1555(COLOR_FORMAT const& f)
{
    return f.bytesPerPixel == 2 && Masks(f, 16, 0x7C00, 0x3E0, 0x1F) && f.alphaMask == 0x8000;
}

// Takes channels of 0 to 255 and drops their low bits: red 255, green 128, blue 8 gives 31, 32 and
// 1, packed as 0xFC01. A larger green or blue would spill into the field above it.
inline std::uint16_t To565(std::uint32_t r, std::uint32_t g, std::uint32_t b)
{
    return static_cast<std::uint16_t>((r >> 3) << 11 | (g >> 2) << 5 | b >> 3);
}
// Bit 15 stays 0, so the callers OR in the alpha or filler bit themselves.
inline std::uint16_t To555(std::uint32_t r, std::uint32_t g, std::uint32_t b)
{
    return static_cast<std::uint16_t>((r >> 3) << 10 | (g >> 3) << 5 | b >> 3);
}

// 16-bit conversions between the two 5-bit layouts, four pixels to a 64-bit
// word where the processor has MMX, else two to a 32-bit word.
template <typename Word>
void Convert555To565Row(std::uint16_t* out, std::uint16_t const* in, int count)
{
    constexpr int lanes = sizeof(Word) / 2;
    // Multiplying this by a 16-bit constant repeats the constant in each lane. For a 32-bit word
    // it is 0xFFFFFFFF / 0xFFFF = 0x00010001.
    constexpr Word ones = static_cast<Word>(~static_cast<Word>(0)) / 0xFFFF;  // 0x0001 in each lane
    int i = 0;
    for (; i + lanes <= count; i += lanes) {
        Word v;
        std::memcpy(&v, in + i, sizeof v);
        // Shifting the whole word moves bits of one pixel into its neighbour's lane. Masking each
        // field after the shift removes them, and bit 15 of each pixel is dropped with them.
        Word const blue = v & (ones * 0x1F);
        Word const green = (v >> 5) & (ones * 0x1F);
        Word const red = (v >> 10) & (ones * 0x1F);
        // Green grows from five bits to six by repeating its lowest bit, so 0 stays 0, 1 becomes 3
        // and 31 becomes 63. The single-pixel loop below uses the same rule, so a pixel's result
        // doesn't depend on its place in the row.
        Word const w = red << 11 | ((green << 1) | (green & ones)) << 5 | blue;
        std::memcpy(out + i, &w, sizeof w);
    }
    // Takes the pixels that do not fill a word: with four lanes and a count of 7, one word is
    // converted above and three pixels here.
    for (; i < count; ++i) {
        std::uint32_t const v = in[i];
        std::uint32_t const g = (v >> 5) & 0x1F;
        out[i] = static_cast<std::uint16_t>(((v >> 10) & 0x1F) << 11 | ((g << 1) | (g & 1)) << 5 | (v & 0x1F));
    }
}

template <typename Word>
void Convert565To555Row(std::uint16_t* out, std::uint16_t const* in, int count)
{
    constexpr int lanes = sizeof(Word) / 2;
    constexpr Word ones = static_cast<Word>(~static_cast<Word>(0)) / 0xFFFF;
    int i = 0;
    for (; i + lanes <= count; i += lanes) {
        Word v;
        std::memcpy(&v, in + i, sizeof v);
        // One shift serves two fields: red moves from bits 11-15 to 10-14 and the top five green
        // bits from 6-10 to 5-9. The mask 0x7FE0 drops green's lowest bit and the bit that came in
        // from the next lane, so bit 15 ends as 0.
        Word const w = ((v >> 1) & (ones * 0x7FE0)) | (v & (ones * 0x1F));
        std::memcpy(out + i, &w, sizeof w);
    }
    for (; i < count; ++i) {
        std::uint32_t const v = in[i];
        out[i] = static_cast<std::uint16_t>(((v >> 11) << 10) | (((v >> 6) & 0x1F) << 5) | (v & 0x1F));
    }
}

// The rectangle being converted, with dest and src already moved to its first pixel, so rows and
// columns count from 0. The pointers are borrowed. Row offsets are computed as ptrdiff_t, so a
// large row number times the pitch does not overflow an int.
struct Block {
    std::uint8_t* dest;
    int destPitch;
    int destBytes;
    std::uint8_t const* src;
    int srcPitch;
    int srcBytes;
    int width;
    int height;
    std::uint8_t* DestRow(int y) const { return dest + static_cast<std::ptrdiff_t>(y) * destPitch; }
    std::uint8_t const* SrcRow(int y) const { return src + static_cast<std::ptrdiff_t>(y) * srcPitch; }
};

// The fixed conversions; false when none covers the pair.
bool FastConvert(Block const& b, COLOR_FORMAT const& s, COLOR_FORMAT const& d, bool colorKey, std::uint32_t key,
                 bool skip)
{
    // The key colour comes as 0xRRGGBB, whatever the source layout.
    std::uint32_t const keyR = (key >> 16) & 0xFF;
    std::uint32_t const keyG = (key >> 8) & 0xFF;
    std::uint32_t const keyB = key & 0xFF;
    // Walks the rectangle once and hands the callback one source and one destination pixel. The
    // step sizes come from the block, so a callback must write no more than destBytes.
    auto each = [&](auto&& pixel) {
        for (int y = 0; y < b.height; ++y) {
            std::uint8_t const* in = b.SrcRow(y);
            std::uint8_t* out = b.DestRow(y);
            for (int x = 0; x < b.width; ++x, in += b.srcBytes, out += b.destBytes) {
                pixel(in, out);
            }
        }
    };
    // Skipping leaves matching destination pixels as they were, which the roads below cannot do.
    // Any pair other than X8 to A8 must therefore return false here and go to GeneralConvert.
    if (skip) {
        if (IsX8(s) && IsA8(d) && !colorKey) {
            each([&](std::uint8_t const* in, std::uint8_t* out) {
                std::uint32_t const v = Load(in, 4);
                // Just the low 24 bits are compared, so whatever the source holds in its unused
                // top byte cannot spoil a match.
                if ((v & 0xFFFFFF) != (key & 0xFFFFFF)) {
                    Store(out, 4, v | 0xFF000000u);
                }
            });
            return true;
        }
        return false;
    }
    // Every path in this branch returns. If a keyed pair without a road fell through, the unkeyed
    // roads below would write its key pixels as opaque.
    if (colorKey) {
        if (IsPal8(s) && IsA8(d)) {
            each([&](std::uint8_t const* in, std::uint8_t* out) {
                // A pixel of the key colour keeps its colour and gets alpha 0; the others get
                // alpha 255.
                std::uint32_t const e = PaletteEntry(s, *in) & 0xFFFFFF;
                Store(out, 4, e == (key & 0xFFFFFF) ? e : e | 0xFF000000u);
            });
            return true;
        }
        if (IsA1555(d) && (IsPal8(s) || Is565(s) || IsRgb24(s))) {
            // A 16-bit source cannot hold the full key, so the key is cut to the same layout
            // first: 0xFF00FF becomes 0xF81F. Source pixels that share those top bits all match.
            std::uint32_t const key565 = To565(keyR, keyG, keyB);
            each([&](std::uint8_t const* in, std::uint8_t* out) {
                std::uint32_t r, g, bl;
                bool keyed;
                if (s.bytesPerPixel == 2) {
                    std::uint32_t const v = Load(in, 2);
                    // The fields are raised to 8-bit positions so that To555 can serve the three
                    // source kinds alike. It takes back the same five bits of red and blue, and
                    // green loses its lowest bit.
                    r = (v >> 11) << 3;
                    g = ((v >> 5) & 0x3F) << 2;
                    bl = (v & 0x1F) << 3;
                    keyed = v == key565;
                } else {
                    std::uint32_t const v = s.bytesPerPixel == 1 ? PaletteEntry(s, *in) : Load(in, 3);
                    r = (v >> 16) & 0xFF;
                    g = (v >> 8) & 0xFF;
                    bl = v & 0xFF;
                    keyed = (v & 0xFFFFFF) == (key & 0xFFFFFF);
                }
                Store(out, 2, To555(r, g, bl) | (keyed ? 0u : 0x8000u));
            });
            return true;
        }
        if (Is565(s) && IsA8(d)) {
            std::uint32_t const key565 = To565(keyR, keyG, keyB);
            each([&](std::uint8_t const* in, std::uint8_t* out) {
                std::uint32_t const v = Load(in, 2);
                // The shifts place each field at the top of its byte: red goes to 16 + 3, green to
                // 8 + 2, blue to 3. The low bits are left at 0, so a red of 31 becomes 248.
                std::uint32_t const c = (v >> 11) << 19 | ((v >> 5) & 0x3F) << 10 | (v & 0x1F) << 3;
                Store(out, 4, v == key565 ? c : c | 0xFF000000u);
            });
            return true;
        }
        if (IsRgb24(s) && IsA8(d)) {
            each([&](std::uint8_t const* in, std::uint8_t* out) {
                std::uint32_t const v = Load(in, 3);
                // Load gives no more than 24 bits here, so v needs no mask before the comparison.
                Store(out, 4, v == (key & 0xFFFFFF) ? v : v | 0xFF000000u);
            });
            return true;
        }
        return false;
    }
    // A screen read back into a graph with alpha.
    if (IsX8(s) && IsA8(d)) {
        each([](std::uint8_t const* in, std::uint8_t* out) { Store(out, 4, Load(in, 4) | 0xFF000000u); });
        return true;
    }
    // Is32Rgb lets both 32-bit layouts in: the fourth byte is 0xFF either way, as opaque alpha in
    // one and as filler in the other.
    if (IsRgb24(s) && Is32Rgb(d)) {
        each([](std::uint8_t const* in, std::uint8_t* out) {
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
            out[3] = 0xFF;
        });
        return true;
    }
    if (IsRgb24(s) && Is565(d)) {
        each([](std::uint8_t const* in, std::uint8_t* out) { Store(out, 2, To565(in[2], in[1], in[0])); });
        return true;
    }
    if (IsRgb24(s) && IsX555(d)) {
        each([](std::uint8_t const* in, std::uint8_t* out) { Store(out, 2, 0x8000u | To555(in[2], in[1], in[0])); });
        return true;
    }
    if (IsPal8(s) && IsX8(d)) {
        each([&](std::uint8_t const* in, std::uint8_t* out) { Store(out, 4, PaletteEntry(s, *in) | 0xFF000000u); });
        return true;
    }
    if (IsPal8(s) && (Is565(d) || IsX555(d))) {
        bool const is565 = Is565(d);
        // The palette bytes are read directly as blue, green, red, hence the order e[2], e[1],
        // e[0] for the packers.
        each([&](std::uint8_t const* in, std::uint8_t* out) {
            std::uint8_t const* e = s.palette + *in * 4;
            Store(out, 2, is565 ? To565(e[2], e[1], e[0]) : 0x8000u | To555(e[2], e[1], e[0]));
        });
        return true;
    }
    if (IsX8(s) && Is565(d)) {
        each([](std::uint8_t const* in, std::uint8_t* out) { Store(out, 2, To565(in[2], in[1], in[0])); });
        return true;
    }
    if ((IsX555(s) && Is565(d)) || (Is565(s) && IsX555(d))) {
        bool const widen = IsX555(s);
        // Asked once per block and not per row. It picks the word size, and both sizes give the
        // same pixels.
        bool const mmx = IsMMXAvailable() != 0;
        for (int y = 0; y < b.height; ++y) {
            auto* out = reinterpret_cast<std::uint16_t*>(b.DestRow(y));
            auto const* in = reinterpret_cast<std::uint16_t const*>(b.SrcRow(y));
            std::uint16_t row[256];
            // Rows pass through two local buffers in slices of up to 256 pixels, so a width of 600
            // runs as 256, 256 and 88. The row converters thus work on aligned arrays, and each
            // slice is fully read before its result is written.
            for (int x = 0; x < b.width; x += 256) {
                int const n = b.width - x < 256 ? b.width - x : 256;
                std::uint16_t source[256];
                std::memcpy(source, in + x, static_cast<std::size_t>(n) * 2);
                if (widen) {
                    mmx ? Convert555To565Row<std::uint64_t>(row, source, n)
                        : Convert555To565Row<std::uint32_t>(row, source, n);
                } else {
                    mmx ? Convert565To555Row<std::uint64_t>(row, source, n)
                        : Convert565To555Row<std::uint32_t>(row, source, n);
                }
                std::memcpy(out + x, row, static_cast<std::size_t>(n) * 2);
            }
        }
        return true;
    }
    if (Is565(s) && IsRgb24(d)) {
        each([](std::uint8_t const* in, std::uint8_t* out) {
            std::uint32_t const v = Load(in, 2);
            out[0] = static_cast<std::uint8_t>((v & 0x1F) << 3);
            out[1] = static_cast<std::uint8_t>(((v >> 5) & 0x3F) << 2);
            out[2] = static_cast<std::uint8_t>((v >> 11) << 3);
        });
        return true;
    }
    if (Is565(s) && IsX8(d)) {
        each([](std::uint8_t const* in, std::uint8_t* out) {
            std::uint32_t const v = Load(in, 2);
            Store(out, 4, (v >> 11) << 19 | ((v >> 5) & 0x3F) << 10 | (v & 0x1F) << 3);
        });
        return true;
    }
    // Tells ConvertPixelBlock that nothing was written and the general road must do the work.
    return false;
}

// One channel's move from source to destination width.
struct ChannelMove {
    int shiftIn;
    std::uint32_t maskIn;
    int n;  // source width - destination width
    // Used when the channel grows: the value of the added low bits when they are all ones, so 7
    // for five bits to eight.
    std::uint32_t widenMul;
    // The largest value the source field can hold, or 0 when the source lacks the channel, which
    // Adapt tests before dividing.
    std::uint32_t widenDiv;
    int shiftOut;
    std::uint32_t maskOut;
    std::uint32_t carry;  // running remainder of dither mode 2

    // Must run before Adapt, and again for each new block: it is the one place that clears carry.
    // The width tests keep the shift counts below 32, beyond which the shifts would be undefined.
    void Setup(std::uint32_t srcMask, int srcShift, int srcWidth, std::uint32_t destMask, int destShift,
               int destWidth)
    {
        maskIn = srcMask;
        shiftIn = srcShift;
        n = srcWidth - destWidth;
        widenMul = n < 0 && -n < 32 ? (1u << -n) - 1 : 0;
        widenDiv = srcWidth > 0 && srcWidth < 32 ? (1u << srcWidth) - 1 : 0;
        shiftOut = destShift;
        maskOut = destMask;
        carry = 0;
    }
    // Turns a field of the source width into one of the destination width. Narrowing cuts n low
    // bits and may round up by the dither mode; widening spreads the value over the full range;
    // equal widths pass through.
    std::uint32_t Adapt(std::uint32_t field, int dither, int matrixValue)
    {
        if (n > 0) {
            std::uint32_t const low = field & ((1u << n) - 1);
            std::uint32_t v = field >> n;
            std::uint32_t const top = (maskOut >> shiftOut);
            bool bump = false;
            if (dither == 1) {
                // The threshold is scaled to the size of the cut remainder. With n = 3 and field
                // 45, v is 5 and low is 5: matrix value 8 gives 64 / 16 = 4, which is below 5, so
                // v rises to 6, while value 12 gives 6 and v stays 5.
                bump = static_cast<std::uint32_t>((matrixValue << n) / 16) < low;
            } else if (dither == 2) {
                // The cut remainders add up from pixel to pixel, and a full step is paid out as a
                // bump. With n = 3 and a remainder of 3 each time, carry goes 3, 6, then 9, which
                // bumps the third pixel and leaves 1. It also runs on from one row to the next.
                carry += low;
                if (carry > (1u << n) - 1) {
                    bump = true;
                }
                carry &= (1u << n) - 1;
            }
            // A bump never wraps the channel round to 0.
            if (bump && v < top) {
                ++v;
            }
            return v;
        }
        if (n < 0) {
            if (n <= -32) {
                return 0;
            }
            // The second term fills the new low bits in proportion, so the maximum maps to the
            // maximum. From five bits to eight, 31 gives 248 + 7 = 255, and 16 gives 128 + 112 /
            // 31 = 131.
            return (field << -n) + (widenDiv != 0 ? field * widenMul / widenDiv : 0);
        }
        return field;
    }
};

// Handles each pair of plain formats by taking a pixel apart into fields, choosing its alpha,
// adapting the widths and packing it again. The caller has already settled which flags apply
// together; useAlphaImage needs both alphaPixels and a to be non-null.
int GeneralConvert(Block const& b, COLOR_FORMAT const& s, COLOR_FORMAT const& d, std::uint8_t const* alphaPixels,
                   int alphaPitch, COLOR_FORMAT const* a, bool useAlphaImage, bool colorKey, std::uint32_t key,
                   int dither, bool colorToZero, bool alphaFromRed, bool skip, bool mirror)
{
    bool const srcAlpha = HasAlpha(s);
    bool const destAlpha = HasAlpha(d);
    // Full opacity as a field of the destination's own width, for example 1 for a one-bit alpha
    // and 255 for eight bits.
    std::uint32_t const destFullAlpha = d.alphaShift < 32 ? d.alphaMask >> d.alphaShift : 0;
    bool const adapt = s.redWidth != d.redWidth || s.greenWidth != d.greenWidth ||
                       (useAlphaImage && a->redWidth != d.alphaWidth);
    ChannelMove red{}, green{}, blue{}, alpha{};
    red.Setup(s.redMask, s.redShift, s.redWidth, d.redMask, d.redShift, d.redWidth);
    green.Setup(s.greenMask, s.greenShift, s.greenWidth, d.greenMask, d.greenShift, d.greenWidth);
    blue.Setup(s.blueMask, s.blueShift, s.blueWidth, d.blueMask, d.blueShift, d.blueWidth);
    if (useAlphaImage) {
        // An alpha picture supplies its red channel as alpha, so its red width is the source
        // width. The loop extracts the field itself and Adapt does not use the source mask or
        // shift, so both can be 0.
        alpha.Setup(0, 0, a->redWidth, d.alphaMask, d.alphaShift, d.alphaWidth);
    } else {
        alpha.Setup(s.alphaMask, s.alphaShift, s.alphaWidth, d.alphaMask, d.alphaShift, d.alphaWidth);
    }
    // These bits are ORed into each pixel written, so a two- or four-byte destination gets its
    // spare bits set to ones.
    std::uint32_t const spare = (d.bytesPerPixel == 2 || d.bytesPerPixel == 4) ? d.spareMask : 0;

    // The key colour as the source's fields.
    std::uint32_t keyFields[3] = {0, 0, 0};
    if (colorKey) {
        std::uint32_t kv;
        if (s.bytesPerPixel == 1) {
            // For a palette source the key is turned into an index and then back into that entry's
            // colour. The comparison is then with a colour the palette really holds, even if the
            // key itself is not in it.
            kv = PaletteEntry(s, static_cast<int>(MakeColorCode(&s, (key >> 16) & 0xFF, (key >> 8) & 0xFF, key & 0xFF, 0)));
        } else {
            // Coding the key in the source's format cuts it to the same precision as the pixels,
            // so the fields can be compared for equality.
            kv = MakeColorCode(&s, (key >> 16) & 0xFF, (key >> 8) & 0xFF, key & 0xFF, 0);
        }
        keyFields[0] = (kv & s.redMask) >> s.redShift;
        keyFields[1] = (kv & s.greenMask) >> s.greenShift;
        keyFields[2] = (kv & s.blueMask) >> s.blueShift;
    }
    std::uint32_t skipKey = key;
    if (skip) {
        if (s.bytesPerPixel == 1) {
            skipKey &= 0xFF;
        } else {
            // For wider sources the skip key is a stored pixel value and not an RGB colour. It is
            // cut to the pixel's size and to the bits the masks cover, as v is in the loop, so
            // unused bits cannot prevent a match.
            if (s.bytesPerPixel == 2) skipKey &= 0xFFFF;
            if (s.bytesPerPixel == 3) skipKey &= 0xFFFFFF;
            skipKey &= s.redMask | s.greenMask | s.blueMask | s.alphaMask;
        }
    }
    std::uint32_t const srcMasks = s.redMask | s.greenMask | s.blueMask | s.alphaMask;

    for (int y = 0; y < b.height; ++y) {
        std::uint8_t const* in = b.SrcRow(y);
        std::uint8_t const* alphaIn =
            useAlphaImage ? alphaPixels + static_cast<std::ptrdiff_t>(y) * alphaPitch : nullptr;
        std::uint8_t* out = b.DestRow(y);
        int step = b.destBytes;
        if (mirror) {
            // Mirroring touches the destination alone: the source is read left to right while the
            // output starts at the last column and steps back. A width of 4 with 4-byte pixels
            // writes at offsets 12, 8, 4 and 0.
            out += static_cast<std::ptrdiff_t>(b.width - 1) * b.destBytes;
            step = -step;
        }
        for (int x = 0; x < b.width; ++x, in += b.srcBytes, out += step) {
            std::uint32_t v = s.bytesPerPixel == 1 ? PaletteEntry(s, *in) : Load(in, b.srcBytes);
            if (skip && (s.bytesPerPixel == 1 ? v : (v & srcMasks)) == skipKey) {
                // The loop header steps in and out but not alphaIn. Without this step a skipped
                // pixel would shift the alpha of the rest of the row.
                if (alphaIn != nullptr) alphaIn += a->bytesPerPixel;
                continue;
            }
            std::uint32_t r = (v & s.redMask) >> s.redShift;
            std::uint32_t g = (v & s.greenMask) >> s.greenShift;
            std::uint32_t bl = (v & s.blueMask) >> s.blueShift;
            std::uint32_t al;
            bool alphaFromSource = false;
            // The order sets which alpha wins: the colour key, then the alpha picture, then full
            // opacity for a source without alpha, and last the source's own field.
            if (colorKey) {
                al = (r == keyFields[0] && g == keyFields[1] && bl == keyFields[2]) ? 0 : destFullAlpha;
            } else if (useAlphaImage) {
                std::uint32_t const av = a->bytesPerPixel == 1 ? PaletteEntry(*a, *alphaIn) : Load(alphaIn, a->bytesPerPixel);
                al = (av & a->redMask) >> a->redShift;
                alphaFromSource = true;
            } else if (!srcAlpha) {
                // This value already has the destination's width. alphaFromSource stays false so
                // that the adapting step does not widen or narrow it a second time.
                al = destFullAlpha;
            } else {
                al = destAlpha ? (v & s.alphaMask) >> s.alphaShift : 0;
                alphaFromSource = destAlpha;
            }
            if (alphaIn != nullptr) alphaIn += a->bytesPerPixel;
            // Red must be taken before colorToZero clears it. With both flags on, the result is
            // black with the source's red as its alpha.
            if (alphaFromRed && !colorKey) {
                al = r;
                alphaFromSource = false;
            }
            if (colorToZero) {
                r = g = bl = 0;
            }
            if (adapt) {
                int const m = kDitherMatrix[y & 3][x & 3];
                r = red.Adapt(r, dither, m);
                g = green.Adapt(g, dither, m);
                bl = blue.Adapt(bl, dither, m);
                if (alphaFromSource) {
                    al = alpha.Adapt(al, dither, m);
                }
            }
            // Each field is masked after its shift, so a value too wide for its channel loses bits
            // and cannot spill into a neighbour. An alpha shift of 32 or more is left out because
            // shifting by it would be undefined.
            std::uint32_t const value = ((r << d.redShift) & d.redMask) | ((g << d.greenShift) & d.greenMask) |
                                        ((bl << d.blueShift) & d.blueMask) |
                                        (d.alphaShift < 32 ? (al << d.alphaShift) & d.alphaMask : 0) | spare;
            Store(out, b.destBytes, value);
        }
    }
    return 0;
}

}  // namespace

// Test side: 0 sends every conversion down the general road.
void SetPixelConvertFastPaths(int on) { FastPathsOn = on; }

// Settles how the flags combine, then tries the roads from the narrowest case to the widest; a
// road may rely on the earlier ones having returned. Nothing is clipped here: the caller must make
// sure that srcRect lies in the source and that the same size fits at (destX, destY). The right
// and bottom of srcRect are exclusive.
int ConvertPixelBlock(void* destPixels, int destPitch, COLOR_FORMAT const* destFormat, void const* srcPixels,
                      int srcPitch, COLOR_FORMAT const* srcFormat, void const* alphaPixels, int alphaPitch,
                      COLOR_FORMAT const* alphaFormat, int destX, int destY, platform::RECT const* srcRect,
                      int mirror, int colorKey, std::uint32_t keyColor, int ditherMode, int colorToZero,
                      int alphaFromRed, int skip, int paletteRemap)
{
    COLOR_FORMAT const& d = *destFormat;
    COLOR_FORMAT const& s = *srcFormat;
    bool const alphaImage = alphaFormat != nullptr && alphaPixels != nullptr;
    bool const destAlpha = HasAlpha(d);
    bool const alphaAvailable = destAlpha && (alphaImage || HasAlpha(s));
    // The source's own alpha comes before a separate alpha picture, and without alpha in the
    // destination neither is used.
    bool const useAlphaImage = destAlpha && alphaImage && !HasAlpha(s);
    // The key makes alpha, so it applies just when the destination can store alpha and nothing
    // else supplies it. In other cases the key is ignored without an error.
    bool const key = colorKey != 0 && !alphaAvailable && destAlpha && alphaFromRed == 0;
    bool const mirrored = mirror != 0;
    // Mirroring switches skipping off, so a mirrored block overwrites its whole destination
    // rectangle.
    bool const skipping = skip != 0 && !mirrored;
    bool const toZero = colorToZero != 0;
    bool const fromRed = alphaFromRed != 0;

    int const width = srcRect->right - srcRect->left;
    int const height = srcRect->bottom - srcRect->top;
    // Block-compressed images are refused here, so callers decode them first, as BlitBaseImageRect
    // does. The byte limits match the sizes that Load and Store handle.
    if (width <= 0 || height <= 0 || d.kind != 0 || s.kind != 0 || d.bytesPerPixel < 1 || d.bytesPerPixel > 4 ||
        s.bytesPerPixel < 1 || s.bytesPerPixel > 4) {
        return -1;
    }
    Block b;
    b.destBytes = d.bytesPerPixel;
    b.srcBytes = s.bytesPerPixel;
    b.destPitch = destPitch;
    b.srcPitch = srcPitch;
    b.dest = static_cast<std::uint8_t*>(destPixels) + static_cast<std::ptrdiff_t>(destY) * destPitch +
             static_cast<std::ptrdiff_t>(destX) * b.destBytes;
    b.src = static_cast<std::uint8_t const*>(srcPixels) + static_cast<std::ptrdiff_t>(srcRect->top) * srcPitch +
            static_cast<std::ptrdiff_t>(srcRect->left) * b.srcBytes;
    b.width = width;
    b.height = height;
    // The alpha picture is read at the same rectangle as the source, so it must cover that area in
    // its own coordinates.
    std::uint8_t const* alphaStart =
        useAlphaImage ? static_cast<std::uint8_t const*>(alphaPixels) +
                            static_cast<std::ptrdiff_t>(srcRect->top) * alphaPitch +
                            static_cast<std::ptrdiff_t>(srcRect->left) * alphaFormat->bytesPerPixel
                      : nullptr;

    // Palette remap between differing palettes.
    if (paletteRemap != 0 && s.bytesPerPixel == 1 && d.bytesPerPixel == 1 && !mirrored &&
        std::memcmp(s.palette, d.palette, sizeof s.palette) != 0) {
        // Each of the 256 source indices is matched to the destination palette once, and the
        // pixels then cost one table read each. The palette stores blue first, so offset 2 is
        // passed as red.
        std::uint8_t map[256];
        for (int i = 0; i < 256; ++i) {
            map[i] = static_cast<std::uint8_t>(
                MakeColorCode(&d, s.palette[i * 4 + 2], s.palette[i * 4 + 1], s.palette[i * 4], 0));
        }
        for (int y = 0; y < height; ++y) {
            std::uint8_t const* in = b.SrcRow(y);
            std::uint8_t* out = b.DestRow(y);
            for (int x = 0; x < width; ++x) {
                out[x] = map[in[x]];
            }
        }
        return 0;
    }

    // Wider pixels into a one-byte destination: the nearest palette entry.
    if (d.bytesPerPixel == 1 && s.bytesPerPixel != 1 && !fromRed && !mirrored) {
        // A wider source has too many possible values for a 256-entry map, so MakeColorCode runs
        // for each pixel.
        for (int y = 0; y < height; ++y) {
            std::uint8_t const* in = b.SrcRow(y);
            std::uint8_t* out = b.DestRow(y);
            for (int x = 0; x < width; ++x, in += b.srcBytes) {
                std::uint32_t const v = Load(in, b.srcBytes);
                out[x] = static_cast<std::uint8_t>(MakeColorCode(&d, static_cast<int>((v & s.redMask) >> s.redShift),
                                                                 static_cast<int>((v & s.greenMask) >> s.greenShift),
                                                                 static_cast<int>((v & s.blueMask) >> s.blueShift),
                                                                 static_cast<int>((v & s.alphaMask) >> s.alphaShift)));
            }
        }
        return 0;
    }

    // One-byte copy: the highest index copied.
    if (d.bytesPerPixel == 1 && s.bytesPerPixel == 1 && !toZero && !skipping && !fromRed && !mirrored) {
        int highest = 0;
        for (int y = 0; y < height; ++y) {
            std::uint8_t const* in = b.SrcRow(y);
            std::memcpy(b.DestRow(y), in, static_cast<std::size_t>(width));
            for (int x = 0; x < width; ++x) {
                if (in[x] > highest) {
                    highest = in[x];
                }
            }
        }
        return highest;
    }
    // A one-byte channel from a wider source keeps its red as alpha through the
    // general road; without alpha-from-red there is nothing to make of it.
    if (d.bytesPerPixel == 1 && s.bytesPerPixel != 1 && !fromRed) {
        // Just mirrored blocks get this far, since the unmirrored ones were answered by the
        // palette road above.
        return -1;
    }

    // Same layout: plain copies.
    if (!key && !useAlphaImage && !toZero && !fromRed && d.bitsPerPixel == s.bitsPerPixel &&
        d.bytesPerPixel == s.bytesPerPixel && d.redMask == s.redMask && d.greenMask == s.greenMask &&
        d.blueMask == s.blueMask && d.alphaMask == s.alphaMask) {
        int const bytes = b.srcBytes;
        for (int y = 0; y < height; ++y) {
            std::uint8_t const* in = b.SrcRow(y);
            std::uint8_t* out = b.DestRow(y);
            if (mirrored) {
                for (int x = 0; x < width; ++x) {
                    // Pixels are moved whole, so the order of the bytes within a pixel is kept
                    // while the columns are reversed.
                    std::memcpy(out + static_cast<std::ptrdiff_t>(width - 1 - x) * bytes, in + x * bytes,
                                static_cast<std::size_t>(bytes));
                }
            } else if (skipping) {
                // Four bytes need their own case because shifting a 32-bit value by 32 is
                // undefined. For three bytes the mask is 0xFFFFFF. The comparison covers the whole
                // stored pixel, including bits that no mask covers.
                std::uint32_t const cut = bytes == 4 ? 0xFFFFFFFFu : (1u << (bytes * 8)) - 1;
                for (int x = 0; x < width; ++x) {
                    if (Load(in + x * bytes, bytes) != (keyColor & cut)) {
                        std::memcpy(out + x * bytes, in + x * bytes, static_cast<std::size_t>(bytes));
                    }
                }
            } else {
                // Source and destination rows must not overlap, as memcpy does not allow it.
                std::memcpy(out, in, static_cast<std::size_t>(width) * bytes);
            }
        }
        return 0;
    }

    // Same colour layout with a colour key: alpha bits cleared on the key.
    if (key && !toZero && !fromRed && d.bitsPerPixel == s.bitsPerPixel && d.bytesPerPixel == s.bytesPerPixel &&
        d.redMask == s.redMask && d.greenMask == s.greenMask && d.blueMask == s.blueMask) {
        std::uint32_t const rgb = d.redMask | d.greenMask | d.blueMask;
        // The key is coded in the destination's layout and its alpha bits are cut off, so it can
        // be compared with pixels whose alpha is not yet settled.
        std::uint32_t const keyValue =
            MakeColorCode(&d, (keyColor >> 16) & 0xFF, (keyColor >> 8) & 0xFF, keyColor & 0xFF, 255) & rgb;
        int const bytes = b.srcBytes;
        for (int y = 0; y < height; ++y) {
            std::uint8_t const* in = b.SrcRow(y);
            std::uint8_t* out = b.DestRow(y);
            for (int x = 0; x < width; ++x) {
                std::uint32_t const v = Load(in + x * bytes, bytes);
                // With alpha in bit 15 and a key value of 0x7C00, the pixel 0xFC00 matches and is
                // written as 0x7C00, while 0x001F is written as 0x801F. Bits outside all masks are
                // carried over from the source.
                std::uint32_t const written = (v & rgb) == keyValue ? v & ~d.alphaMask : v | d.alphaMask;
                int const column = mirrored ? width - 1 - x : x;
                Store(out + column * bytes, bytes, written);
            }
        }
        return 0;
    }

    // FastConvert takes no dither, mirror, zero-colour or alpha-source arguments, so a request for
    // any of these has to bypass it or it would be lost.
    if (FastPathsOn != 0 && ditherMode == 0 && !toZero && !fromRed && !mirrored && !useAlphaImage &&
        FastConvert(b, s, d, key, keyColor, skipping)) {
        return 0;
    }
    return GeneralConvert(b, s, d, alphaStart, alphaPitch, alphaFormat, useAlphaImage, key, keyColor, ditherMode, toZero,
                          fromRed, skipping, mirrored);
}

// ---------------------------------------------------------------- block-compressed images
namespace {

// Scales each field to 0-255 by division, so a maximum gives 255: a red of 16 becomes 16 * 255 /
// 31 = 131. The output order is blue, green, red, the byte order of a little-endian A8R8G8B8
// pixel.
void ExpandColor(std::uint16_t c, std::uint32_t out[3])
{
    out[0] = (c & 0x1Fu) * 255 / 31;          // blue
    out[1] = ((c >> 5) & 0x3Fu) * 255 / 63;   // green
    out[2] = static_cast<std::uint32_t>(c >> 11) * 255 / 31;  // red
}

// Decodes a 4 x 4 colour block into 16 texels (B, G, R, A), row by row.
void DecodeColorBlock(std::uint8_t const* block, bool dxt1, std::uint8_t texels[16][4])
{
    std::uint16_t c0, c1;
    std::memcpy(&c0, block, 2);
    std::memcpy(&c1, block + 2, 2);
    std::uint32_t e0[3], e1[3];
    ExpandColor(c0, e0);
    ExpandColor(c1, e1);
    std::uint8_t colors[4][4];
    for (int ch = 0; ch < 3; ++ch) {
        colors[0][ch] = static_cast<std::uint8_t>(e0[ch]);
        colors[1][ch] = static_cast<std::uint8_t>(e1[ch]);
        // In DXT1 the order of the two raw 16-bit colours selects the mode: c0 > c1 means four
        // opaque colours, otherwise three and a transparent one. The other kinds use four colours
        // whatever the order.
        if (!dxt1 || c0 > c1) {
            // The two extra colours lie a third and two thirds of the way: for end values 255 and
            // 0 they are 170 and 85.
            colors[2][ch] = static_cast<std::uint8_t>((2 * e0[ch] + e1[ch]) / 3);
            colors[3][ch] = static_cast<std::uint8_t>((e0[ch] + 2 * e1[ch]) / 3);
        } else {
            colors[2][ch] = static_cast<std::uint8_t>((e0[ch] + e1[ch]) / 2);
            // The transparent entry takes the midpoint's colour; its alpha of 0 is set below.
            colors[3][ch] = colors[2][ch];
        }
    }
    colors[0][3] = colors[1][3] = colors[2][3] = 255;
    colors[3][3] = (dxt1 && c0 <= c1) ? 0 : 255;
    std::uint32_t indices;
    std::memcpy(&indices, block + 4, 4);
    for (int t = 0; t < 16; ++t) {
        // Two bits per texel, lowest first, so texel 5, the second in the second row, uses bits 10
        // and 11.
        std::memcpy(texels[t], colors[(indices >> (2 * t)) & 3], 4);
    }
}

}  // namespace

// Replaces the image's pixels with A8R8G8B8 in place. Plain images return 0 untouched, so callers
// can call it without checking the kind. Every failure returns before the image is changed. One
// mip level of each face, the first, is decoded.
int DecodeBlockCompressedBaseImage(BASE_IMAGE* image)
{
    int const kind = image->format.kind;
    if (kind == 0) {
        return 0;
    }
    if (kind > 5 || image->width <= 0 || image->height <= 0) {
        return -1;
    }
    int const faces = image->faceCount == 6 ? 6 : 1;
    // Sizes are computed in 64 bits because width * 4 * height can overflow an int. The total must
    // still fit one, since it is passed to OV_CALLOC as an int.
    long long const faceBytes = static_cast<long long>(image->width) * 4 * image->height;
    if (faceBytes * faces > 0x7FFFFFFF) {
        return -1;
    }
    auto* out = static_cast<std::uint8_t*>(OV_CALLOC(static_cast<int>(faceBytes * faces)));
    if (out == nullptr) {
        return -1;
    }
    // Must be read while the format still names the compressed kind. It covers all mip levels of a
    // face, so stepping by it lands on the next face's first level.
    std::int64_t const faceData = GetBaseImageDataSize(image);
    // A DXT1 block is 8 bytes of colour; the other kinds put 8 bytes of alpha in front of it,
    // hence the block + 8 below.
    int const blockBytes = kind == 1 ? 8 : 16;
    int const pitch = image->width * 4;
    auto const* data = static_cast<std::uint8_t const*>(image->pixels);
    for (int face = 0; face < faces && data != nullptr; ++face) {
        std::uint8_t const* block = data + face * faceData;
        std::uint8_t* faceOut = out + face * faceBytes;
        // Edge blocks hang over the right and bottom edges; their outside texels are dropped.
        for (int by = 0; by < (image->height + 3) / 4; ++by) {
            // The block pointer runs on across rows, since blocks are stored row by row with no
            // padding. A width of 5 takes (5 + 3) / 4 = 2 blocks.
            for (int bx = 0; bx < (image->width + 3) / 4; ++bx, block += blockBytes) {
                std::uint8_t texels[16][4];
                DecodeColorBlock(kind == 1 ? block : block + 8, kind == 1, texels);
                if (kind == 2 || kind == 3) {
                    for (int t = 0; t < 16; ++t) {
                        // Four bits of alpha per texel, the low half of each byte first.
                        // Multiplying by 17 spreads 0-15 over 0-255, so 8 becomes 136 and 15
                        // becomes 255.
                        int const nibble = (block[t / 2] >> ((t & 1) * 4)) & 15;
                        texels[t][3] = static_cast<std::uint8_t>(nibble * 17);
                    }
                } else if (kind == 4 || kind == 5) {
                    std::uint32_t const a0 = block[0];
                    std::uint32_t const a1 = block[1];
                    std::uint32_t alphas[8] = {a0, a1};
                    // The order of the two end values selects the table. If a0 is larger, six
                    // steps lie between them: 210 and 0 give 180, 150, 120, 90, 60 and 30.
                    // Otherwise there are four steps and the last two entries are fixed at 0 and
                    // 255.
                    if (a1 < a0) {
                        for (int i = 1; i <= 6; ++i) {
                            alphas[i + 1] = ((7 - i) * a0 + i * a1) / 7;
                        }
                    } else {
                        for (int i = 1; i <= 4; ++i) {
                            alphas[i + 1] = ((5 - i) * a0 + i * a1) / 5;
                        }
                        alphas[6] = 0;
                        alphas[7] = 255;
                    }
                    // The 48 index bits are read as two groups of three bytes. Each group holds
                    // eight 3-bit indices, two rows of texels, and fits a 32-bit value.
                    for (int group = 0; group < 2; ++group) {
                        std::uint8_t const* g = block + 2 + group * 3;
                        std::uint32_t const bits = g[0] | g[1] << 8 | g[2] << 16;
                        for (int i = 0; i < 8; ++i) {
                            texels[group * 8 + i][3] = static_cast<std::uint8_t>(alphas[(bits >> (3 * i)) & 7]);
                        }
                    }
                }
                // DXT2 and DXT4 store colours already multiplied by alpha, so this divides them
                // back and has to follow the alpha decoding. A stored 64 with alpha 128 gives 127.
                // Alpha 0 is handled apart to avoid dividing by zero, and a colour larger than its
                // alpha is held at 255.
                if (kind == 2 || kind == 4) {
                    for (auto& t : texels) {
                        for (int ch = 0; ch < 3; ++ch) {
                            std::uint32_t const c = t[3] == 0 ? 0 : t[ch] * 255u / t[3];
                            t[ch] = static_cast<std::uint8_t>(c > 255 ? 255 : c);
                        }
                    }
                }
                for (int t = 0; t < 16; ++t) {
                    int const x = bx * 4 + t % 4;
                    int const y = by * 4 + t / 4;
                    if (x < image->width && y < image->height) {
                        std::memcpy(faceOut + static_cast<std::ptrdiff_t>(y) * pitch + x * 4, texels[t], 4);
                    }
                }
            }
        }
    }
    // The blocks were read from this buffer, so it can be freed only after the last face. The
    // image must own its pixels, allocated so that OV_FREE can release them.
    if (image->pixels != nullptr) {
        OV_FREE(image->pixels);
    }
    image->pixels = out;
    // The palette sits inside the format record, so it is saved across the memset that clears the
    // fields of the old kind.
    std::uint8_t palette[sizeof image->format.palette];
    std::memcpy(palette, image->format.palette, sizeof palette);
    std::memset(&image->format, 0, sizeof image->format);
    SetupArgb8ColorFormat(&image->format);
    std::memcpy(image->format.palette, palette, sizeof palette);
    image->pitch = pitch;
    return 0;
}

// ---------------------------------------------------------------- blits
int BlitBaseImageRect(int srcX, int srcY, int width, int height, int destX, int destY, BASE_IMAGE* source,
                      BASE_IMAGE* dest)
{
    // Decoding rewrites the caller's images, source included. Both may come back as A8R8G8B8 even
    // if the clipping below then leaves nothing to copy.
    if (DecodeBlockCompressedBaseImage(source) != 0 || DecodeBlockCompressedBaseImage(dest) != 0) {
        return -1;
    }
    // A cut on one side has to move the other side with it. For srcX -3, width 10 and destX 5, the
    // copy becomes srcX 0, width 7 and destX 8.
    if (srcX < 0) {
        width += srcX;
        destX -= srcX;
        srcX = 0;
    }
    if (srcY < 0) {
        height += srcY;
        destY -= srcY;
        srcY = 0;
    }
    // The same step for the destination. It can only raise srcX, and the step above can only raise
    // destX, so neither undoes the other and both end at 0 or more.
    if (destX < 0) {
        width += destX;
        srcX -= destX;
        destX = 0;
    }
    if (destY < 0) {
        height += destY;
        srcY -= destY;
        destY = 0;
    }
    // With the left and top settled, the size is cut to what is left in both images. A start past
    // the far edge makes it negative, which the next test treats as nothing to do.
    if (width > dest->width - destX) width = dest->width - destX;
    if (height > dest->height - destY) height = dest->height - destY;
    if (width > source->width - srcX) width = source->width - srcX;
    if (height > source->height - srcY) height = source->height - srcY;
    if (width <= 0 || height <= 0 || source->pixels == nullptr || dest->pixels == nullptr) {
        return 0;
    }
    platform::RECT const rect{srcX, srcY, srcX + width, srcY + height};
    // No key, mirror, dither or skip; the last argument turns on the palette remap, so 8-bit
    // images with different palettes keep their colours and not their indices.
    int const result = ConvertPixelBlock(dest->pixels, dest->pitch, &dest->format, source->pixels, source->pitch,
                                         &source->format, nullptr, 0, nullptr, destX, destY, &rect, 0, 0, 0, 0, 0, 0,
                                         0, 1);
    // A copy between 8-bit images returns the highest index, up to 255, so only a negative result
    // means failure.
    return result < 0 ? -1 : 0;
}

int BlitBaseImage(int destX, int destY, BASE_IMAGE* source, BASE_IMAGE* dest)
{
    return BlitBaseImageRect(0, 0, source->width, source->height, destX, destY, source, dest);
}

// Scales by stepping through the source in 16.16 fixed point, either taking the pixel under the
// position or blending four. Unlike BlitBaseImageRect it does not clip: a rectangle outside its
// image, empty or reversed, gives -1. Equal sizes go to the plain blit and ignore the bilinear
// flag.
int StretchBlitBaseImage(int srcLeft, int srcTop, int srcRight, int srcBottom, BASE_IMAGE* source, int destLeft,
                         int destTop, int destRight, int destBottom, BASE_IMAGE* dest, int bilinear)
{
    // Also demands a width and height of at least 1, which keeps the divisions by dw and dh below
    // from dividing by zero.
    auto inside = [](int l, int t, int r, int b, BASE_IMAGE const* image) {
        return 0 <= l && l < r && r <= image->width && 0 <= t && t < b && b <= image->height;
    };
    if (!inside(srcLeft, srcTop, srcRight, srcBottom, source) ||
        !inside(destLeft, destTop, destRight, destBottom, dest)) {
        return -1;
    }
    int const sw = srcRight - srcLeft;
    int const sh = srcBottom - srcTop;
    int const dw = destRight - destLeft;
    int const dh = destBottom - destTop;
    if (sw == dw && sh == dh) {
        return BlitBaseImageRect(srcLeft, srcTop, sw, sh, destLeft, destTop, source, dest);
    }
    if (DecodeBlockCompressedBaseImage(source) != 0 || DecodeBlockCompressedBaseImage(dest) != 0) {
        return -1;
    }
    // The step is rounded down, so the position cannot pass the source rectangle. From 100 to 300
    // pixels it is 21845, and the last column reaches 299 * 21845 >> 16 = 99. The 64-bit type
    // keeps the shift from overflowing.
    std::int64_t const stepX = (static_cast<std::int64_t>(sw) << 16) / dw;
    std::int64_t const stepY = (static_cast<std::int64_t>(sh) << 16) / dh;
    std::int64_t py = static_cast<std::int64_t>(srcTop) << 16;
    for (int y = 0; y < dh; ++y, py += stepY) {
        std::int64_t px = static_cast<std::int64_t>(srcLeft) << 16;
        int const iy = static_cast<int>(py >> 16);
        for (int x = 0; x < dw; ++x, px += stepX) {
            int const ix = static_cast<int>(px >> 16);
            int c[4] = {0, 0, 0, 0};
            if (bilinear == 0) {
                GetBaseImagePixel(source, ix, iy, &c[0], &c[1], &c[2], &c[3]);
            } else {
                std::int64_t const fx = px & 0xFFFF;
                std::int64_t const fy = py & 0xFFFF;
                // A neighbour past the source's edge repeats the edge pixel.
                int const ix1 = ix + 1 < source->width ? ix + 1 : ix;
                int const iy1 = iy + 1 < source->height ? iy + 1 : iy;
                // The weights are the shares of the left-top, right-top, left-bottom and
                // right-bottom pixels, matching nx and ny. For fx 0x8000 and fy 0 they are 32766,
                // 32767, 0 and 0. Neighbours are limited by the image and not the rectangle, so a
                // pixel just outside the rectangle can blend in.
                std::int64_t const weight[4] = {((0xFFFF - fx) * (0xFFFF - fy)) >> 16, (fx * (0xFFFF - fy)) >> 16,
                                                ((0xFFFF - fx) * fy) >> 16, (fx * fy) >> 16};
                int const nx[4] = {ix, ix1, ix, ix1};
                int const ny[4] = {iy, iy, iy1, iy1};
                std::int64_t sum[4] = {0, 0, 0, 0};
                for (int k = 0; k < 4; ++k) {
                    int v[4] = {0, 0, 0, 0};
                    GetBaseImagePixel(source, nx[k], ny[k], &v[0], &v[1], &v[2], &v[3]);
                    for (int ch = 0; ch < 4; ++ch) {
                        sum[ch] += weight[k] * v[ch];
                    }
                }
                for (int ch = 0; ch < 4; ++ch) {
                    c[ch] = static_cast<int>(sum[ch] >> 16);
                }
            }
            // Reading and writing go through channel values, so the two images may have different
            // formats.
            SetBaseImagePixel(dest, destLeft + x, destTop + y, c[0], c[1], c[2], c[3]);
        }
    }
    return 0;
}

// Replaces the image's pixels and format unless the layout already fits. Pointers taken from
// image->pixels earlier are then no longer valid. If creating the new image fails, the picture is
// kept, though a compressed one has been decoded by then.
int ConvertBaseImageToArgb8(BASE_IMAGE* image)
{
    if (DecodeBlockCompressedBaseImage(image) != 0) {
        return -1;
    }
    COLOR_FORMAT const& f = image->format;
    if (f.bitsPerPixel == 32 && f.bytesPerPixel == 4 && f.floatFlag == 0 && f.spareMask == 0 &&
        f.alphaMask == 0xFF000000u && f.redMask == 0xFF0000 && f.greenMask == 0xFF00 && f.blueMask == 0xFF) {
        return 0;
    }
    BASE_IMAGE converted{};
    if (CreateArgb8BaseImage(image->width, image->height, &converted) != 0) {
        ReleaseBaseImage(&converted);
        return -1;
    }
    BlitBaseImage(0, 0, image, &converted);
    // The old pixels are released first, then the struct copy hands the new ones to the caller's
    // image. converted must not be released afterwards, as both records now point to the same
    // buffer.
    ReleaseBaseImage(image);
    *image = converted;
    return 0;
}

// An image without alpha is returned as it is, in its own layout; one with alpha ends up as
// A8R8G8B8. Compressed images skip the first test because their alpha is known only after
// decoding.
int PremultiplyBaseImageAlpha(BASE_IMAGE* image)
{
    if (image->format.kind == 0 && !HasAlpha(image->format)) {
        return 0;
    }
    if (ConvertBaseImageToArgb8(image) != 0) {
        return -1;
    }
    for (int y = 0; y < image->height; ++y) {
        std::uint8_t* p = static_cast<std::uint8_t*>(image->pixels) + static_cast<std::ptrdiff_t>(y) * image->pitch;
        for (int x = 0; x < image->width; ++x, p += 4) {
            std::uint32_t const a = p[3];
            // Alpha 255 leaves a colour as it is, 0 makes it black, and 200 at alpha 128 becomes
            // 100. Nothing records that this was done, so a second call would darken the picture
            // again.
            p[0] = static_cast<std::uint8_t>(p[0] * a / 255);
            p[1] = static_cast<std::uint8_t>(p[1] * a / 255);
            p[2] = static_cast<std::uint8_t>(p[2] * a / 255);
        }
    }
    return 0;
}

// Averages each 2 x 2 group of source pixels into one, as for the next smaller mip level. width
// and height are the source size, and both pointers must already stand at the first pixel to use.
int HalfScaleBlit(COLOR_FORMAT const* format, void* destPixels, int destPitch, void const* srcPixels, int srcPitch,
                  int, int, int, int, int width, int height)
{
    // A side must be even or exactly 1, so that no row or column is left without a partner.
    if (width <= 0 || height <= 0 || (width != 1 && (width & 1) != 0) || (height != 1 && (height & 1) != 0)) {
        return -1;
    }
    int const bytes = format->bytesPerPixel;
    if (bytes != 2 && bytes != 4) {
        return width == 1 && height == 1 ? 0 : -1;
    }
    auto* out = static_cast<std::uint8_t*>(destPixels);
    auto const* in = static_cast<std::uint8_t const*>(srcPixels);
    if (width == 1 && height == 1) {
        std::memcpy(out, in, static_cast<std::size_t>(bytes));
        return 0;
    }
    // A side of 1 cannot shrink further, so an 8 x 1 strip averages pairs and becomes 4 x 1.
    int const dx = width == 1 ? 1 : 2;
    int const dy = height == 1 ? 1 : 2;
    // Divides the sum by the number of samples: 4 for a full group, 2 when one side is 1.
    int const shift = (dx == 2 && dy == 2) ? 2 : 1;
    std::uint32_t const masks[4] = {format->redMask, format->greenMask, format->blueMask, format->alphaMask};
    int const shifts[4] = {format->redShift, format->greenShift, format->blueShift, format->alphaShift};
    for (int y = 0; y < height / dy; ++y) {
        for (int x = 0; x < width / dx; ++x) {
            std::uint32_t v[4];
            int n = 0;
            for (int j = 0; j < dy; ++j) {
                for (int i = 0; i < dx; ++i) {
                    v[n++] = Load(in + static_cast<std::ptrdiff_t>(y * dy + j) * srcPitch + (x * dx + i) * bytes, bytes);
                }
            }
            std::uint32_t result = 0;
            for (int ch = 0; ch < 4; ++ch) {
                // A channel the format lacks is skipped, so its shift value is never used.
                if (masks[ch] == 0) {
                    continue;
                }
                std::uint64_t sum = 0;
                for (int k = 0; k < n; ++k) {
                    // Each channel is moved down before adding, so carries cannot run into the
                    // next channel, and the 64-bit sum leaves room for four wide fields. The
                    // average is rounded down: 10, 11, 11 and 11 give 43 >> 2 = 10.
                    sum += (v[k] & masks[ch]) >> shifts[ch];
                }
                result |= (static_cast<std::uint32_t>(sum >> shift) << shifts[ch]) & masks[ch];
            }
            // Bits that none of the four masks cover are written as 0.
            Store(out + static_cast<std::ptrdiff_t>(y) * destPitch + x * bytes, bytes, result);
        }
    }
    return 0;
}

}  // namespace ovkit
