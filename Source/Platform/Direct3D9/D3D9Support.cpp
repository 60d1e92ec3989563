// Formats, pixel conversion, the OpenGL context, the clock and the simulated conditions.
#include <SDL.h>
#include <epoxy/egl.h>
#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>

#include "D3D9Internal.h"
#include "Kernel/Kernel.h"
#include "Window/Window.h"
#include "Direct3D9/Direct3D9TestHooks.h"

namespace platform::d3d9 {

namespace {

// clang-format off
FormatInfo const kFormats[] = {
    {D3DFMT_A8R8G8B8, 4, false, false, false, true, true, GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}, "D3DFMT_A8R8G8B8"},
    {D3DFMT_X8R8G8B8, 4, false, false, false, true, true, GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, {GL_RED, GL_GREEN, GL_BLUE, GL_ONE}, "D3DFMT_X8R8G8B8"},
    {D3DFMT_A8B8G8R8, 4, false, false, false, true, false, GL_RGBA8, GL_RGBA, GL_UNSIGNED_INT_8_8_8_8_REV, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}, "D3DFMT_A8B8G8R8"},
    {D3DFMT_X8B8G8R8, 4, false, false, false, true, false, GL_RGBA8, GL_RGBA, GL_UNSIGNED_INT_8_8_8_8_REV, {GL_RED, GL_GREEN, GL_BLUE, GL_ONE}, "D3DFMT_X8B8G8R8"},
    {D3DFMT_R8G8B8, 3, false, false, false, false, false, GL_RGB8, GL_BGR, GL_UNSIGNED_BYTE, {GL_RED, GL_GREEN, GL_BLUE, GL_ONE}, "D3DFMT_R8G8B8"},
    {D3DFMT_R5G6B5, 2, false, false, false, true, true, GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, {GL_RED, GL_GREEN, GL_BLUE, GL_ONE}, "D3DFMT_R5G6B5"},
    {D3DFMT_X1R5G5B5, 2, false, false, false, true, true, GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, {GL_RED, GL_GREEN, GL_BLUE, GL_ONE}, "D3DFMT_X1R5G5B5"},
    {D3DFMT_A1R5G5B5, 2, false, false, false, true, true, GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}, "D3DFMT_A1R5G5B5"},
    {D3DFMT_A4R4G4B4, 2, false, false, false, true, false, GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}, "D3DFMT_A4R4G4B4"},
    {D3DFMT_X4R4G4B4, 2, false, false, false, true, false, GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, {GL_RED, GL_GREEN, GL_BLUE, GL_ONE}, "D3DFMT_X4R4G4B4"},
    {D3DFMT_A8, 1, false, false, false, true, false, GL_R8, GL_RED, GL_UNSIGNED_BYTE, {GL_ZERO, GL_ZERO, GL_ZERO, GL_RED}, "D3DFMT_A8"},
    {D3DFMT_L8, 1, false, false, false, true, false, GL_R8, GL_RED, GL_UNSIGNED_BYTE, {GL_RED, GL_RED, GL_RED, GL_ONE}, "D3DFMT_L8"},
    {D3DFMT_A8L8, 2, false, false, false, true, false, GL_RG8, GL_RG, GL_UNSIGNED_BYTE, {GL_RED, GL_RED, GL_RED, GL_GREEN}, "D3DFMT_A8L8"},
    {D3DFMT_L16, 2, false, false, false, true, false, GL_R16, GL_RED, GL_UNSIGNED_SHORT, {GL_RED, GL_RED, GL_RED, GL_ONE}, "D3DFMT_L16"},
    {D3DFMT_G16R16, 4, false, false, false, true, false, GL_RG16, GL_RG, GL_UNSIGNED_SHORT, {GL_RED, GL_GREEN, GL_ONE, GL_ONE}, "D3DFMT_G16R16"},
    {D3DFMT_A16B16G16R16, 8, false, false, false, true, false, GL_RGBA16, GL_RGBA, GL_UNSIGNED_SHORT, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}, "D3DFMT_A16B16G16R16"},
    {D3DFMT_R16F, 2, false, false, false, true, false, GL_R16F, GL_RED, GL_HALF_FLOAT, {GL_RED, GL_ONE, GL_ONE, GL_ONE}, "D3DFMT_R16F"},
    {D3DFMT_G16R16F, 4, false, false, false, true, false, GL_RG16F, GL_RG, GL_HALF_FLOAT, {GL_RED, GL_GREEN, GL_ONE, GL_ONE}, "D3DFMT_G16R16F"},
    {D3DFMT_A16B16G16R16F, 8, false, false, false, true, false, GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}, "D3DFMT_A16B16G16R16F"},
    {D3DFMT_R32F, 4, false, false, false, true, false, GL_R32F, GL_RED, GL_FLOAT, {GL_RED, GL_ONE, GL_ONE, GL_ONE}, "D3DFMT_R32F"},
    {D3DFMT_G32R32F, 8, false, false, false, true, false, GL_RG32F, GL_RG, GL_FLOAT, {GL_RED, GL_GREEN, GL_ONE, GL_ONE}, "D3DFMT_G32R32F"},
    {D3DFMT_A32B32G32R32F, 16, false, false, false, true, false, GL_RGBA32F, GL_RGBA, GL_FLOAT, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}, "D3DFMT_A32B32G32R32F"},
    {D3DFMT_DXT1, 8, true, false, false, false, false, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}, "D3DFMT_DXT1"},
    {D3DFMT_DXT2, 16, true, false, false, false, false, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}, "D3DFMT_DXT2"},
    {D3DFMT_DXT3, 16, true, false, false, false, false, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}, "D3DFMT_DXT3"},
    {D3DFMT_DXT4, 16, true, false, false, false, false, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}, "D3DFMT_DXT4"},
    {D3DFMT_DXT5, 16, true, false, false, false, false, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}, "D3DFMT_DXT5"},
    {D3DFMT_YV12, 1, false, false, false, false, false, 0, 0, 0, {}, "D3DFMT_YV12"},
    {D3DFMT_YUY2, 2, false, false, false, false, false, 0, 0, 0, {}, "D3DFMT_YUY2"},
    {D3DFMT_UYVY, 2, false, false, false, false, false, 0, 0, 0, {}, "D3DFMT_UYVY"},
    {D3DFMT_D16, 2, false, true, false, false, false, GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, {}, "D3DFMT_D16"},
    {D3DFMT_D16_LOCKABLE, 2, false, true, false, false, false, GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, {}, "D3DFMT_D16_LOCKABLE"},
    {D3DFMT_D24X8, 4, false, true, false, false, false, GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, {}, "D3DFMT_D24X8"},
    {D3DFMT_D24S8, 4, false, true, true, false, false, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, {}, "D3DFMT_D24S8"},
    {D3DFMT_D32, 4, false, true, false, false, false, GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT, {}, "D3DFMT_D32"},
};
// clang-format on

std::uint16_t FloatToHalf(float value)
{
    std::uint32_t bits;
    // The bits are copied rather than cast through a pointer, which would break the aliasing
    // rules.
    std::memcpy(&bits, &value, 4);
    std::uint32_t sign = (bits >> 16) & 0x8000;
    // Moves the exponent from the 32-bit bias of 127 to the 16-bit bias of 15, so 1.0, stored with
    // 127, gets 15.
    int exponent = static_cast<int>((bits >> 23) & 0xFF) - 127 + 15;
    std::uint32_t mantissa = bits & 0x7FFFFF;
    // Values below 2^-14 become a signed zero instead of a denormal half. EncodePixel passes c /
    // 255, whose smallest non-zero value is about 0.0039, so its colours stay well above that
    // limit.
    if (exponent <= 0) {
        return static_cast<std::uint16_t>(sign);
    }
    // From 65536 up the half cannot hold the number, and it becomes infinity with the same sign.
    if (exponent >= 31) {
        return static_cast<std::uint16_t>(sign | 0x7C00);
    }
    return static_cast<std::uint16_t>(sign | (exponent << 10) | ((mantissa + 0x1000) >> 13));
}

float HalfToFloat(std::uint16_t half)
{
    int exponent = (half >> 10) & 0x1F;
    int mantissa = half & 0x3FF;
    // With a zero exponent the mantissa counts in steps of 2^-24. Otherwise the hidden leading bit
    // 0x400 is put back, and 25 is the bias of 15 plus the 10 mantissa bits. For 0x3C00 the
    // exponent is 15 and the mantissa 0, giving 1024 * 2^-10 = 1.0.
    float value = exponent == 0 ? std::ldexp(static_cast<float>(mantissa), -24)
                                : std::ldexp(static_cast<float>(mantissa | 0x400), exponent - 25);
    return (half & 0x8000) != 0 ? -value : value;
}

// Scales a channel of a few bits to 0..255, rounded to nearest, so the largest value gives exactly
// 255. Five bits holding 16 give (16 * 255 + 15) / 31 = 132. Zero bits return 0, which also avoids
// dividing by zero.
std::uint32_t Expand(std::uint32_t value, int bits) { return bits == 0 ? 0 : (value * 255 + ((1u << bits) - 1) / 2) / ((1u << bits) - 1); }
// The reverse of Expand, also rounded to nearest: 132 in five bits gives (132 * 31 + 127) / 255 =
// 16, the value it came from.
std::uint32_t Reduce(std::uint32_t value, int bits) { return (value * ((1u << bits) - 1) + 127) / 255; }
// Float formats can hold values outside 0..1, and these are clamped before scaling. 0.5 gives
// 127.5, which rounds to 128.
std::uint8_t ToByte(float value) { return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f)); }

}  // namespace

// Searches the table in order and returns a pointer into it, valid for the whole run. Each format
// has a single entry, so two pointers from here are equal exactly when the formats are. An unknown
// format gives null, which callers must check before using it.
FormatInfo const* FindFormat(D3DFORMAT format)
{
    for (auto const& info : kFormats) {
        if (info.format == format) {
            return &info;
        }
    }
    return nullptr;
}

// Compressed widths round up to whole blocks, where bytes is the size of a block and not of a
// pixel. A DXT1 row 10 pixels wide takes 3 blocks, or 24 bytes. For YV12 this is the Y row alone.
UINT RowBytes(FormatInfo const& info, UINT width)
{
    return info.block ? (width + 3) / 4 * static_cast<UINT>(info.bytes) : width * static_cast<UINT>(info.bytes);
}

// Counts stored rows, not pixel rows: a compressed height of 10 makes 3 block rows. For YV12 it
// leaves out the chroma rows, which Layout adds to the slice size itself.
UINT RowCount(FormatInfo const& info, UINT height) { return info.block ? (height + 3) / 4 : height; }

// These formats have no OpenGL format in the table, so they can be neither uploaded nor read back.
// CopyStore sends them through the video conversion as a source and refuses them as a destination.
bool IsVideoFormat(D3DFORMAT format) { return format == D3DFMT_YV12 || format == D3DFMT_YUY2 || format == D3DFMT_UYVY; }

// Turns one pixel of an uncompressed colour format into 8-bit ARGB, the common form between two
// formats in a converting copy. Alpha the format lacks reads as 255. Depth, compressed and video
// formats return false and leave the output unwritten.
bool DecodePixel(D3DFORMAT format, std::uint8_t const* p, std::uint32_t* argb)
{
    std::uint32_t a = 255, r = 0, g = 0, b = 0;
    auto word = [p] { return static_cast<std::uint32_t>(p[0] | (p[1] << 8)); };
    auto dword = [p] { std::uint32_t v; std::memcpy(&v, p, 4); return v; };
    auto flt = [p](int i) { float v; std::memcpy(&v, p + 4 * i, 4); return ToByte(v); };
    auto half = [p](int i) { std::uint16_t v; std::memcpy(&v, p + 2 * i, 2); return ToByte(HalfToFloat(v)); };
    // Scales 0..65535 to 0..255 with rounding: 32768 gives (8355840 + 32767) / 65535 = 128. The
    // largest product, 65535 * 255, still fits in 32 bits.
    auto u16 = [p](int i) { std::uint16_t v; std::memcpy(&v, p + 2 * i, 2); return static_cast<std::uint32_t>((v * 255u + 32767u) / 65535u); };
    switch (format) {
    case D3DFMT_A8R8G8B8: *argb = dword(); return true;
    // The unused top byte may hold anything, so alpha is forced to opaque.
    case D3DFMT_X8R8G8B8: *argb = dword() | 0xFF000000u; return true;
    case D3DFMT_A8B8G8R8:
    case D3DFMT_X8B8G8R8: {
        std::uint32_t v = dword();
        a = format == D3DFMT_A8B8G8R8 ? v >> 24 : 255;
        // Red is in the lowest byte here, the reverse of the A8R8G8B8 order, so red and blue
        // change places.
        r = v & 0xFF; g = (v >> 8) & 0xFF; b = (v >> 16) & 0xFF;
        break;
    }
    // The bytes lie in memory as blue, green, red.
    case D3DFMT_R8G8B8: b = p[0]; g = p[1]; r = p[2]; break;
    // Green has six bits and the others five, hence the different mask and width. 0xF800 decodes
    // to red 31, which expands to 255.
    case D3DFMT_R5G6B5: { auto v = word(); r = Expand(v >> 11, 5); g = Expand((v >> 5) & 63, 6); b = Expand(v & 31, 5); break; }
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5: {
        auto v = word();
        // A single alpha bit can only mean fully clear or fully opaque.
        a = format == D3DFMT_A1R5G5B5 ? ((v >> 15) != 0 ? 255 : 0) : 255;
        r = Expand((v >> 10) & 31, 5); g = Expand((v >> 5) & 31, 5); b = Expand(v & 31, 5);
        break;
    }
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4: {
        auto v = word();
        a = format == D3DFMT_A4R4G4B4 ? Expand(v >> 12, 4) : 255;
        r = Expand((v >> 8) & 15, 4); g = Expand((v >> 4) & 15, 4); b = Expand(v & 15, 4);
        break;
    }
    // Colour stays black, matching the table's swizzle, where red, green and blue read as zero.
    case D3DFMT_A8: a = p[0]; break;
    case D3DFMT_L8: r = g = b = p[0]; break;
    case D3DFMT_A8L8: r = g = b = p[0]; a = p[1]; break;
    case D3DFMT_L16: r = g = b = u16(0); break;
    // The missing blue channel reads as full, the same as the table's GL_ONE swizzle. The float
    // formats below fill their missing colours in the same way.
    case D3DFMT_G16R16: r = u16(0); g = u16(1); b = 255; break;
    case D3DFMT_A16B16G16R16: r = u16(0); g = u16(1); b = u16(2); a = u16(3); break;
    case D3DFMT_R16F: r = half(0); g = b = 255; break;
    case D3DFMT_G16R16F: r = half(0); g = half(1); b = 255; break;
    case D3DFMT_A16B16G16R16F: r = half(0); g = half(1); b = half(2); a = half(3); break;
    case D3DFMT_R32F: r = flt(0); g = b = 255; break;
    case D3DFMT_G32R32F: r = flt(0); g = flt(1); b = 255; break;
    case D3DFMT_A32B32G32R32F: r = flt(0); g = flt(1); b = flt(2); a = flt(3); break;
    default: return false;
    }
    *argb = (a << 24) | (r << 16) | (g << 8) | b;
    return true;
}

// The counterpart of DecodePixel, writing exactly the format's pixel size at p. Channels the
// format lacks are dropped, and narrow ones lose precision. An unsupported format returns false
// before anything is written, which lets FillStore and the copies stop cleanly.
bool EncodePixel(D3DFORMAT format, std::uint32_t argb, std::uint8_t* p)
{
    std::uint32_t a = argb >> 24, r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
    auto putWord = [p](std::uint32_t v) { p[0] = static_cast<std::uint8_t>(v); p[1] = static_cast<std::uint8_t>(v >> 8); };
    auto putDword = [p](std::uint32_t v) { std::memcpy(p, &v, 4); };
    auto putFloat = [p](int i, std::uint32_t c) { float v = static_cast<float>(c) / 255.0f; std::memcpy(p + 4 * i, &v, 4); };
    auto putHalf = [p](int i, std::uint32_t c) { std::uint16_t v = FloatToHalf(static_cast<float>(c) / 255.0f); std::memcpy(p + 2 * i, &v, 2); };
    // 257 spreads a byte over the full 16 bits, since 255 * 257 = 65535. 128 becomes 32896, and
    // DecodePixel turns that back into 128.
    auto putU16 = [p](int i, std::uint32_t c) { std::uint16_t v = static_cast<std::uint16_t>(c * 257); std::memcpy(p + 2 * i, &v, 2); };
    // The weights add up to 256, so the shift by 8 divides by their sum and the added 128 rounds.
    // White gives (255 * 256 + 128) >> 8 = 255. FillStore uses the same weights for its GPU clear,
    // which keeps both paths close.
    std::uint32_t luminance = (r * 77 + g * 150 + b * 29 + 128) >> 8;
    switch (format) {
    case D3DFMT_A8R8G8B8:
    // Alpha is stored for the X8 format too. That does no harm, since DecodePixel and the swizzle
    // both ignore it.
    case D3DFMT_X8R8G8B8: putDword(argb); return true;
    case D3DFMT_A8B8G8R8:
    case D3DFMT_X8B8G8R8: putDword((a << 24) | (b << 16) | (g << 8) | r); return true;
    case D3DFMT_R8G8B8: p[0] = static_cast<std::uint8_t>(b); p[1] = static_cast<std::uint8_t>(g); p[2] = static_cast<std::uint8_t>(r); return true;
    case D3DFMT_R5G6B5: putWord((Reduce(r, 5) << 11) | (Reduce(g, 6) << 5) | Reduce(b, 5)); return true;
    case D3DFMT_X1R5G5B5:
    // Alpha is cut at the middle: 127 stores 0 and 128 stores 1.
    case D3DFMT_A1R5G5B5: putWord(((a >= 128 ? 1u : 0u) << 15) | (Reduce(r, 5) << 10) | (Reduce(g, 5) << 5) | Reduce(b, 5)); return true;
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4: putWord((Reduce(a, 4) << 12) | (Reduce(r, 4) << 8) | (Reduce(g, 4) << 4) | Reduce(b, 4)); return true;
    case D3DFMT_A8: p[0] = static_cast<std::uint8_t>(a); return true;
    case D3DFMT_L8: p[0] = static_cast<std::uint8_t>(luminance); return true;
    case D3DFMT_A8L8: p[0] = static_cast<std::uint8_t>(luminance); p[1] = static_cast<std::uint8_t>(a); return true;
    case D3DFMT_L16: putU16(0, luminance); return true;
    case D3DFMT_G16R16: putU16(0, r); putU16(1, g); return true;
    case D3DFMT_A16B16G16R16: putU16(0, r); putU16(1, g); putU16(2, b); putU16(3, a); return true;
    case D3DFMT_R16F: putHalf(0, r); return true;
    case D3DFMT_G16R16F: putHalf(0, r); putHalf(1, g); return true;
    case D3DFMT_A16B16G16R16F: putHalf(0, r); putHalf(1, g); putHalf(2, b); putHalf(3, a); return true;
    case D3DFMT_R32F: putFloat(0, r); return true;
    case D3DFMT_G32R32F: putFloat(0, r); putFloat(1, g); return true;
    case D3DFMT_A32B32G32R32F: putFloat(0, r); putFloat(1, g); putFloat(2, b); putFloat(3, a); return true;
    default: return false;
    }
}

// ---------------------------------------------------------------- OpenGL context

namespace {

// The EGL display used by the windowless contexts, opened on the first call and kept for the
// process. A failure is kept as well: later calls get EGL_NO_DISPLAY again without another try.
EGLDisplay SharedDisplay()
{
    static EGLDisplay display = [] {
        EGLDisplay found = EGL_NO_DISPLAY;
        // Asking with EGL_NO_DISPLAY queries the client extensions, which can be read before any
        // display exists. The surfaceless platform needs no window system, so it is tried before
        // the default display.
        if (epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless")) {
            found = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        }
        if (found == EGL_NO_DISPLAY) {
            found = eglGetDisplay(EGL_DEFAULT_DISPLAY);
        }
        // A display that cannot be initialised is useless for creating contexts, so it is reported
        // as no display at all.
        if (found != EGL_NO_DISPLAY && eglInitialize(found, nullptr, nullptr) != EGL_TRUE) {
            found = EGL_NO_DISPLAY;
        }
        return found;
    }();
    return display;
}

}  // namespace

// These settings hold for the whole process, and the static makes the calls happen once however
// many contexts are created. PixelAllocator takes its large blocks from mmap directly so that they
// escape this policy.
void KeepDriverMemory()
{
    // Blocks below 32 MB (the largest threshold glibc takes) come from the
    // heap, and up to 256 MB freed at its top stays there.
    static bool const kept = mallopt(M_MMAP_THRESHOLD, 32 << 20) == 1 && mallopt(M_TRIM_THRESHOLD, 256 << 20) == 1;
    (void)kept;
}

// Makes a context without a window, leaves it current on the calling thread and returns null if a
// step fails. It has no surface to draw on, so drawing must go to framebuffer objects.
std::shared_ptr<GlContext> GlContext::Create()
{
    EGLDisplay display = SharedDisplay();
    // EGL starts out with OpenGL ES selected on each thread, so desktop OpenGL has to be bound
    // before the context is created.
    if (display == EGL_NO_DISPLAY || eglBindAPI(EGL_OPENGL_API) != EGL_TRUE) {
        return nullptr;
    }
    // Version 4.5 brings the calls that name their object directly, such as glCreateFramebuffers
    // and glBlitNamedFramebuffer, which the stores depend on.
    EGLint const attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 4, EGL_CONTEXT_MINOR_VERSION, 5,
                                 EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    if (context == EGL_NO_CONTEXT) {
        return nullptr;
    }
    std::shared_ptr<GlContext> result(new GlContext);
    // The handle is stored before MakeCurrent, which reads it. From here on the object owns the
    // context, so the failed check below also destroys it.
    result->context_ = context;
    result->MakeCurrent();
    if (eglGetCurrentContext() != context) {
        return nullptr;
    }
    // OpenGL pads rows to 4 bytes by default. With an alignment of 1, the row lengths set by the
    // stores alone decide where each row starts. The setting belongs to the context, so doing it
    // once here is enough.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    KeepDriverMemory();
    return result;
}

// Reads the renderer's name through a temporary context, once per process, and gives an empty
// string if none can be made. The text is copied into the string before the probe is destroyed.
// The probe also displaces whatever context was current, so callers need MakeCurrent before their
// next OpenGL call.
std::string const& GlRendererName()
{
    static std::string const name = [] {
        std::shared_ptr<GlContext> probe = GlContext::Create();
        auto const* text = probe ? reinterpret_cast<char const*>(glGetString(GL_RENDERER)) : nullptr;
        return std::string(text != nullptr ? text : "");
    }();
    return name;
}

GlContext::~GlContext()
{
    // A context tied to a window is given up through Release and must not reach the EGL calls
    // below.
    if (window_ != nullptr) {
        Release();
        return;
    }
    EGLDisplay display = SharedDisplay();
    // EGL puts off destroying a context while it is still current, so it is unbound first.
    if (eglGetCurrentContext() == context_) {
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
    eglDestroyContext(display, context_);
}

// Has to run before OpenGL calls meant for this context, since several contexts may share a
// thread. It asks SDL or EGL what is current instead of remembering it, so a switch made elsewhere
// is noticed.
void GlContext::MakeCurrent()
{
    if (window_ != nullptr) {
        // SDL records the context it made current, and no EGL context is
        // current while one of SDL's is (the EGL road leaves SDL's first):
        // asking SDL saves asking EGL, which costs a system call each time.
        if (SDL_GL_GetCurrentContext() == windowContext_ && SDL_GL_GetCurrentWindow() == window_ && WindowAlive()) {
            return;
        }
        // A window context: leave any EGL context first (one API current at a time).
        if (eglGetCurrentContext() != EGL_NO_CONTEXT) {
            eglMakeCurrent(SharedDisplay(), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        }
        if (!WindowAlive()) {
            // Its window is gone: no context at all, so late deletes touch nothing.
            SDL_GL_MakeCurrent(SDL_GL_GetCurrentWindow(), nullptr);
        } else if (SDL_GL_GetCurrentContext() != windowContext_ || SDL_GL_GetCurrentWindow() != window_) {
            SDL_GL_MakeCurrent(static_cast<SDL_Window*>(window_), windowContext_);
        }
        return;
    }
    // The windowless road. If one of SDL's contexts is current it is released through SDL first,
    // which keeps SDL's own record true and lets the quick check above rely on it.
    if (eglGetCurrentContext() != context_) {
        if (SDL_GL_GetCurrentContext() != nullptr) {
            SDL_GL_MakeCurrent(SDL_GL_GetCurrentWindow(), nullptr);
        }
        eglMakeCurrent(SharedDisplay(), EGL_NO_SURFACE, EGL_NO_SURFACE, context_);
    }
}

// Like the setters below, it skips the OpenGL call when applied_ already holds the value. That
// works only while this context is current and the same state is changed through these methods
// alone. ReadInto binds the read framebuffer directly, which leaves this draw binding as recorded.
void GlContext::BindDrawFramebuffer(GLuint framebuffer)
{
    if (applied_.drawFramebuffer != framebuffer) {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
        applied_.drawFramebuffer = framebuffer;
    }
}

void GlContext::ScissorTest(bool on)
{
    if (applied_.scissorTest != on) {
        (on ? glEnable : glDisable)(GL_SCISSOR_TEST);
        applied_.scissorTest = on;
    }
}

void GlContext::Scissor(GLint x, GLint y, GLsizei width, GLsizei height)
{
    GLint const box[4] = {x, y, width, height};
    // The initial scissor box depends on the surface, so nothing can be assumed about it. Until
    // the first call sets scissorKnown, the box is always sent.
    if (!applied_.scissorKnown || !std::equal(box, box + 4, applied_.scissor)) {
        glScissor(x, y, width, height);
        std::copy(box, box + 4, applied_.scissor);
        applied_.scissorKnown = true;
    }
}

void GlContext::ColorMask(DWORD mask)
{
    // Bits above the four channels are cut off first, so that 0x1F and 0xF compare as equal. Bit 1
    // is red, 2 green, 4 blue and 8 alpha.
    mask &= 0xF;
    if (applied_.colorMask != mask) {
        glColorMask((mask & 1) != 0, (mask & 2) != 0, (mask & 4) != 0, (mask & 8) != 0);
        applied_.colorMask = mask;
    }
}

void GlContext::DepthMask(bool on)
{
    // This mask also governs depth clears, which is why FillStore turns it on before clearing.
    if (applied_.depthMask != on) {
        glDepthMask(on ? GL_TRUE : GL_FALSE);
        applied_.depthMask = on;
    }
}

void GlContext::StencilMask(GLuint mask)
{
    // Stencil clears obey this mask as well, so FillStore sets all eight bits first.
    if (applied_.stencilMask != mask) {
        glStencilMask(mask);
        applied_.stencilMask = mask;
    }
}

void GlContext::BindVertexArray(GLuint vertexArray)
{
    if (applied_.vertexArray != vertexArray) {
        glBindVertexArray(vertexArray);
        applied_.vertexArray = vertexArray;
    }
}

void GlContext::DeleteFramebuffers(GLsizei count, GLuint const* framebuffers)
{
    // Deleting the bound framebuffer binds the default one.
    if (std::find(framebuffers, framebuffers + count, applied_.drawFramebuffer) != framebuffers + count) {
        applied_.drawFramebuffer = 0;
    }
    glDeleteFramebuffers(count, framebuffers);
}

void GlContext::DeleteVertexArrays(GLsizei count, GLuint const* vertexArrays)
{
    // Deleting the bound vertex array returns OpenGL to array 0, and the record follows for the
    // same reason as with framebuffers.
    if (std::find(vertexArrays, vertexArrays + count, applied_.vertexArray) != vertexArrays + count) {
        applied_.vertexArray = 0;
    }
    glDeleteVertexArrays(count, vertexArrays);
}

LONGLONG NowMicroseconds()
{
    LARGE_INTEGER counter{}, frequency{};
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    // Without a performance counter the time comes from the millisecond timer, so it advances in
    // steps of at least 1000.
    if (frequency.QuadPart == 0) {
        return static_cast<LONGLONG>(timeGetTime()) * 1000;
    }
    return counter.QuadPart / (frequency.QuadPart / 1000000);
}

// ---------------------------------------------------------- simulated conditions

std::atomic<int> liveObjects{0};
// Bytes now held by pixel stores. PixelAllocator adds on allocation and subtracts on release, so
// the count covers heap blocks and mapped pages alike.
std::atomic<long long> storeBytes{0};
std::atomic<long long> storePeakBytes{0};

void CountStoreBytes(long long bytes)
{
    // The sum is taken from the atomic addition itself, so it is the exact total after this change
    // even when other threads count at the same time.
    long long const now = storeBytes += bytes;
    long long peak = storePeakBytes.load();
    // A failed exchange reloads peak, and the loop ends once the new peak is stored or another
    // thread has set one at least as high. With now at 120 and peak at 100, a rival storing 130
    // makes the exchange fail, and 130 ends the loop. Releases lower now and never touch the peak.
    while (now > peak && !storePeakBytes.compare_exchange_weak(peak, now)) {
    }
}
std::atomic<long long> glTextureBytes{0};

// One shared state for the process, built on first use and returned by reference, so changes made
// through it affect later StepResult calls.
SimulatedConditions& Conditions()
{
    static SimulatedConditions state;
    return state;
}

// Decides whether a named step should pretend to fail. Each call is counted, including those that
// succeed.
HRESULT StepResult(D3D9Step step)
{
    auto& failure = Conditions().steps[static_cast<int>(step)];
    ++failure.calls;
    // Zero means no failure is planned. A positive number fails that many calls and counts down: 2
    // fails two calls and the third succeeds. A negative number is never reduced, so the step
    // keeps returning the set result.
    if (failure.remaining == 0) {
        return D3D_OK;
    }
    if (failure.remaining > 0) {
        --failure.remaining;
    }
    return failure.result;
}

namespace {

// Starts as the id of no thread, which NoteCallThread takes to mean that no device thread has been
// named yet.
std::atomic<std::thread::id> DeviceThread{};

}  // namespace

std::atomic<int> OffThreadCalls{0};

// The calling thread becomes the device thread, and a later call from another thread replaces it.
void SetDeviceThread() { DeviceThread = std::this_thread::get_id(); }

// Called on the way into locks, recording and context switches to count calls from the wrong
// thread. It only counts and does not stop the call.
void NoteCallThread()
{
    std::thread::id const owner = DeviceThread.load();
    // Until a device thread is set nothing counts as foreign. The id is loaded once, so both
    // comparisons see the same owner.
    if (owner != std::thread::id{} && owner != std::this_thread::get_id()) {
        ++OffThreadCalls;
    }
}

}  // namespace platform::d3d9
