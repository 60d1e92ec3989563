// Device set-up: the device with its fallbacks, what the device can do, the
// format of every kind of texture, target and depth buffer, the timing that
// chooses how screens are read, the Z buffer and the sub back buffer, and the
// programmable path's fixed resources (fixed pixel shaders, vertex
// declarations and the maximum-brightness lookup texture).
#include <cstring>

#include "OvGraphicsDevice.h"
#include "OvGraphicsSettings.h"
#include "OvGraphicsShaderConstants.h"
#include "OvGraphicsShaderPack.h"
#include "OvGraphicsState.h"
#include "OvLog.h"

namespace ovkit {

using namespace platform;

namespace {

// Creates the device with its fallbacks and works out what later drawing may use on it.
// SetupDeviceFormats comes first: it fills D3D9 with the back buffer, the capabilities, the screen
// format and the format tables. CreateZBuffer, CreateFixedShaders and the lookup texture build on
// those values. The format choices all test against D3D9.screenFormat, so that has to be read from
// the back buffer before them. Missing shaders only switch programmableShaders off, while a
// missing required format or depth buffer fails the device road. The release functions unbind
// before they release and need the device still alive.
char const* FormatName(D3DFORMAT format)
{
    switch (format) {
    case D3DFMT_X8R8G8B8: return "D3DFMT_X8R8G8B8";
    case D3DFMT_A8R8G8B8: return "D3DFMT_A8R8G8B8";
    case D3DFMT_R5G6B5: return "D3DFMT_R5G6B5";
    case D3DFMT_X1R5G5B5: return "D3DFMT_X1R5G5B5";
    case D3DFMT_A1R5G5B5: return "D3DFMT_A1R5G5B5";
    case D3DFMT_A4R4G4B4: return "D3DFMT_A4R4G4B4";
    case D3DFMT_A16B16G16R16: return "D3DFMT_A16B16G16R16";
    case D3DFMT_A16B16G16R16F: return "D3DFMT_A16B16G16R16F";
    case D3DFMT_A32B32G32R32F: return "D3DFMT_A32B32G32R32F";
    case D3DFMT_L8: return "D3DFMT_L8";
    case D3DFMT_A8L8: return "D3DFMT_A8L8";
    case D3DFMT_L16: return "D3DFMT_L16";
    case D3DFMT_G16R16: return "D3DFMT_G16R16";
    case D3DFMT_R16F: return "D3DFMT_R16F";
    case D3DFMT_G16R16F: return "D3DFMT_G16R16F";
    case D3DFMT_R32F: return "D3DFMT_R32F";
    case D3DFMT_G32R32F: return "D3DFMT_G32R32F";
    case D3DFMT_D16: return "D3DFMT_D16";
    case D3DFMT_D24X8: return "D3DFMT_D24X8";
    case D3DFMT_D32: return "D3DFMT_D32";
    default: return "(null)";
    }
}

// Asks the driver about a texture of this format beside the current screen format. Usage 0 means a
// texture that is only read; D3DUSAGE_RENDERTARGET one that is drawn to.
bool TextureFormatUsable(DWORD usage, D3DFORMAT format)
{
    return SUCCEEDED(Direct3DCheckDeviceFormat(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, D3D9.screenFormat, usage,
                                               D3DRTYPE_TEXTURE, format));
}

// The list is in order of preference, and 0 means that no candidate is usable.
D3DFORMAT FirstUsable(DWORD usage, std::initializer_list<D3DFORMAT> candidates)
{
    for (D3DFORMAT format : candidates) {
        if (TextureFormatUsable(usage, format)) {
            return format;
        }
    }
    return 0;
}

// The screen format is passed both as the adapter's and as the render target's, so the depth
// format found fits drawing to the back buffer.
D3DFORMAT FirstDepthMatch(std::initializer_list<D3DFORMAT> candidates, D3DFORMAT otherwise)
{
    for (D3DFORMAT format : candidates) {
        if (SUCCEEDED(Direct3DCheckDepthStencilMatch(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, D3D9.screenFormat,
                                                     D3D9.screenFormat, format))) {
            return format;
        }
    }
    return otherwise;
}

// One row of the texture format table.
struct TEXTURE_FORMAT_ROW {
    // The place in D3D9.textureFormats that this row fills.
    int index;
    bool renderTarget;
    std::initializer_list<D3DFORMAT> candidates;
    char const* missing;  // null: the row has a fallback or may stay empty silently
    // A format string whose one %s takes the name of the chosen format.
    char const* line;
};

// Indexes 0 and 2-5 are required; render-target rows may stay empty.
bool ChooseTextureFormats()
{
    D3DFORMAT* const table = D3D9.textureFormats;
    // Entries that find no format must read as 0, and the table may still hold those of an earlier
    // device.
    std::memset(table, 0, sizeof D3D9.textureFormats);
    bool const screen16 = D3D9.screenFormat == D3DFMT_R5G6B5;

    // A false result ends ChooseTextureFormats, then SetupDeviceFormats with -1, and StartDirect3D
    // turns to the software road.
    auto required = [&](int index, std::initializer_list<D3DFORMAT> candidates, char const* missing, char const* line) {
        table[index] = FirstUsable(0, candidates);
        if (table[index] == 0) {
            WriteLog(missing);
            return false;
        }
        WriteLogFormat(line, FormatName(table[index]));
        return true;
    };
    if (!required(0, {D3DFMT_R5G6B5, D3DFMT_X1R5G5B5}, "使用できる 16bit カラーフォーマットが見つかりませんでした\n",
                  "16bit カラーフォーマットは %s です")) {
        return false;
    }
    // Without X8R8G8B8 the 32-bit row takes over the 16-bit format, which is already known to be
    // usable at this point.
    table[1] = FirstUsable(0, {D3DFMT_X8R8G8B8});
    if (table[1] == 0) {
        table[1] = table[0];
    }
    WriteLogFormat("32bit カラーフォーマットは %s です", FormatName(table[1]));
    // The conditions stop at the first missing format, so the log names one gap and the later rows
    // stay 0.
    if (!required(2, {D3DFMT_A4R4G4B4, D3DFMT_A8R8G8B8},
                  "使用できるアルファ付き 16bit カラーフォーマットが見つかりませんでした\n",
                  "アルファ付き 16bit カラーフォーマットは %s です") ||
        !required(3, {D3DFMT_A8R8G8B8, D3DFMT_A4R4G4B4},
                  "使用できるアルファ付き 32bit カラーフォーマットが見つかりませんでした\n",
                  "アルファ付き 32bit カラーフォーマットは %s です") ||
        !required(4, {D3DFMT_A1R5G5B5, D3DFMT_A8R8G8B8, D3DFMT_A4R4G4B4},
                  "使用できるアルファテスト用 16bit カラーフォーマットが見つかりませんでした\n",
                  "アルファテスト用 16bit カラーフォーマットは %s です") ||
        !required(5, {D3DFMT_A8R8G8B8, D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4},
                  "使用できるアルファテスト用 32bit カラーフォーマットが見つかりませんでした\n",
                  "アルファテスト用 32bit カラーフォーマットは %s です")) {
        return false;
    }

    // Block-compressed formats fall back to a plain one of the same alpha kind.
    struct DXT_ROW {
        D3DFORMAT format;
        // An index into the same table, pointing at a row that the required formats have already
        // filled.
        int fallback;
        char const* line;
        char const* name;
    };
    DXT_ROW const dxt[] = {
        {D3DFMT_DXT1, 4, "ＤＸＴ１テクスチャフォーマットは%s", "D3DFMT_DXT1 です"},
        {D3DFMT_DXT2, 3, "ＤＸＴ２テクスチャフォーマットは%s", "D3DFMT_DXT2 です"},
        {D3DFMT_DXT3, 3, "ＤＸＴ３テクスチャフォーマットは%s", "D3DFMT_DXT3 です"},
        {D3DFMT_DXT4, 3, "ＤＸＴ４テクスチャフォーマットは%s", "D3DFMT_DXT4 です"},
        {D3DFMT_DXT5, 3, "ＤＸＴ５テクスチャフォーマットは%s", "D3DFMT_DXT5 です"},
    };
    // Fills rows 6 to 10. Without DXT1 support row 6 gets the format of row 4, the 16-bit alpha
    // test one; without DXT5 row 10 gets that of row 3.
    for (int i = 0; i < 5; ++i) {
        bool const usable = TextureFormatUsable(0, dxt[i].format);
        table[6 + i] = usable ? dxt[i].format : table[dxt[i].fallback];
        WriteLogFormat(dxt[i].line, usable ? dxt[i].name : "使えません");
    }

    // A 16-bit target tries the screen's own layout first when that is R5G6B5. On any other screen
    // X1R5G5B5 comes first.
    D3DFORMAT const first16 = screen16 ? D3DFMT_R5G6B5 : D3DFMT_X1R5G5B5;
    D3DFORMAT const second16 = screen16 ? D3DFMT_X1R5G5B5 : D3DFMT_R5G6B5;
    // Later candidates hold at least the wanted channels, often with more of them: a one-channel
    // 8-bit target goes from L8 to A8L8 and then to A8R8G8B8. Code that reads such a target cannot
    // count on the exact layout and has to look in the table.
    TEXTURE_FORMAT_ROW const targets[] = {
        {11, true, {first16, second16, D3DFMT_X8R8G8B8}, "使用できる描画用 16bit カラーフォーマットがありませんでした\n",
         "描画用 16bit カラーフォーマットは %s です"},
        {12, true, {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5},
         "使用できる描画用 32bit カラーフォーマットがありませんでした\n", "描画用 32bit カラーフォーマットは %s です"},
        {13, true, {D3DFMT_A8R8G8B8, D3DFMT_A4R4G4B4},
         "使用できる描画用アルファ付き 32bit カラーフォーマットがありませんでした\n",
         "描画用アルファ付き 32bit カラーフォーマットは %s です"},
        {14, true, {D3DFMT_A16B16G16R16},
         "使用できる描画用ABGR整数16ビット型カラーフォーマットがありませんでした\n",
         "描画用ABGR整数16ビット型カラーフォーマットは %s です"},
        {15, true, {D3DFMT_A16B16G16R16F},
         "使用できる描画用ABGR浮動小数点16ビット型カラーフォーマットがありませんでした\n",
         "描画用ABGR浮動小数点16ビット型カラーフォーマットは %s です"},
        {16, true, {D3DFMT_A32B32G32R32F, D3DFMT_A16B16G16R16F},
         "使用できる描画用ABGR浮動小数点32ビット型カラーフォーマットがありませんでした\n",
         "描画用ABGR浮動小数点32ビット型カラーフォーマットは %s です"},
        {17, true, {D3DFMT_L8, D3DFMT_A8L8, D3DFMT_A8R8G8B8},
         "使用できる描画用１チャンネル整数8ビット型カラーフォーマットがありませんでした\n",
         "描画用１チャンネル整数8ビット型カラーフォーマットは %s です"},
        {18, true, {D3DFMT_L16, D3DFMT_G16R16, D3DFMT_A16B16G16R16},
         "使用できる描画用１チャンネル整数16ビット型カラーフォーマットがありませんでした\n",
         "描画用１チャンネル整数16ビット型カラーフォーマットは %s です"},
        {19, true, {D3DFMT_R16F, D3DFMT_G16R16F, D3DFMT_A16B16G16R16F, D3DFMT_A32B32G32R32F},
         "使用できる描画用１チャンネル浮動小数点16ビット型カラーフォーマットがありませんでした\n",
         "描画用１チャンネル浮動小数点16ビット型カラーフォーマットは %s です"},
        {20, true, {D3DFMT_R32F, D3DFMT_G32R32F, D3DFMT_A32B32G32R32F, D3DFMT_A16B16G16R16F},
         "使用できる描画用１チャンネル浮動小数点32ビット型カラーフォーマットがありませんでした\n",
         "描画用１チャンネル浮動小数点32ビット型カラーフォーマットは %s です"},
        {21, true, {D3DFMT_A8L8, D3DFMT_A8R8G8B8},
         "使用できる描画用２チャンネル整数8ビット型カラーフォーマットがありませんでした\n",
         "描画用２チャンネル整数8ビット型カラーフォーマットは %s です"},
        {22, true, {D3DFMT_G16R16, D3DFMT_A16B16G16R16},
         "使用できる描画用２チャンネル整数16ビット型カラーフォーマットがありませんでした\n",
         "描画用２チャンネル整数16ビット型カラーフォーマットは %s です"},
        {23, true, {D3DFMT_G16R16F, D3DFMT_A16B16G16R16F, D3DFMT_A32B32G32R32F},
         "使用できる描画用２チャンネル浮動小数点16ビット型カラーフォーマットがありませんでした\n",
         "描画用２チャンネル浮動小数点16ビット型カラーフォーマットは %s です"},
        {24, true, {D3DFMT_G32R32F, D3DFMT_A32B32G32R32F, D3DFMT_A16B16G16R16F},
         "使用できる描画用２チャンネル浮動小数点32ビット型カラーフォーマットがありませんでした\n",
         "描画用２チャンネル浮動小数点32ビット型カラーフォーマットは %s です"},
    };
    // An empty row is logged and passed over, so a device without float targets still starts.
    // Users of rows 11 to 24 must allow for 0.
    for (TEXTURE_FORMAT_ROW const& row : targets) {
        D3DFORMAT const format = FirstUsable(D3DUSAGE_RENDERTARGET, row.candidates);
        table[row.index] = format;
        if (format == 0) {
            WriteLog(row.missing);
            continue;
        }
        // The drawing formats print X1R5G5B5 under its older name.
        bool const olderName = format == D3DFMT_X1R5G5B5 && (row.index == 11 || row.index == 12);
        WriteLogFormat(row.line, olderName ? "D3DFMT_R5G5B5" : FormatName(format));
    }
    return true;
}

// Below any real time, so that a measured 0 still counts as a result.
constexpr std::int64_t NotMeasured = -1;

// One pass of the back-buffer read timing; the times measured so far stay.
void TimeBackBufferReads(int n, std::int64_t* lockTime, std::int64_t* targetTime)
{
    // The copy needs the bytes per pixel. For an unknown screen format both times stay unmeasured,
    // and the caller then does without the lock.
    COLOR_FORMAT const* format = GetColorFormatForD3DFormat(static_cast<int>(D3D9.screenFormat));
    if (format == nullptr) {
        return;
    }
    IDirect3DSurface9* first = nullptr;
    IDirect3DSurface9* target = nullptr;
    IDirect3DSurface9* second = nullptr;
    int const rowBytes = n * format->bytesPerPixel;
    platform::RECT const area{0, 0, n, n};
    D3DLOCKED_RECT firstLock{};
    bool firstLocked = false;
    // The loop runs once; it is there so that a break at any failure lands on the clean-up below.
    do {
        if (FAILED(DeviceCreateOffscreenPlainSurface(static_cast<UINT>(n), static_cast<UINT>(n), D3D9.screenFormat,
                                                     D3DPOOL_SYSTEMMEM, &first, static_cast<HANDLE*>(nullptr))) ||
            FAILED(SurfaceLockRect(first, &firstLock, &area, D3DLOCK_NOSYSLOCK))) {
            break;
        }
        // The surface can exist without being locked, so the unlock at the end goes by this flag
        // and not by the pointer.
        firstLocked = true;

        // The first way locks the back buffer and copies straight from it. Any wait for the device
        // to finish drawing falls inside the measured time.
        std::uint64_t start = GetMicroCount();
        D3DLOCKED_RECT backLock{};
        if (FAILED(SurfaceLockRect(D3D9.backBuffer, &backLock, &area, D3DLOCK_NOSYSLOCK))) {
            break;
        }
        // Copied row by row because the two pitches may differ from each other and from rowBytes.
        for (int y = 0; y < n; ++y) {
            std::memcpy(static_cast<std::uint8_t*>(firstLock.pBits) + static_cast<std::ptrdiff_t>(y) * firstLock.Pitch,
                        static_cast<std::uint8_t const*>(backLock.pBits) + static_cast<std::ptrdiff_t>(y) * backLock.Pitch,
                        static_cast<std::size_t>(rowBytes));
        }
        SurfaceUnlockRect(D3D9.backBuffer);
        *lockTime = static_cast<std::int64_t>(GetMicroCount() - start);

        // The second way copies the area into a temporary target and fetches that into system
        // memory. Creating and releasing the temporaries is timed too, as part of the price of
        // this way.
        start = GetMicroCount();
        if (FAILED(DeviceCreateRenderTarget(static_cast<UINT>(n), static_cast<UINT>(n), D3D9.screenFormat,
                                            static_cast<D3DMULTISAMPLE_TYPE>(D3D9.multiSampleType),
                                            static_cast<DWORD>(D3D9.multiSampleQuality), FALSE_, &target,
                                            static_cast<HANDLE*>(nullptr))) ||
            FAILED(DeviceCreateOffscreenPlainSurface(static_cast<UINT>(n), static_cast<UINT>(n), D3D9.screenFormat,
                                                     D3DPOOL_SYSTEMMEM, &second, static_cast<HANDLE*>(nullptr))) ||
            FAILED(DeviceStretchRect(D3D9.backBuffer, &area, target, static_cast<platform::RECT const*>(nullptr),
                                     D3DTEXF_NONE)) ||
            FAILED(DeviceGetRenderTargetData(target, second))) {
            break;
        }
        D3DLOCKED_RECT secondLock{};
        if (FAILED(SurfaceLockRect(second, &secondLock, static_cast<platform::RECT const*>(nullptr), D3DLOCK_NOSYSLOCK))) {
            break;
        }
        for (int y = 0; y < n; ++y) {
            std::memcpy(static_cast<std::uint8_t*>(firstLock.pBits) + static_cast<std::ptrdiff_t>(y) * firstLock.Pitch,
                        static_cast<std::uint8_t const*>(secondLock.pBits) +
                            static_cast<std::ptrdiff_t>(y) * secondLock.Pitch,
                        static_cast<std::size_t>(rowBytes));
        }
        SurfaceUnlockRect(second);
        ReleaseInterface(target);
        ReleaseInterface(second);
        *targetTime = static_cast<std::int64_t>(GetMicroCount() - start);
    } while (false);
    if (firstLocked) {
        SurfaceUnlockRect(first);
    }
    // Reached from every exit, including those where some of the surfaces were never made.
    ReleaseInterface(target);
    ReleaseInterface(second);
    ReleaseInterface(first);
}

// Decides between the two ways of reading the back buffer by timing both on this machine. The lock
// is chosen only when both could be timed and it was the faster; a tie goes to the temporary
// target.
void ChooseBackBufferRead()
{
    D3D9.backBufferLock = 0;
    std::int64_t lockTime = NotMeasured;
    std::int64_t targetTime = NotMeasured;
    int n = 256;
    // The square has to fit on the screen: 640 x 480 keeps 256, while 320 x 200 halves it to 128.
    while (n > 1 && (n > Screen.width || n > Screen.height)) {
        n /= 2;
    }
    // Both times are reset in each pass, so only the third counts and the costs of first use in
    // the earlier passes drop out.
    for (int pass = 0; pass < 3; ++pass) {
        lockTime = targetTime = NotMeasured;
        TimeBackBufferReads(n, &lockTime, &targetTime);
    }
    if (lockTime == NotMeasured || targetTime == NotMeasured) {
        WriteLog("バックバッファロックはロックできません\n");
        return;
    }
    WriteLogFormat("バックバッファロック転送の時間:%dnsec  一時的な描画可能バッファを使用した転送の時間:%dnsec",
                   static_cast<int>(lockTime), static_cast<int>(targetTime));
    if (lockTime < targetTime) {
        D3D9.backBufferLock = 1;
        WriteLog("バックバッファロックを使用します\n");
    } else {
        WriteLog("バックバッファロックを使用しません\n");
    }
}

// Turns the driver's capability bits into the plain numbers and 0 or 1 flags that the rest of the
// code reads. D3D9.caps must be filled before this runs.
void DeriveCaps()
{
    D3DCAPS9 const& caps = D3D9.caps;
    // The count is limited to 16 whatever the driver reports.
    D3D9.simultaneousRenderTargets = caps.NumSimultaneousRTs > 16 ? 16 : static_cast<int>(caps.NumSimultaneousRTs);
    D3D9.tempRegister = (caps.PrimitiveMiscCaps & D3DPMISCCAPS_TSSARGTEMP) != 0 ? 1 : 0;
    D3D9.nativeSubtract = (caps.PrimitiveMiscCaps & D3DPMISCCAPS_BLENDOP) != 0 ? 1 : 0;
    // The high word of a version only marks the kind of shader. The low word holds major and
    // minor, so 3.0 reads as 0x300 and passes the test for 2.0.
    D3D9.deviceVertexShader20 = (caps.VertexShaderVersion & 0xFFFF) >= 0x200 ? 1 : 0;
    D3D9.devicePixelShader20 = (caps.PixelShaderVersion & 0xFFFF) >= 0x200 ? 1 : 0;
    // Kept as two flags, because a driver can report both: sizes that are not powers of two are
    // then allowed under conditions.
    D3D9.pow2Only = (caps.TextureCaps & D3DPTEXTURECAPS_POW2) != 0 ? 1 : 0;
    D3D9.nonPow2Conditional = (caps.TextureCaps & D3DPTEXTURECAPS_NONPOW2CONDITIONAL) != 0 ? 1 : 0;
    // A driver that reports no limit gets 256.
    D3D9.maxTextureWidth = caps.MaxTextureWidth != 0 ? static_cast<int>(caps.MaxTextureWidth) : 256;
    D3D9.maxTextureHeight = caps.MaxTextureHeight != 0 ? static_cast<int>(caps.MaxTextureHeight) : 256;
    // The smaller of the two limits, so a square texture of this size fits both ways.
    D3D9.maxTextureSize = D3D9.maxTextureWidth < D3D9.maxTextureHeight ? D3D9.maxTextureWidth : D3D9.maxTextureHeight;
    D3D9.maxPrimitiveCount = static_cast<int>(caps.MaxPrimitiveCount);
}

// Doubles from 1 until the size fits: 480 gives 512, 640 gives 1024, and 512 stays 512. Zero or
// less gives 1.
int PowerOfTwoAtLeast(int size)
{
    int power = 1;
    while (power < size) {
        power *= 2;
    }
    return power;
}

// The model declarations: position, skin sets, bump vectors, normal, two
// colours, then n four-float texture coordinates.
int BuildModelDeclaration(int bump, int skin, int coordinates, D3DVERTEXELEMENT9* elements)
{
    int count = 0;
    WORD offset = 0;
    // Appends one element at the running offset and moves the offset on. The size has to be that
    // of the type, or every later element would point at the wrong bytes.
    auto add = [&](BYTE type, BYTE usage, BYTE usageIndex, WORD size) {
        elements[count++] = D3DVERTEXELEMENT9{0, offset, type, D3DDECLMETHOD_DEFAULT, usage, usageIndex};
        offset = static_cast<WORD>(offset + size);
    };
    add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0, 12);
    // All index sets come before all weight sets. With two sets the indices lie at 12 and 16, the
    // weights at 20 and 36, and what follows starts at 52.
    for (int set = 0; set < skin; ++set) {
        add(D3DDECLTYPE_UBYTE4, D3DDECLUSAGE_BLENDINDICES, static_cast<BYTE>(set), 4);
    }
    for (int set = 0; set < skin; ++set) {
        add(D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_BLENDWEIGHT, static_cast<BYTE>(set), 16);
    }
    // Present only in the bump layouts, where the normal and all after it move on by 24 bytes.
    if (bump != 0) {
        add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_TANGENT, 0, 12);
        add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_BINORMAL, 0, 12);
    }
    add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, 0, 12);
    add(D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 0, 4);
    add(D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 1, 4);
    for (int n = 0; n < coordinates; ++n) {
        add(D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_TEXCOORD, static_cast<BYTE>(n), 16);
    }
    // The end mark is counted too. The longest layout, with bump, two skin sets and eight
    // coordinates, has 19 entries and a vertex of 224 bytes.
    elements[count++] = D3DDECL_END();
    return count;
}

// The offsets are written out and must match the vertex data byte for byte. The last element
// starts at 40 and takes 8 bytes, so a vertex is 48 bytes long.
constexpr D3DVERTEXELEMENT9 UserDeclaration0[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0},
    {0, 24, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
    {0, 28, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 1},
    {0, 32, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
    {0, 40, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 1},
    D3DDECL_END(),
};

// Has a second, four-float position at 12 and a tangent and binormal after the normal, which
// brings a vertex to 88 bytes.
constexpr D3DVERTEXELEMENT9 UserDeclaration1[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 1},
    {0, 28, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0},
    {0, 40, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TANGENT, 0},
    {0, 52, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_BINORMAL, 0},
    {0, 64, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
    {0, 68, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 1},
    {0, 72, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
    {0, 80, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 1},
    D3DDECL_END(),
};

// Byte code with room for at least a version token and the end token.
bool UsableCode(void const* code, std::size_t size) { return code != nullptr && size >= 8 && size % 4 == 0; }

// A fixed pixel shader by its archive name; absent names leave the slot empty.
// Returns false when the archive holds the code but the device refuses it.
bool CreateNamedPixelShader(char const* name, IDirect3DPixelShader9** slot)
{
    std::size_t size = 0;
    void const* code = FindFixedShaderCode(name, &size);
    // A name without usable code counts as success and the slot is left as it was.
    // CreateFixedShaders releases the old shaders beforehand, so nothing of an earlier device
    // stays in it.
    if (!UsableCode(code, size)) {
        return true;
    }
    return SUCCEEDED(DeviceCreatePixelShader(static_cast<DWORD const*>(code), slot));
}

// Takes the current shaders off the device before they are released. The cache is cleared along
// with it, so that it does not go on naming shaders the device no longer has bound.
void ReleaseDeviceShaderBindings()
{
    DeviceSetVertexShader(static_cast<IDirect3DVertexShader9*>(nullptr));
    DeviceSetPixelShader(static_cast<IDirect3DPixelShader9*>(nullptr));
    StateCache.vertexShader = nullptr;
    StateCache.pixelShader = nullptr;
}

// Both shaders are required. Unlike the named pixel shaders, missing or unusable code is a failure
// here and sends CreateFixedShaders to the fixed-function road.
bool CreateModelShaders()
{
    // The table pointer is tested before it is indexed, since a pack may have no table at all.
    SHADER_CODE const* vertex =
        ShaderPacks.modelVertexCode != nullptr ? &ShaderPacks.modelVertexCode[MODEL_VERTEX_SHADER_ENTRY] : nullptr;
    if (vertex == nullptr || !UsableCode(vertex->code, vertex->size) ||
        FAILED(DeviceCreateVertexShader(static_cast<DWORD const*>(vertex->code), &D3D9.modelVertexShader))) {
        WriteLog("頂点シェーダーオブジェクトの作成に失敗しました\n");
        return false;
    }
    SHADER_CODE const* pixel =
        ShaderPacks.modelPixelCode != nullptr ? &ShaderPacks.modelPixelCode[MODEL_PIXEL_SHADER_ENTRY] : nullptr;
    if (pixel == nullptr || !UsableCode(pixel->code, pixel->size) ||
        FAILED(DeviceCreatePixelShader(static_cast<DWORD const*>(pixel->code), &D3D9.modelPixelShader))) {
        WriteLog("ピクセルシェーダーオブジェクトの作成に失敗しました\n");
        return false;
    }
    return true;
}

// Builds each archive name by writing digits into a template and stores the shader at a slot
// computed from the same digits. Code that looks a shader up must use the same formula.
bool CreateFixedPixelShaders()
{
    char untextured[] = "ps_nonetex_type0_ach0.pso";
    for (int type = 0; type < 7; ++type) {
        for (int ach = 0; ach < 2; ++ach) {
            // Type 3 with ach 1 gives ps_nonetex_type3_ach1.pso and goes to slot 3 * 2 + 1 = 7,
            // out of 14 slots.
            untextured[15] = static_cast<char>('0' + type);
            untextured[20] = static_cast<char>('0' + ach);
            if (!CreateNamedPixelShader(untextured, &D3D9.untexturedShaders[type * 2 + ach])) {
                WriteLog("基本シェーダーオブジェクトの作成に失敗しました\n");
                return false;
            }
        }
    }
    char textured[] = "ps_blend0_type0_igcolor0_igtalpha0_ach0.pso";
    for (int blend = 0; blend < 4; ++blend) {
        for (int type = 0; type < 7; ++type) {
            for (int igcolor = 0; igcolor < 2; ++igcolor) {
                for (int igtalpha = 0; igtalpha < 2; ++igtalpha) {
                    for (int ach = 0; ach < 2; ++ach) {
                        // The positions are those of the five digits in the template, so any
                        // change to its text moves them.
                        textured[8] = static_cast<char>('0' + blend);
                        textured[14] = static_cast<char>('0' + type);
                        textured[23] = static_cast<char>('0' + igcolor);
                        textured[33] = static_cast<char>('0' + igtalpha);
                        textured[38] = static_cast<char>('0' + ach);
                        // Counts like a number with mixed digits, ach changing fastest, from 0 to
                        // 223. Blend 1, type 2, igcolor 1, igtalpha 0 and ach 1 give 9, then 19,
                        // 38 and at last 77.
                        int const slot = (((blend * 7 + type) * 2 + igcolor) * 2 + igtalpha) * 2 + ach;
                        if (!CreateNamedPixelShader(textured, &D3D9.texturedShaders[slot])) {
                            WriteLog("基本シェーダーオブジェクトの作成に失敗しました\n");
                            return false;
                        }
                    }
                }
            }
        }
    }
    // The mask shader is required: without it masks could not draw.
    std::size_t size = 0;
    void const* code = FindFixedShaderCode("ps_mask_blend.pso", &size);
    // Missing code is an error here, whereas CreateNamedPixelShader lets it pass.
    if (!UsableCode(code, size) ||
        FAILED(DeviceCreatePixelShader(static_cast<DWORD const*>(code), &D3D9.maskBlendShader))) {
        WriteLog("マスク処理用シェーダーオブジェクトの作成に失敗しました\n");
        return false;
    }
    return true;
}

}  // namespace

// ---------------------------------------------------------------- the device and its formats

int SetupDeviceFormats()
{
    // The old device goes first, also when StartDirect3D comes round again after a -2.
    ReleaseDevice();
    int result = CreateDirect3DDevice();
    // Passed on at once, as trying other sizes is of no use here: the caller has to make a new
    // Direct3D object first.
    if (result == -2) {
        return -2;
    }
    // The first fallback keeps the size and asks for 32 bits. The default type of memory images
    // changes with it, so that both stay at the same depth.
    if (result == -1) {
        Screen.colorBits = 32;
        SetMemImgDefaultColorType(1);
        result = CreateDirect3DDevice();
    }
    int const fallbackSizes[2][2] = {{800, 600}, {1024, 768}};
    // Then two common sizes are tried, still at 32 bits. Each try writes its size into Screen,
    // where SetScreenMode later sees that it did not get what it asked for.
    for (auto const& size : fallbackSizes) {
        // Only -1 leads to another try; success or any other code ends the loop.
        if (result != -1) {
            break;
        }
        Screen.width = Screen.visibleWidth = size[0];
        Screen.height = Screen.visibleHeight = size[1];
        SetMatrixScreenSize(size[0], size[1]);
        result = CreateDirect3DDevice();
    }
    if (result != 0) {
        return result;
    }
    // Done once the device exists, because by then the display runs in its final mode.
    MeasureVBlankInterval();

    // Fetched before all that follows, since the screen format and the read timing both come from
    // this surface.
    ReleaseInterface(D3D9.backBuffer);
    if (FAILED(DeviceGetBackBuffer(0u, 0u, D3DBACKBUFFER_TYPE_MONO, &D3D9.backBuffer))) {
        return -1;
    }
    ClearCachedShaderWords();
    WriteLog("成功\n");

    // The flags derived here decide later whether CreateFixedShaders may use programmable shaders.
    DeviceGetDeviceCaps(&D3D9.caps);
    DeriveCaps();
    // A value no setting has: the next material-source writes reach the new device.
    StateCache.diffuseMaterialSource = 255;
    StateCache.specularMaterialSource = 255;
    StateCache.force = 1;

    D3DADAPTER_IDENTIFIER9 identifier{};
    Direct3DGetAdapterIdentifier(D3DADAPTER_DEFAULT, DWORD{0}, &identifier);
    WriteLogFormat("Driver:%s  Description:%s", identifier.Driver, identifier.Description);

    D3DSURFACE_DESC desc{};
    SurfaceGetDesc(D3D9.backBuffer, &desc);
    // The format the back buffer really has, which may differ from the one asked for. Every format
    // test below compares with it.
    D3D9.screenFormat = desc.Format;
    if (desc.Format == D3DFMT_X8R8G8B8 || desc.Format == D3DFMT_R5G6B5 || desc.Format == D3DFMT_X1R5G5B5) {
        WriteLogFormat("画面のフォーマットは %s です", FormatName(desc.Format));
    } else {
        WriteLogFormat("バックバッファが対応していないフォーマット %d です", static_cast<int>(desc.Format));
        WriteLogFormat("画面のフォーマットは %s です", "(null)");
    }

    // D16 is taken without a test. The 24-bit entry falls back to D16, while the 32-bit entry may
    // end as 0, which the log shows as (null).
    D3D9.zBufferFormats[0] = D3DFMT_D16;
    D3D9.zBufferFormats[1] = FirstDepthMatch({D3DFMT_D24X8, D3DFMT_D32}, D3DFMT_D16);
    D3D9.zBufferFormats[2] = FirstDepthMatch({D3DFMT_D32, D3DFMT_D24X8, D3DFMT_D16}, 0);
    WriteLogFormat("16bit Zバッファフォーマットは %s です", FormatName(D3D9.zBufferFormats[0]));
    WriteLogFormat("24bit Zバッファフォーマットは %s です", FormatName(D3D9.zBufferFormats[1]));
    WriteLogFormat("32bit Zバッファフォーマットは %s です", FormatName(D3D9.zBufferFormats[2]));

    if (!ChooseTextureFormats()) {
        return -1;
    }
    // The mask formats follow the screen's depth: rows 12 and 5 for X8R8G8B8, rows 11 and 4
    // otherwise. The texture table has to be complete by now.
    bool const screen32 = D3D9.screenFormat == D3DFMT_X8R8G8B8;
    D3D9.maskFormats[0] = D3D9.textureFormats[screen32 ? 12 : 11];
    D3D9.maskFormats[1] = D3D9.textureFormats[screen32 ? 5 : 4];

    D3DCAPS9 const& caps = D3D9.caps;
    WriteLogFormat("一度に描画できるプリミティブの最大数:%d", static_cast<int>(caps.MaxPrimitiveCount));
    WriteLogFormat("対応している最大頂点インデックス:%d", static_cast<int>(caps.MaxVertexIndex));
    WriteLogFormat("同時にレンダリングできるバッファの数:%d", D3D9.simultaneousRenderTargets);
    WriteLogFormat("最大テクスチャサイズ　幅:%d 高さ:%d", D3D9.maxTextureWidth, D3D9.maxTextureHeight);
    WriteLogFormat("テクスチャステージテンポラリレジスタ：%s", D3D9.tempRegister != 0 ? "使用可" : "使用不可");
    WriteLogFormat("減算合成のハードウェア対応：%s", D3D9.nativeSubtract != 0 ? "ネイティブ" : "エミュレート");
    if (D3D9.shaderModel2 != 0) {
        WriteLogFormat("ハードウェア頂点シェーダーバージョンコード：%x", static_cast<unsigned>(caps.VertexShaderVersion & 0xFFFF));
        WriteLog("エミュレーション頂点シェーダーバージョンコード：エミュレーション無し\n");
    } else {
        WriteLogFormat("ハードウェア頂点シェーダーバージョンコード：%x",
                       static_cast<unsigned>(D3D9.vertexShaderVersion & 0xFFFF));
        WriteLogFormat("エミュレーション頂点シェーダーバージョンコード：%x",
                       static_cast<unsigned>(caps.VertexShaderVersion & 0xFFFF));
    }
    WriteLogFormat("ピクセルシェーダーバージョンコード：%x", static_cast<unsigned>(caps.PixelShaderVersion & 0xFFFF));

    // Comes last because it needs the back buffer, its format and the multisample settings. Its
    // result is a choice of speed and cannot fail the set-up.
    ChooseBackBufferRead();
    return 0;
}

// Answers 300, 200 or 0. It can be asked before the device exists, since it reads the adapter's
// capabilities through the Direct3D object.
int GetUsableShaderModel()
{
    // A device that runs on the fixed-function road gives 0, whatever the hardware could do.
    if (IsDeviceCreated() != 0 && D3D9.programmableShaders == 0) {
        return 0;
    }
    if (IsDirect3DObjectCreated() == 0) {
        return 0;
    }
    D3DCAPS9 caps{};
    if (FAILED(Direct3DGetDeviceCaps(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, &caps))) {
        return 0;
    }
    DWORD const vertex = caps.VertexShaderVersion & 0xFFFF;
    DWORD const pixel = caps.PixelShaderVersion & 0xFFFF;
    if (vertex < 0x200 && pixel < 0x200) {
        return 0;
    }
    // Both kinds must reach 3.0: vertex shaders 3.0 with pixel shaders 2.0 give 200.
    if (vertex >= 0x300 && pixel >= 0x300) {
        return 300;
    }
    return 200;
}

// ---------------------------------------------------------------- Z buffer and sub back buffer

int CreateZBuffer()
{
    if (IsDeviceCreated() == 0) {
        return -1;
    }
    // The old surface goes before the new one is tried, so after a failure there is no Z buffer at
    // all.
    ReleaseInterface(D3D9.zBuffer);
    WriteLog("Ｚバッファを作成します.... ");
    // A depth surface may be larger than the target but not smaller, so both sides are rounded up:
    // 640 x 480 gets 1024 x 512.
    D3D9.zBufferWidth = PowerOfTwoAtLeast(Screen.width);
    D3D9.zBufferHeight = PowerOfTwoAtLeast(Screen.height);
    if (FAILED(DeviceCreateDepthStencilSurface(static_cast<UINT>(D3D9.zBufferWidth),
                                               static_cast<UINT>(D3D9.zBufferHeight), D3D9.zBufferFormats[0],
                                               static_cast<D3DMULTISAMPLE_TYPE>(D3D9.multiSampleType),
                                               static_cast<DWORD>(D3D9.multiSampleQuality), TRUE_, &D3D9.zBuffer,
                                               static_cast<HANDLE*>(nullptr)))) {
        D3D9.zBuffer = nullptr;
        WriteLog("Ｚバッファの作成に失敗しました\n");
        return -1;
    }
    // Bound at once and cleared to 1.0, the farthest depth, so the first scene does not test
    // against leftover values.
    DeviceSetDepthStencilSurface(D3D9.zBuffer);
    DeviceClear(0u, static_cast<D3DRECT const*>(nullptr), D3DCLEAR_ZBUFFER, D3DCOLOR{0}, 1.0f, DWORD{0});
    WriteLog("成功\n");
    return 0;
}

// Makes a target with the size, format and multisampling of the screen. PresentBackBuffer copies
// it whole onto the back buffer before presenting.
int CreateSubBackBuffer()
{
    if (IsDeviceCreated() == 0) {
        return -1;
    }
    ReleaseInterface(D3D9.subBackBuffer);
    if (FAILED(DeviceCreateRenderTarget(static_cast<UINT>(Screen.width), static_cast<UINT>(Screen.height),
                                        D3D9.screenFormat, static_cast<D3DMULTISAMPLE_TYPE>(D3D9.multiSampleType),
                                        static_cast<DWORD>(D3D9.multiSampleQuality), FALSE_, &D3D9.subBackBuffer,
                                        static_cast<HANDLE*>(nullptr)))) {
        D3D9.subBackBuffer = nullptr;
        WriteLog("サブバックバッファの作成に失敗しました\n");
        return -1;
    }
    return 0;
}

// ---------------------------------------------------------------- fixed shaders and declarations

int CreateFixedShaders()
{
    // Empties every slot first, because names missing from the archive leave their slot untouched.
    ReleaseFixedShaders();
    D3D9.programmableShaders = 0;
    // Both kinds of shader have to reach 2.0; with only one of them the fixed-function road is
    // used.
    if (D3D9.deviceVertexShader20 != 0 && D3D9.devicePixelShader20 != 0) {
        D3D9.programmableShaders = 1;
        // The packs are expanded once and stay so, and a later device start finds them ready.
        if (ShaderPacks.expanded == 0 && ExpandShaderPacks() == 0) {
            WriteLog("シェーダーコードを展開するメモリ領域の確保に失敗しました\n");
            D3D9.programmableShaders = 0;
        }
    }
    // The first shader that fails switches the whole programmable path off. The function still
    // returns 0, so callers have to read programmableShaders.
    if (D3D9.programmableShaders != 0 && (!CreateModelShaders() || !CreateFixedPixelShaders())) {
        D3D9.programmableShaders = 0;
    }
    if (D3D9.programmableShaders != 0) {
        WriteLog("プログラマブルシェーダーを使用します\n");
    } else {
        // What was made before a failure is of no use on the fixed-function road.
        ReleaseFixedShaders();
        WriteLog("プログラマブルシェーダーを使用しません\n");
    }
    float const vertexZero[4] = {0.0f, 1.0f, 0.0f, 0.0f};
    float const pixelZero[4] = {0.0f, 0.5f, 1.0f, 2.0f};
    // Written on both roads into the set that InitializeGraphics prepared, which is why that set
    // must exist before Direct3D starts.
    SetShaderConstants(&ShaderConstants, SHADER_CONSTANT_VS_FLOAT, 0, 0, vertexZero, 1, 1);
    SetShaderConstants(&ShaderConstants, SHADER_CONSTANT_PS_FLOAT, 0, 0, pixelZero, 1, 1);
    return 0;
}

// Does nothing without a device, so it has to be called before ReleaseDevice if the slots are to
// be emptied.
int ReleaseFixedShaders()
{
    if (IsDeviceCreated() == 0) {
        return 0;
    }
    // Unbound first, since the device keeps a reference to the shaders it has bound.
    ReleaseDeviceShaderBindings();
    for (IDirect3DPixelShader9*& shader : D3D9.untexturedShaders) {
        ReleaseInterface(shader);
    }
    for (IDirect3DPixelShader9*& shader : D3D9.texturedShaders) {
        ReleaseInterface(shader);
    }
    ReleaseInterface(D3D9.maskBlendShader);
    ReleaseInterface(D3D9.modelVertexShader);
    ReleaseInterface(D3D9.modelPixelShader);
    return 0;
}

// Makes every model layout at once, 54 from two bump states, three skin counts and nine coordinate
// counts, and then the two user layouts.
int CreateVertexDeclarations()
{
    ReleaseVertexDeclarations();
    if (IsDeviceCreated() == 0) {
        return 0;
    }
    // Has room to spare, as the longest model layout takes 19 entries.
    D3DVERTEXELEMENT9 elements[32];
    for (int bump = 0; bump < 2; ++bump) {
        for (int skin = 0; skin < 3; ++skin) {
            for (int n = 0; n < 9; ++n) {
                BuildModelDeclaration(bump, skin, n, elements);
                // The coordinate count changes fastest: bump 1, skin 0 and 2 coordinates give (3 +
                // 0) * 9 + 2 = 29, and the last slot is 53.
                IDirect3DVertexDeclaration9*& slot = D3D9.modelDeclarations[(bump * 3 + skin) * 9 + n];
                // One refused layout leaves its slot null and the others are still made, so users
                // have to test the slot.
                if (FAILED(DeviceCreateVertexDeclaration(elements, &slot))) {
                    slot = nullptr;
                }
            }
        }
    }
    D3DVERTEXELEMENT9 const* const user[2] = {UserDeclaration0, UserDeclaration1};
    for (int i = 0; i < 2; ++i) {
        if (FAILED(DeviceCreateVertexDeclaration(user[i], &D3D9.userDeclarations[i]))) {
            D3D9.userDeclarations[i] = nullptr;
        }
    }
    return 0;
}

// Like the shaders, the declarations are taken off the device and out of the cache before they are
// released, and without a device nothing happens.
int ReleaseVertexDeclarations()
{
    if (IsDeviceCreated() == 0) {
        return 0;
    }
    ReleaseDeviceShaderBindings();
    DeviceSetVertexDeclaration(static_cast<IDirect3DVertexDeclaration9*>(nullptr));
    StateCache.declaration = nullptr;
    for (IDirect3DVertexDeclaration9*& declaration : D3D9.modelDeclarations) {
        ReleaseInterface(declaration);
    }
    for (IDirect3DVertexDeclaration9*& declaration : D3D9.userDeclarations) {
        ReleaseInterface(declaration);
    }
    return 0;
}

// ---------------------------------------------------------------- maximum brightness

int ComputeMaxBrightnessRGB(int red, int green, int blue, std::uint8_t* outRed, std::uint8_t* outGreen,
                            std::uint8_t* outBlue)
{
    // Values from outside 0 to 255 are brought into range first, so the divisions below stay
    // within a byte.
    auto clamp = [](int value) { return value < 0 ? 0 : value > 255 ? 255 : value; };
    int const channels[3] = {clamp(red), clamp(green), clamp(blue)};
    int most = channels[0];
    int least = channels[0];
    for (int value : channels) {
        most = value > most ? value : most;
        least = value < least ? value : least;
    }
    std::uint8_t* const out[3] = {outRed, outGreen, outBlue};
    // Greys have no hue and become white. Black ends here too, which keeps both divisions below
    // from dividing by zero.
    if (most == least) {
        *outRed = *outGreen = *outBlue = 255;
        return 0;
    }
    // The saturation is kept while the brightest channel rises to 255. For (200, 100, 50) it is
    // 150 * 255 / 200 = 191.
    int const saturation = (most - least) * 255 / most;
    for (int i = 0; i < 3; ++i) {
        // The channel's place between the least and the most, from 0 to 255. In the same example t
        // is 255, 85 and 0, and the result (255, 128, 64) keeps the 4 : 2 : 1 ratio of the input.
        int const t = (channels[i] - least) * 255 / (most - least);
        *out[i] = static_cast<std::uint8_t>(255 - saturation * (255 - t) / 255);
    }
    return 0;
}

// Fills a cube in which x stands for red, y for green and z for blue. Each step is worth 2, so an
// edge of 128 covers the values 0 to 254.
int FillMaxBrightnessBox(D3DLOCKED_BOX const& box, unsigned edge)
{
    for (unsigned z = 0; z < edge; ++z) {
        for (unsigned y = 0; y < edge; ++y) {
            // The address is worked out in bytes from both pitches, since the driver may pad rows
            // and slices.
            auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(box.pBits) +
                                                         static_cast<std::ptrdiff_t>(z) * box.SlicePitch +
                                                         static_cast<std::ptrdiff_t>(y) * box.RowPitch);
            for (unsigned x = 0; x < edge; ++x) {
                std::uint8_t r = 255;
                std::uint8_t g = 255;
                std::uint8_t b = 255;
                // The darkest corner stands for black, which has no hue.
                if (x >= 8 || y >= 8 || z >= 8) {
                    ComputeMaxBrightnessRGB(static_cast<int>(2 * x), static_cast<int>(2 * y), static_cast<int>(2 * z),
                                            &r, &g, &b);
                }
                // Packed as X8R8G8B8 with the top byte full. The cell at (100, 50, 25) stands for
                // (200, 100, 50) and holds 0xFFFF8040.
                row[x] = 0xFF000000u | static_cast<std::uint32_t>(r) << 16 | static_cast<std::uint32_t>(g) << 8 | b;
            }
        }
    }
    return 0;
}

// Makes the lookup texture by filling a copy in system memory and sending it to the device.
// Afterwards there is either a complete texture or none.
int CreateMaxBrightnessVolumeTexture()
{
    if (IsDeviceCreated() == 0) {
        return -1;
    }
    // At 4 bytes a cell, each of the two cubes takes 8 MiB; the source cube is held only during
    // this call.
    constexpr UINT Edge = 128;
    IDirect3DVolumeTexture9* source = nullptr;
    ReleaseInterface(D3D9.maxBrightnessTexture);
    char const* failure = nullptr;
    // A texture in the default pool cannot be locked here, so its contents have to come through
    // the system memory copy below.
    if (FAILED(DeviceCreateVolumeTexture(Edge, Edge, Edge, 1u, DWORD{0}, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT,
                                         &D3D9.maxBrightnessTexture, static_cast<HANDLE*>(nullptr)))) {
        D3D9.maxBrightnessTexture = nullptr;
        failure = "RGBカラーを輝度を最大にしたRGB値に変換するためのボリュームテクスチャの作成に失敗しました\n";
    } else if (FAILED(DeviceCreateVolumeTexture(Edge, Edge, Edge, 1u, DWORD{0}, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM,
                                                &source, static_cast<HANDLE*>(nullptr)))) {
        source = nullptr;
        failure = "RGBカラーを輝度を最大にしたRGB値に変換するための転送元用ボリュームテクスチャの作成に失敗しました\n";
    } else {
        D3DLOCKED_BOX box{};
        // The box is given as left, top, right, bottom, front and back, so this is the whole cube.
        D3DBOX const whole{0, 0, Edge, Edge, 0, Edge};
        if (FAILED(VolumeTextureLockBox(source, 0u, &box, &whole, DWORD{0}))) {
            failure = "RGBカラーを輝度を最大にしたRGB値に変換するための転送元用ボリュームテクスチャのロックに失敗しました\n";
        } else {
            FillMaxBrightnessBox(box, Edge);
            // The source has to be unlocked before the device may copy from it.
            VolumeTextureUnlockBox(source, 0u);
            if (FAILED(DeviceUpdateTexture(source, D3D9.maxBrightnessTexture))) {
                failure = "RGBカラーを輝度を最大にしたRGB値に変換するためのボリュームテクスチャの作成に失敗しました\n";
            }
        }
    }
    // The source copy goes on every path, whether it was made or not.
    ReleaseInterface(source);
    if (failure != nullptr) {
        WriteLog(failure);
        // A texture that was created but never filled is dropped, so that no shader reads
        // undefined colours from it.
        ReleaseInterface(D3D9.maxBrightnessTexture);
        return -1;
    }
    return 0;
}

}  // namespace ovkit
