// Direct3D 9 and DirectDraw 7's vertical-blank wait, over OpenGL 4.5 core.
//
// "d3d9.dll" offers Direct3DCreate9 and Direct3DCreate9Ex through the module
// registry (Modules/Modules.h); DirectDraw 7 is a COM class (CLSID_DirectDraw7).
// Objects, methods, results and failure codes follow the desktop interface, so
// that graphics code reads the same on Linux.
//
// Backing:
// - Render targets, the back buffer, depth surfaces and textures in the default
//   and managed pools are OpenGL objects; system-memory and scratch resources
//   are plain memory. A device draws with its own context: on the window's
//   OpenGL context when the window has one, else on EGL without a display.
//   Presenting a device without a window context copies the frame into the
//   window through SDL's window surface.
// - Surface row y is row y of the OpenGL storage; the picture is turned over
//   once, when presenting. Locks give the real pitch of the memory handed out,
//   which need not be width x bytes per pixel.
// - Draws go through a fixed-function pipeline generated as GLSL per state
//   (D3D9Pipeline.h); pre-transformed vertices follow Direct3D 9's pixel
//   rules. vs_2_0 and ps_2_0 byte code is checked in full and translated to
//   GLSL (D3D9ShaderCode.h, D3D9ShaderGlsl.h).
//
// Test side (Direct3D9TestHooks.h): capability profiles, failure injection for
// every creation step, lost devices, a recording device that keeps every
// resource in memory and draws nothing with OpenGL, and a manual vertical blank.
#pragma once

#include <string>

#include "Modules/Modules.h"
#include "PlatformTypes.h"

namespace platform {

// ---------------------------------------------------------------- results
inline constexpr HRESULT D3D_OK = 0;
// The failure codes have the top bit set, so they lie above the range of a signed 32-bit HRESULT;
// the cast spells out the turn to a negative number, which is what FAILED tests. The upper half
// 0x8876 is shared and the lower half is the code itself, here 0x818 or 2072.
inline constexpr HRESULT D3DERR_WRONGTEXTUREFORMAT = static_cast<HRESULT>(0x88760818u);
inline constexpr HRESULT D3DERR_UNSUPPORTEDCOLOROPERATION = static_cast<HRESULT>(0x88760819u);
inline constexpr HRESULT D3DERR_DRIVERINTERNALERROR = static_cast<HRESULT>(0x88760827u);
inline constexpr HRESULT D3DERR_NOTFOUND = static_cast<HRESULT>(0x88760866u);
inline constexpr HRESULT D3DERR_MOREDATA = static_cast<HRESULT>(0x88760867u);
// This and the next code differ by one and ask for different reactions, so callers compare the
// exact value and do not stop at a test for failure.
inline constexpr HRESULT D3DERR_DEVICELOST = static_cast<HRESULT>(0x88760868u);
inline constexpr HRESULT D3DERR_DEVICENOTRESET = static_cast<HRESULT>(0x88760869u);
inline constexpr HRESULT D3DERR_NOTAVAILABLE = static_cast<HRESULT>(0x8876086Au);
inline constexpr HRESULT D3DERR_INVALIDCALL = static_cast<HRESULT>(0x8876086Cu);
inline constexpr HRESULT D3DERR_OUTOFVIDEOMEMORY = static_cast<HRESULT>(0x8876017Cu);
inline constexpr HRESULT D3DERR_WASSTILLDRAWING = static_cast<HRESULT>(0x8876021Cu);
inline constexpr HRESULT D3DERR_DEVICEREMOVED = static_cast<HRESULT>(0x88760870u);
inline constexpr HRESULT D3DERR_DEVICEHUNG = static_cast<HRESULT>(0x88760874u);
// The top bit is clear, so this is a positive number and SUCCEEDED accepts it. A caller that wants
// to know whether the picture could be seen has to compare with this value before it tests for
// failure.
inline constexpr HRESULT S_PRESENT_OCCLUDED = 0x08760878;

// The number callers hand to Direct3DCreate9 and Direct3DCreate9Ex as sdkVersion.
inline constexpr UINT D3D_SDK_VERSION = 32;
inline constexpr UINT D3DADAPTER_DEFAULT = 0;

// ---------------------------------------------------------------- basic types
using D3DCOLOR = DWORD;
// Alpha ends up in the top byte and blue in the lowest: (0xFF, 0x12, 0x34, 0x56) gives 0xFF123456.
// Each channel is cut to eight bits, so 256 becomes 0 and does not saturate or spill into its
// neighbour.
inline constexpr D3DCOLOR D3DCOLOR_ARGB(unsigned a, unsigned r, unsigned g, unsigned b)
{
    return ((a & 0xFF) << 24) | ((r & 0xFF) << 16) | ((g & 0xFF) << 8) | (b & 0xFF);
}
// Fills the top byte with 0xFF, so the colour is opaque also where a format or blend reads alpha.
inline constexpr D3DCOLOR D3DCOLOR_XRGB(unsigned r, unsigned g, unsigned b) { return D3DCOLOR_ARGB(0xFF, r, g, b); }

// The first character lands in the lowest byte, so on a little-endian machine the code reads in
// order in memory: 'D', 'X', 'T', '1' gives 0x31545844.
inline constexpr DWORD MAKEFOURCC(char a, char b, char c, char d)
{
    // The step through BYTE matters where char is signed: a character of 0x80 or more would
    // otherwise be sign-extended, and its ones would overwrite the bytes of the other three.
    return static_cast<DWORD>(static_cast<BYTE>(a)) | (static_cast<DWORD>(static_cast<BYTE>(b)) << 8) |
           (static_cast<DWORD>(static_cast<BYTE>(c)) << 16) | (static_cast<DWORD>(static_cast<BYTE>(d)) << 24);
}

using D3DFORMAT = DWORD;
// Zero, so a format field in a zero-filled record reads as unknown.
inline constexpr D3DFORMAT D3DFMT_UNKNOWN = 0;
inline constexpr D3DFORMAT D3DFMT_R8G8B8 = 20;
// Format names list the channels from the highest bits down. Blue is therefore the lowest byte
// here, and the bytes in little-endian memory run B, G, R, A, which matches the packing of
// D3DCOLOR.
inline constexpr D3DFORMAT D3DFMT_A8R8G8B8 = 21;
// Same bit positions as A8R8G8B8, but the top byte carries no alpha, so code that copies pixels
// between the two must decide what alpha to give.
inline constexpr D3DFORMAT D3DFMT_X8R8G8B8 = 22;
// Red takes the top 5 bits, green 6 and blue the low 5, so full green is 0x07E0.
inline constexpr D3DFORMAT D3DFMT_R5G6B5 = 23;
inline constexpr D3DFORMAT D3DFMT_X1R5G5B5 = 24;
inline constexpr D3DFORMAT D3DFMT_A1R5G5B5 = 25;
inline constexpr D3DFORMAT D3DFMT_A4R4G4B4 = 26;
inline constexpr D3DFORMAT D3DFMT_R3G3B2 = 27;
inline constexpr D3DFORMAT D3DFMT_A8 = 28;
inline constexpr D3DFORMAT D3DFMT_A8R3G3B2 = 29;
inline constexpr D3DFORMAT D3DFMT_X4R4G4B4 = 30;
// Red is in the low ten bits here, while in D3DFMT_A2R10G10B10 it is blue; mixing up the two swaps
// red and blue and leaves green and alpha in place.
inline constexpr D3DFORMAT D3DFMT_A2B10G10R10 = 31;
inline constexpr D3DFORMAT D3DFMT_A8B8G8R8 = 32;
inline constexpr D3DFORMAT D3DFMT_X8B8G8R8 = 33;
inline constexpr D3DFORMAT D3DFMT_G16R16 = 34;
inline constexpr D3DFORMAT D3DFMT_A2R10G10B10 = 35;
// Eight bytes per pixel, with red first in little-endian memory.
inline constexpr D3DFORMAT D3DFMT_A16B16G16R16 = 36;
inline constexpr D3DFORMAT D3DFMT_L8 = 50;
inline constexpr D3DFORMAT D3DFMT_A8L8 = 51;
// Two signed channels, with U in the low byte, so 0 is the middle of the range and not its lower
// end.
inline constexpr D3DFORMAT D3DFMT_V8U8 = 60;
inline constexpr D3DFORMAT D3DFMT_D16_LOCKABLE = 70;
inline constexpr D3DFORMAT D3DFMT_D32 = 71;
// Depth takes the upper 24 bits and stencil the low eight; D3DFMT_D24X8 has the same depth bits
// without a usable stencil.
inline constexpr D3DFORMAT D3DFMT_D24S8 = 75;
inline constexpr D3DFORMAT D3DFMT_D24X8 = 77;
inline constexpr D3DFORMAT D3DFMT_D16 = 80;
inline constexpr D3DFORMAT D3DFMT_L16 = 81;
// The format decides the index size: 600 bytes hold 300 indices of this kind but only 150 of
// D3DFMT_INDEX32.
inline constexpr D3DFORMAT D3DFMT_INDEX16 = 101;
inline constexpr D3DFORMAT D3DFMT_INDEX32 = 102;
inline constexpr D3DFORMAT D3DFMT_R16F = 111;
inline constexpr D3DFORMAT D3DFMT_G16R16F = 112;
inline constexpr D3DFORMAT D3DFMT_A16B16G16R16F = 113;
inline constexpr D3DFORMAT D3DFMT_R32F = 114;
inline constexpr D3DFORMAT D3DFMT_G32R32F = 115;
inline constexpr D3DFORMAT D3DFMT_A32B32G32R32F = 116;
// Stands in the Format field of a vertex buffer's description, where no pixel format applies. Its
// number is lower than those of the index formats listed before it.
inline constexpr D3DFORMAT D3DFMT_VERTEXDATA = 100;
// Block-compressed: a 4 by 4 block takes 8 bytes in DXT1 and 16 in DXT2 to DXT5. A 256-pixel row
// of blocks is 64 blocks, so at least 512 bytes in DXT1 and 1024 in the others. The pitch counts
// rows of blocks, not rows of pixels.
inline constexpr D3DFORMAT D3DFMT_DXT1 = MAKEFOURCC('D', 'X', 'T', '1');
// DXT2 and DXT4 store their blocks as DXT3 and DXT5 do, but their colours are already multiplied
// by alpha, which changes the blend factors a draw needs.
inline constexpr D3DFORMAT D3DFMT_DXT2 = MAKEFOURCC('D', 'X', 'T', '2');
inline constexpr D3DFORMAT D3DFMT_DXT3 = MAKEFOURCC('D', 'X', 'T', '3');
inline constexpr D3DFORMAT D3DFMT_DXT4 = MAKEFOURCC('D', 'X', 'T', '4');
inline constexpr D3DFORMAT D3DFMT_DXT5 = MAKEFOURCC('D', 'X', 'T', '5');
// Video frames, for off-screen plain surfaces only: YV12 is the Y rows, then the
// V rows and the U rows of half the width and height at half the pitch; YUY2 and
// UYVY are Y0 U Y1 V and U Y0 V Y1 per pixel pair. StretchRect from them
// converts with the video-range BT.601 factors.
inline constexpr D3DFORMAT D3DFMT_YV12 = MAKEFOURCC('Y', 'V', '1', '2');
// Both packed formats take four bytes per pair of pixels, and the two pixels share one U and one
// V, so a rectangle that starts on an odd column starts inside a pair.
inline constexpr D3DFORMAT D3DFMT_YUY2 = MAKEFOURCC('Y', 'U', 'Y', '2');
inline constexpr D3DFORMAT D3DFMT_UYVY = MAKEFOURCC('U', 'Y', 'V', 'Y');

using D3DPOOL = DWORD;
// Zero, so a pool field left at zero asks for the default pool. It is also the pool that
// UpdateSurface and UpdateTexture write to.
inline constexpr D3DPOOL D3DPOOL_DEFAULT = 0;
inline constexpr D3DPOOL D3DPOOL_MANAGED = 1;
// The source side of UpdateSurface and UpdateTexture and the destination side of
// GetRenderTargetData.
inline constexpr D3DPOOL D3DPOOL_SYSTEMMEM = 2;
inline constexpr D3DPOOL D3DPOOL_SCRATCH = 3;

// The usage values are single bits, meant to be combined with OR and tested with AND.
inline constexpr DWORD D3DUSAGE_RENDERTARGET = 0x1;
inline constexpr DWORD D3DUSAGE_DEPTHSTENCIL = 0x2;
inline constexpr DWORD D3DUSAGE_WRITEONLY = 0x8;
inline constexpr DWORD D3DUSAGE_SOFTWAREPROCESSING = 0x10;
inline constexpr DWORD D3DUSAGE_DONOTCLIP = 0x20;
inline constexpr DWORD D3DUSAGE_POINTS = 0x40;
inline constexpr DWORD D3DUSAGE_DYNAMIC = 0x200;
inline constexpr DWORD D3DUSAGE_AUTOGENMIPMAP = 0x400;

using D3DRESOURCETYPE = DWORD;
inline constexpr D3DRESOURCETYPE D3DRTYPE_SURFACE = 1;
inline constexpr D3DRESOURCETYPE D3DRTYPE_VOLUME = 2;
inline constexpr D3DRESOURCETYPE D3DRTYPE_TEXTURE = 3;
inline constexpr D3DRESOURCETYPE D3DRTYPE_VOLUMETEXTURE = 4;
inline constexpr D3DRESOURCETYPE D3DRTYPE_CUBETEXTURE = 5;
inline constexpr D3DRESOURCETYPE D3DRTYPE_VERTEXBUFFER = 6;
inline constexpr D3DRESOURCETYPE D3DRTYPE_INDEXBUFFER = 7;

inline constexpr DWORD D3DLOCK_READONLY = 0x10;
// The caller gives up the old contents, so what a later draw needs must be written again in full,
// not just the changed part.
inline constexpr DWORD D3DLOCK_DISCARD = 0x2000;
// A promise by the caller not to touch data that earlier draws may still read. The usual pattern
// appends with this flag and starts over with D3DLOCK_DISCARD when the buffer is full.
inline constexpr DWORD D3DLOCK_NOOVERWRITE = 0x1000;
inline constexpr DWORD D3DLOCK_NOSYSLOCK = 0x800;
// Asks for D3DERR_WASSTILLDRAWING instead of a wait, so the caller has to be ready to try again.
inline constexpr DWORD D3DLOCK_DONOTWAIT = 0x4000;
inline constexpr DWORD D3DLOCK_NO_DIRTY_UPDATE = 0x8000;

// One bit per buffer: 0x3 clears colour and depth and leaves stencil as it was.
inline constexpr DWORD D3DCLEAR_TARGET = 0x1;
inline constexpr DWORD D3DCLEAR_ZBUFFER = 0x2;
inline constexpr DWORD D3DCLEAR_STENCIL = 0x4;

using D3DDEVTYPE = DWORD;
inline constexpr D3DDEVTYPE D3DDEVTYPE_HAL = 1;
inline constexpr D3DDEVTYPE D3DDEVTYPE_REF = 2;
inline constexpr D3DDEVTYPE D3DDEVTYPE_SW = 3;
inline constexpr D3DDEVTYPE D3DDEVTYPE_NULLREF = 4;

inline constexpr DWORD D3DCREATE_FPU_PRESERVE = 0x2;
inline constexpr DWORD D3DCREATE_MULTITHREADED = 0x4;
inline constexpr DWORD D3DCREATE_PUREDEVICE = 0x10;
// This bit and the next two are alternatives: a creation call names one of the three, while the
// flags above them are added freely.
inline constexpr DWORD D3DCREATE_SOFTWARE_VERTEXPROCESSING = 0x20;
inline constexpr DWORD D3DCREATE_HARDWARE_VERTEXPROCESSING = 0x40;
inline constexpr DWORD D3DCREATE_MIXED_VERTEXPROCESSING = 0x80;

using D3DSWAPEFFECT = DWORD;
inline constexpr D3DSWAPEFFECT D3DSWAPEFFECT_DISCARD = 1;
inline constexpr D3DSWAPEFFECT D3DSWAPEFFECT_FLIP = 2;
// The swap effect that source and destination rectangles in Present depend on.
inline constexpr D3DSWAPEFFECT D3DSWAPEFFECT_COPY = 3;

inline constexpr DWORD D3DPRESENTFLAG_LOCKABLE_BACKBUFFER = 0x1;
inline constexpr DWORD D3DPRESENTFLAG_DISCARD_DEPTHSTENCIL = 0x2;
// Zero, so zero-filled present parameters ask for the default pacing.
inline constexpr UINT D3DPRESENT_INTERVAL_DEFAULT = 0x0;
inline constexpr UINT D3DPRESENT_INTERVAL_ONE = 0x1;
// The top bit and not a count of 0, which is already the default interval. Code that takes the
// interval as a number of blanks must handle this value first.
inline constexpr UINT D3DPRESENT_INTERVAL_IMMEDIATE = 0x80000000u;
inline constexpr DWORD D3DPRESENT_DONOTWAIT = 0x1;

using D3DMULTISAMPLE_TYPE = DWORD;
// From 2 up the value is the sample count itself; 0 and 1 are not counts.
inline constexpr D3DMULTISAMPLE_TYPE D3DMULTISAMPLE_NONE = 0;
inline constexpr D3DMULTISAMPLE_TYPE D3DMULTISAMPLE_NONMASKABLE = 1;
inline constexpr D3DMULTISAMPLE_TYPE D3DMULTISAMPLE_2_SAMPLES = 2;

using D3DBACKBUFFER_TYPE = DWORD;
inline constexpr D3DBACKBUFFER_TYPE D3DBACKBUFFER_TYPE_MONO = 0;

using D3DTEXTUREFILTERTYPE = DWORD;
// Zero is a real choice here: as a mip filter it means that only one level is sampled.
inline constexpr D3DTEXTUREFILTERTYPE D3DTEXF_NONE = 0;
inline constexpr D3DTEXTUREFILTERTYPE D3DTEXF_POINT = 1;
inline constexpr D3DTEXTUREFILTERTYPE D3DTEXF_LINEAR = 2;
inline constexpr D3DTEXTUREFILTERTYPE D3DTEXF_ANISOTROPIC = 3;

using D3DSCANLINEORDERING = DWORD;
inline constexpr D3DSCANLINEORDERING D3DSCANLINEORDERING_PROGRESSIVE = 1;

using D3DCUBEMAP_FACES = DWORD;
// The faces are numbered 0 to 5 and just the two ends are named; a loop from this one up to and
// including D3DCUBEMAP_FACE_NEGATIVE_Z visits the six faces.
inline constexpr D3DCUBEMAP_FACES D3DCUBEMAP_FACE_POSITIVE_X = 0;
inline constexpr D3DCUBEMAP_FACES D3DCUBEMAP_FACE_NEGATIVE_Z = 5;

// ---------------------------------------------------------------- render, stage and sampler states
using D3DRENDERSTATETYPE = DWORD;
// State numbers are fixed by the interface and have gaps, so a table indexed by them has entries
// that no name here refers to.
inline constexpr D3DRENDERSTATETYPE D3DRS_ZENABLE = 7;
inline constexpr D3DRENDERSTATETYPE D3DRS_FILLMODE = 8;
inline constexpr D3DRENDERSTATETYPE D3DRS_SHADEMODE = 9;
inline constexpr D3DRENDERSTATETYPE D3DRS_ZWRITEENABLE = 14;
inline constexpr D3DRENDERSTATETYPE D3DRS_ALPHATESTENABLE = 15;
inline constexpr D3DRENDERSTATETYPE D3DRS_LASTPIXEL = 16;
inline constexpr D3DRENDERSTATETYPE D3DRS_SRCBLEND = 19;
inline constexpr D3DRENDERSTATETYPE D3DRS_DESTBLEND = 20;
inline constexpr D3DRENDERSTATETYPE D3DRS_CULLMODE = 22;
inline constexpr D3DRENDERSTATETYPE D3DRS_ZFUNC = 23;
// Compared with alpha on a scale of 0 to 255, so 128 is about one half.
inline constexpr D3DRENDERSTATETYPE D3DRS_ALPHAREF = 24;
inline constexpr D3DRENDERSTATETYPE D3DRS_ALPHAFUNC = 25;
inline constexpr D3DRENDERSTATETYPE D3DRS_DITHERENABLE = 26;
inline constexpr D3DRENDERSTATETYPE D3DRS_ALPHABLENDENABLE = 27;
inline constexpr D3DRENDERSTATETYPE D3DRS_FOGENABLE = 28;
inline constexpr D3DRENDERSTATETYPE D3DRS_SPECULARENABLE = 29;
// Holds a packed D3DCOLOR, as D3DRS_AMBIENT and D3DRS_TEXTUREFACTOR do.
inline constexpr D3DRENDERSTATETYPE D3DRS_FOGCOLOR = 34;
inline constexpr D3DRENDERSTATETYPE D3DRS_FOGTABLEMODE = 35;
// A float kept as its bits in the DWORD, like the fog end, fog density and depth bias. A start of
// 1.0 is passed as 0x3F800000; converting the number with a cast would pass 1, which reads back as
// almost 0.
inline constexpr D3DRENDERSTATETYPE D3DRS_FOGSTART = 36;
inline constexpr D3DRENDERSTATETYPE D3DRS_FOGEND = 37;
inline constexpr D3DRENDERSTATETYPE D3DRS_FOGDENSITY = 38;
inline constexpr D3DRENDERSTATETYPE D3DRS_RANGEFOGENABLE = 48;
inline constexpr D3DRENDERSTATETYPE D3DRS_STENCILENABLE = 52;
inline constexpr D3DRENDERSTATETYPE D3DRS_TEXTUREFACTOR = 60;
inline constexpr D3DRENDERSTATETYPE D3DRS_CLIPPING = 136;
inline constexpr D3DRENDERSTATETYPE D3DRS_LIGHTING = 137;
inline constexpr D3DRENDERSTATETYPE D3DRS_AMBIENT = 139;
inline constexpr D3DRENDERSTATETYPE D3DRS_FOGVERTEXMODE = 140;
inline constexpr D3DRENDERSTATETYPE D3DRS_COLORVERTEX = 141;
inline constexpr D3DRENDERSTATETYPE D3DRS_LOCALVIEWER = 142;
inline constexpr D3DRENDERSTATETYPE D3DRS_NORMALIZENORMALS = 143;
inline constexpr D3DRENDERSTATETYPE D3DRS_DIFFUSEMATERIALSOURCE = 145;
inline constexpr D3DRENDERSTATETYPE D3DRS_SPECULARMATERIALSOURCE = 146;
inline constexpr D3DRENDERSTATETYPE D3DRS_AMBIENTMATERIALSOURCE = 147;
inline constexpr D3DRENDERSTATETYPE D3DRS_EMISSIVEMATERIALSOURCE = 148;
inline constexpr D3DRENDERSTATETYPE D3DRS_VERTEXBLEND = 151;
inline constexpr D3DRENDERSTATETYPE D3DRS_MULTISAMPLEANTIALIAS = 161;
// A bit mask with red 1, green 2, blue 4 and alpha 8, so 7 writes colour and keeps the stored
// alpha.
inline constexpr D3DRENDERSTATETYPE D3DRS_COLORWRITEENABLE = 168;
inline constexpr D3DRENDERSTATETYPE D3DRS_BLENDOP = 171;
inline constexpr D3DRENDERSTATETYPE D3DRS_SCISSORTESTENABLE = 174;
inline constexpr D3DRENDERSTATETYPE D3DRS_DEPTHBIAS = 195;
// While this is off, alpha is blended with the colour factors and operation, and the three states
// after it have no effect.
inline constexpr D3DRENDERSTATETYPE D3DRS_SEPARATEALPHABLENDENABLE = 206;
inline constexpr D3DRENDERSTATETYPE D3DRS_SRCBLENDALPHA = 207;
inline constexpr D3DRENDERSTATETYPE D3DRS_DESTBLENDALPHA = 208;
inline constexpr D3DRENDERSTATETYPE D3DRS_BLENDOPALPHA = 209;
// One more than the highest state above, D3DRS_BLENDOPALPHA at 209, so valid indices satisfy state
// < 210. A higher state number needs this raised, or it falls outside tables of this size.
inline constexpr DWORD kD3DRenderStateCount = 210;

inline constexpr DWORD D3DZB_FALSE = 0;
inline constexpr DWORD D3DZB_TRUE = 1;
inline constexpr DWORD D3DFILL_POINT = 1;
inline constexpr DWORD D3DFILL_WIREFRAME = 2;
inline constexpr DWORD D3DFILL_SOLID = 3;
inline constexpr DWORD D3DSHADE_FLAT = 1;
inline constexpr DWORD D3DSHADE_GOURAUD = 2;
inline constexpr DWORD D3DCULL_NONE = 1;
// Names the winding that is thrown away, not the one that is kept: this drops clockwise faces as
// seen on the screen. A mirrored picture turns the winding round.
inline constexpr DWORD D3DCULL_CW = 2;
inline constexpr DWORD D3DCULL_CCW = 3;
// Less one, the value is a mask of the outcomes that pass: less 1, equal 2, greater 4.
// D3DCMP_LESSEQUAL is 4, so 3, less or equal; D3DCMP_ALWAYS is 8, so 7. OpenGL's comparison
// constants run in the same order from GL_NEVER.
inline constexpr DWORD D3DCMP_NEVER = 1;
inline constexpr DWORD D3DCMP_LESS = 2;
inline constexpr DWORD D3DCMP_EQUAL = 3;
inline constexpr DWORD D3DCMP_LESSEQUAL = 4;
inline constexpr DWORD D3DCMP_GREATER = 5;
inline constexpr DWORD D3DCMP_NOTEQUAL = 6;
inline constexpr DWORD D3DCMP_GREATEREQUAL = 7;
inline constexpr DWORD D3DCMP_ALWAYS = 8;
// Factors start at 1 and skip 12 and 13, so a lookup table indexed by the value needs entries for
// 0 and for the gap.
inline constexpr DWORD D3DBLEND_ZERO = 1;
inline constexpr DWORD D3DBLEND_ONE = 2;
inline constexpr DWORD D3DBLEND_SRCCOLOR = 3;
inline constexpr DWORD D3DBLEND_INVSRCCOLOR = 4;
inline constexpr DWORD D3DBLEND_SRCALPHA = 5;
inline constexpr DWORD D3DBLEND_INVSRCALPHA = 6;
inline constexpr DWORD D3DBLEND_DESTALPHA = 7;
inline constexpr DWORD D3DBLEND_INVDESTALPHA = 8;
inline constexpr DWORD D3DBLEND_DESTCOLOR = 9;
inline constexpr DWORD D3DBLEND_INVDESTCOLOR = 10;
// The colour factor is the smaller of source alpha and one minus destination alpha, and the alpha
// factor is 1. With 0.75 and 0.5 the colour factor is 0.5.
inline constexpr DWORD D3DBLEND_SRCALPHASAT = 11;
// Uses a constant factor from the device state and not from a pixel; the next value is one minus
// it.
inline constexpr DWORD D3DBLEND_BLENDFACTOR = 14;
inline constexpr DWORD D3DBLEND_INVBLENDFACTOR = 15;
inline constexpr DWORD D3DBLENDOP_ADD = 1;
// Source minus destination; D3DBLENDOP_REVSUBTRACT is destination minus source, so swapping the
// two flips the sign before clamping.
inline constexpr DWORD D3DBLENDOP_SUBTRACT = 2;
inline constexpr DWORD D3DBLENDOP_REVSUBTRACT = 3;
// Minimum and maximum compare the plain source and destination colours; the blend factors take no
// part.
inline constexpr DWORD D3DBLENDOP_MIN = 4;
inline constexpr DWORD D3DBLENDOP_MAX = 5;
inline constexpr DWORD D3DFOG_NONE = 0;
inline constexpr DWORD D3DFOG_EXP = 1;
inline constexpr DWORD D3DFOG_EXP2 = 2;
// The share of the unfogged colour falls evenly from the start to the end distance: with start 10
// and end 50, a point at 20 keeps (50 - 20) / (50 - 10) = 0.75. The two exponential modes use the
// density instead.
inline constexpr DWORD D3DFOG_LINEAR = 3;
inline constexpr DWORD D3DMCS_MATERIAL = 0;
// The vertex's diffuse colour, and D3DMCS_COLOR2 its specular colour, take the place of the
// material's value.
inline constexpr DWORD D3DMCS_COLOR1 = 1;
inline constexpr DWORD D3DMCS_COLOR2 = 2;

using D3DTEXTURESTAGESTATETYPE = DWORD;
inline constexpr D3DTEXTURESTAGESTATETYPE D3DTSS_COLOROP = 1;
inline constexpr D3DTEXTURESTAGESTATETYPE D3DTSS_COLORARG1 = 2;
inline constexpr D3DTEXTURESTAGESTATETYPE D3DTSS_COLORARG2 = 3;
inline constexpr D3DTEXTURESTAGESTATETYPE D3DTSS_ALPHAOP = 4;
inline constexpr D3DTEXTURESTAGESTATETYPE D3DTSS_ALPHAARG1 = 5;
inline constexpr D3DTEXTURESTAGESTATETYPE D3DTSS_ALPHAARG2 = 6;
// Two fields in one number: the low 16 bits choose a coordinate set, and the bits above choose a
// generated source. 0x20001 means camera-space position together with set 1, so the whole value
// must not be used as a set index.
inline constexpr D3DTEXTURESTAGESTATETYPE D3DTSS_TEXCOORDINDEX = 11;
inline constexpr D3DTEXTURESTAGESTATETYPE D3DTSS_TEXTURETRANSFORMFLAGS = 24;
inline constexpr D3DTEXTURESTAGESTATETYPE D3DTSS_COLORARG0 = 26;
inline constexpr D3DTEXTURESTAGESTATETYPE D3DTSS_ALPHAARG0 = 27;
// Chooses whether the stage's result goes to the current value or to the temporary one, which a
// later stage can read through D3DTA_TEMP.
inline constexpr D3DTEXTURESTAGESTATETYPE D3DTSS_RESULTARG = 28;
inline constexpr D3DTEXTURESTAGESTATETYPE D3DTSS_CONSTANT = 32;
// The highest state above is 32, so a table indexed by state number needs 33 entries per stage.
inline constexpr DWORD kD3DTextureStageStateCount = 33;
// Matches the range of texture transforms, D3DTS_TEXTURE0 to D3DTS_TEXTURE7, and the eight
// coordinate slots of a vertex layout.
inline constexpr DWORD kD3DTextureStageCount = 8;

// As a colour operation this ends the chain: the stages after it are not run, whatever their own
// settings say.
inline constexpr DWORD D3DTOP_DISABLE = 1;
inline constexpr DWORD D3DTOP_SELECTARG1 = 2;
inline constexpr DWORD D3DTOP_SELECTARG2 = 3;
inline constexpr DWORD D3DTOP_MODULATE = 4;
// Multiplies and doubles, so 0.5 times 0.5 stays at 0.5; D3DTOP_MODULATE4X multiplies the product
// by four.
inline constexpr DWORD D3DTOP_MODULATE2X = 5;
inline constexpr DWORD D3DTOP_MODULATE4X = 6;
inline constexpr DWORD D3DTOP_ADD = 7;
// Adds the arguments and subtracts one half, so an argument of 0.5 leaves the other unchanged and
// a darker one lowers it.
inline constexpr DWORD D3DTOP_ADDSIGNED = 8;
inline constexpr DWORD D3DTOP_SUBTRACT = 10;
inline constexpr DWORD D3DTOP_BLENDDIFFUSEALPHA = 12;
inline constexpr DWORD D3DTOP_BLENDTEXTUREALPHA = 13;
inline constexpr DWORD D3DTOP_BLENDFACTORALPHA = 14;
inline constexpr DWORD D3DTOP_BLENDCURRENTALPHA = 16;
inline constexpr DWORD D3DTOP_DOTPRODUCT3 = 24;
// Argument 0 plus argument 1 times argument 2; this and D3DTOP_LERP are the operations here that
// need the third argument.
inline constexpr DWORD D3DTOP_MULTIPLYADD = 25;
// Argument 0 is the weight: argument 1 is taken in that share and argument 2 in the rest.
inline constexpr DWORD D3DTOP_LERP = 26;
// Separates the source from the modifier bits. 0x12 is the texture (0x2) with D3DTA_COMPLEMENT, so
// one minus the texel; comparing the unmasked value with D3DTA_TEXTURE would miss it.
inline constexpr DWORD D3DTA_SELECTMASK = 0x0F;
inline constexpr DWORD D3DTA_DIFFUSE = 0x0;
inline constexpr DWORD D3DTA_CURRENT = 0x1;
inline constexpr DWORD D3DTA_TEXTURE = 0x2;
inline constexpr DWORD D3DTA_TFACTOR = 0x3;
inline constexpr DWORD D3DTA_SPECULAR = 0x4;
inline constexpr DWORD D3DTA_TEMP = 0x5;
inline constexpr DWORD D3DTA_CONSTANT = 0x6;
inline constexpr DWORD D3DTA_COMPLEMENT = 0x10;
// Spreads the source's alpha over its colour channels. It is a bit of its own and can be joined
// with D3DTA_COMPLEMENT, as in 0x32 for one minus texture alpha.
inline constexpr DWORD D3DTA_ALPHAREPLICATE = 0x20;
inline constexpr DWORD D3DTTFF_DISABLE = 0;
inline constexpr DWORD D3DTTFF_COUNT1 = 1;
inline constexpr DWORD D3DTTFF_COUNT2 = 2;
inline constexpr DWORD D3DTTFF_COUNT3 = 3;
inline constexpr DWORD D3DTTFF_COUNT4 = 4;
// A flag added to a count, not a fifth count: D3DTTFF_COUNT3 with it is 259. It asks for the
// coordinates to be divided by the last one counted.
inline constexpr DWORD D3DTTFF_PROJECTED = 256;
inline constexpr DWORD D3DTSS_TCI_PASSTHRU = 0x0;
// The generated sources sit above the low 16 bits, which leaves room for a set index beneath them.
inline constexpr DWORD D3DTSS_TCI_CAMERASPACENORMAL = 0x10000;
inline constexpr DWORD D3DTSS_TCI_CAMERASPACEPOSITION = 0x20000;

using D3DSAMPLERSTATETYPE = DWORD;
inline constexpr D3DSAMPLERSTATETYPE D3DSAMP_ADDRESSU = 1;
inline constexpr D3DSAMPLERSTATETYPE D3DSAMP_ADDRESSV = 2;
inline constexpr D3DSAMPLERSTATETYPE D3DSAMP_ADDRESSW = 3;
inline constexpr D3DSAMPLERSTATETYPE D3DSAMP_BORDERCOLOR = 4;
inline constexpr D3DSAMPLERSTATETYPE D3DSAMP_MAGFILTER = 5;
inline constexpr D3DSAMPLERSTATETYPE D3DSAMP_MINFILTER = 6;
inline constexpr D3DSAMPLERSTATETYPE D3DSAMP_MIPFILTER = 7;
// Another float passed as its bits; a bias of -1.0 is 0xBF800000.
inline constexpr D3DSAMPLERSTATETYPE D3DSAMP_MIPMAPLODBIAS = 8;
// The most detailed level that may be used, counted from 0 at full size, so raising it makes the
// picture coarser.
inline constexpr D3DSAMPLERSTATETYPE D3DSAMP_MAXMIPLEVEL = 9;
inline constexpr D3DSAMPLERSTATETYPE D3DSAMP_MAXANISOTROPY = 10;
// Leaves room for numbers above D3DSAMP_MAXANISOTROPY, the highest named here at 10; indices must
// stay below 14.
inline constexpr DWORD kD3DSamplerStateCount = 14;
inline constexpr DWORD kD3DSamplerCount = 16;
inline constexpr DWORD D3DTADDRESS_WRAP = 1;
inline constexpr DWORD D3DTADDRESS_MIRROR = 2;
inline constexpr DWORD D3DTADDRESS_CLAMP = 3;
inline constexpr DWORD D3DTADDRESS_BORDER = 4;

using D3DTRANSFORMSTATETYPE = DWORD;
inline constexpr D3DTRANSFORMSTATETYPE D3DTS_VIEW = 2;
inline constexpr D3DTRANSFORMSTATETYPE D3DTS_PROJECTION = 3;
// The transform for a stage is this value plus the stage number: stage 3 gives 19, which is
// D3DTS_TEXTURE3.
inline constexpr D3DTRANSFORMSTATETYPE D3DTS_TEXTURE0 = 16;
inline constexpr D3DTRANSFORMSTATETYPE D3DTS_TEXTURE3 = 19;
inline constexpr D3DTRANSFORMSTATETYPE D3DTS_TEXTURE7 = 23;
inline constexpr D3DTRANSFORMSTATETYPE D3DTS_WORLD = 256;
// Index 0 gives D3DTS_WORLD. The index is not checked here, so a large one simply makes a larger
// state number.
inline constexpr D3DTRANSFORMSTATETYPE D3DTS_WORLDMATRIX(unsigned index) { return 256 + index; }

using D3DPRIMITIVETYPE = DWORD;
// The types count from 1, so a zero-filled value is not a primitive type.
inline constexpr D3DPRIMITIVETYPE D3DPT_POINTLIST = 1;
inline constexpr D3DPRIMITIVETYPE D3DPT_LINELIST = 2;
inline constexpr D3DPRIMITIVETYPE D3DPT_LINESTRIP = 3;
inline constexpr D3DPRIMITIVETYPE D3DPT_TRIANGLELIST = 4;
inline constexpr D3DPRIMITIVETYPE D3DPT_TRIANGLESTRIP = 5;
inline constexpr D3DPRIMITIVETYPE D3DPT_TRIANGLEFAN = 6;

// XYZ, XYZRHW and XYZB1 are values of one field. Testing XYZ with a single AND would also accept
// XYZB1, as 6 & 2 is not 0, so the field has to be masked and compared as a whole.
inline constexpr DWORD D3DFVF_XYZ = 0x002;
inline constexpr DWORD D3DFVF_XYZRHW = 0x004;
inline constexpr DWORD D3DFVF_XYZB1 = 0x006;
inline constexpr DWORD D3DFVF_NORMAL = 0x010;
inline constexpr DWORD D3DFVF_PSIZE = 0x020;
inline constexpr DWORD D3DFVF_DIFFUSE = 0x040;
inline constexpr DWORD D3DFVF_SPECULAR = 0x080;
// The coordinate set count is a number in bits 8 to 11, not a flag: D3DFVF_TEX3 is 3 << 8 and
// equals TEX1 and TEX2 joined with OR, so the count must be shifted out.
inline constexpr DWORD D3DFVF_TEXCOUNT_SHIFT = 8;
inline constexpr DWORD D3DFVF_TEX1 = 0x100;
inline constexpr DWORD D3DFVF_TEX2 = 0x200;
inline constexpr DWORD D3DFVF_TEX3 = 0x300;
inline constexpr DWORD D3DFVF_TEX4 = 0x400;

// Vertex declarations
using D3DDECLTYPE = BYTE;
// Zero is a readable type, which is why an empty element needs D3DDECLTYPE_UNUSED and cannot be
// marked by zero.
inline constexpr BYTE D3DDECLTYPE_FLOAT1 = 0;
inline constexpr BYTE D3DDECLTYPE_FLOAT2 = 1;
inline constexpr BYTE D3DDECLTYPE_FLOAT3 = 2;
inline constexpr BYTE D3DDECLTYPE_FLOAT4 = 3;
// Four bytes in D3DCOLOR order that reach a shader as red, green, blue, alpha between 0 and 1. The
// byte order in memory is B, G, R, A, so it cannot be read as a plain D3DDECLTYPE_UBYTE4N.
inline constexpr BYTE D3DDECLTYPE_D3DCOLOR = 4;
// The bytes arrive as whole numbers from 0 to 255; D3DDECLTYPE_UBYTE4N divides them by 255.
inline constexpr BYTE D3DDECLTYPE_UBYTE4 = 5;
inline constexpr BYTE D3DDECLTYPE_SHORT2 = 6;
inline constexpr BYTE D3DDECLTYPE_SHORT4 = 7;
inline constexpr BYTE D3DDECLTYPE_UBYTE4N = 8;
inline constexpr BYTE D3DDECLTYPE_UNUSED = 17;
inline constexpr BYTE D3DDECLMETHOD_DEFAULT = 0;
inline constexpr BYTE D3DDECLUSAGE_POSITION = 0;
inline constexpr BYTE D3DDECLUSAGE_BLENDWEIGHT = 1;
inline constexpr BYTE D3DDECLUSAGE_BLENDINDICES = 2;
inline constexpr BYTE D3DDECLUSAGE_NORMAL = 3;
inline constexpr BYTE D3DDECLUSAGE_PSIZE = 4;
inline constexpr BYTE D3DDECLUSAGE_TEXCOORD = 5;
inline constexpr BYTE D3DDECLUSAGE_TANGENT = 6;
inline constexpr BYTE D3DDECLUSAGE_BINORMAL = 7;
// Position already transformed to the screen; LayoutFromDeclaration marks the layout as
// pretransformed for it.
inline constexpr BYTE D3DDECLUSAGE_POSITIONT = 9;
inline constexpr BYTE D3DDECLUSAGE_COLOR = 10;
inline constexpr BYTE D3DDECLUSAGE_FOG = 11;

// One attribute of a vertex. Two WORDs and four BYTEs make eight bytes without padding, and the
// field order is what brace-filled declaration tables rely on.
struct D3DVERTEXELEMENT9 {
    WORD Stream;  // 0xFF ends the list
    // In bytes from the start of the vertex within its own stream, so two elements in different
    // streams may both have 0.
    WORD Offset;
    BYTE Type;
    BYTE Method;
    BYTE Usage;
    // Tells apart elements of one usage: colour 0 is diffuse and colour 1 specular, and texture
    // coordinates use it as the set number.
    BYTE UsageIndex;
};
// Must close a declaration passed as a bare pointer, since nothing else gives its length. A list
// of position and colour has three elements with this one.
inline constexpr D3DVERTEXELEMENT9 D3DDECL_END() { return {0xFF, 0, D3DDECLTYPE_UNUSED, 0, 0, 0}; }
// At most this many elements (the end marker included) are read.
inline constexpr UINT kD3DMaxDeclElements = 65;

// Shader byte code: a version token (vertex 0xFFFE0000 | major << 8 | minor,
// pixel 0xFFFF0000 | ...), instruction and parameter tokens, comments
// (0x0000FFFE | dwords << 16), and the end token. vs_2_0 and ps_2_0 only.
inline constexpr DWORD D3DVS_VERSION(unsigned major, unsigned minor) { return 0xFFFE0000u | (major << 8) | minor; }
// The upper half separates the shader kinds and the lower holds the version, so version 2.0 is
// 0xFFFF0200. Within one kind a later version is a larger number and can be compared with <.
inline constexpr DWORD D3DPS_VERSION(unsigned major, unsigned minor) { return 0xFFFF0000u | (major << 8) | minor; }
// Only the low 16 bits identify a comment; the length is above them. 0x0003FFFE is followed by
// three DWORDs that must be stepped over, since comment data could itself contain the value of the
// end token.
inline constexpr DWORD D3DSIO_COMMENT = 0x0000FFFE;
inline constexpr DWORD D3DSIO_END = 0x0000FFFF;
// Longest byte code accepted, in tokens (a run-away scan stops there).
inline constexpr UINT kD3DMaxShaderTokens = 1u << 20;

// ---------------------------------------------------------------- capabilities
inline constexpr DWORD D3DCAPS2_FULLSCREENGAMMA = 0x20000;
// Says whether D3DUSAGE_AUTOGENMIPMAP can be asked for; like the other capability bits it is
// tested with AND against the one field it belongs to, here Caps2.
inline constexpr DWORD D3DCAPS2_CANAUTOGENMIPMAP = 0x40000000;
inline constexpr DWORD D3DCAPS2_DYNAMICTEXTURES = 0x20000000;
// This bit belongs to DevCaps. The same number can mean something else in another field, so the
// prefix of a constant has to match the field it is tested against.
inline constexpr DWORD D3DDEVCAPS_HWTRANSFORMANDLIGHT = 0x10000;
inline constexpr DWORD D3DDEVCAPS_HWRASTERIZATION = 0x80000;
inline constexpr DWORD D3DPMISCCAPS_MASKZ = 0x2;
inline constexpr DWORD D3DPMISCCAPS_CULLNONE = 0x10;
inline constexpr DWORD D3DPMISCCAPS_CULLCW = 0x20;
inline constexpr DWORD D3DPMISCCAPS_CULLCCW = 0x40;
inline constexpr DWORD D3DPMISCCAPS_COLORWRITEENABLE = 0x80;
inline constexpr DWORD D3DPMISCCAPS_TSSARGTEMP = 0x400;
inline constexpr DWORD D3DPMISCCAPS_BLENDOP = 0x800;
inline constexpr DWORD D3DPMISCCAPS_SEPARATEALPHABLEND = 0x20000;
inline constexpr DWORD D3DPTEXTURECAPS_PERSPECTIVE = 0x1;
// A restriction and not an ability: when set, texture sides must be powers of two. With
// D3DPTEXTURECAPS_NONPOW2CONDITIONAL also set, other sizes are allowed under limits, such as
// clamped addressing and no mip levels.
inline constexpr DWORD D3DPTEXTURECAPS_POW2 = 0x2;
inline constexpr DWORD D3DPTEXTURECAPS_ALPHA = 0x4;
// Also a restriction: width and height must be equal when it is set.
inline constexpr DWORD D3DPTEXTURECAPS_SQUAREONLY = 0x20;
inline constexpr DWORD D3DPTEXTURECAPS_NONPOW2CONDITIONAL = 0x100;
inline constexpr DWORD D3DPTEXTURECAPS_CUBEMAP = 0x800;
inline constexpr DWORD D3DPTEXTURECAPS_VOLUMEMAP = 0x2000;
inline constexpr DWORD D3DPTEXTURECAPS_MIPMAP = 0x4000;
// The bits for shrinking and those for enlarging lie in one field, so both have to be tested when
// a sampler uses linear filtering both ways.
inline constexpr DWORD D3DPTFILTERCAPS_MINFPOINT = 0x100;
inline constexpr DWORD D3DPTFILTERCAPS_MINFLINEAR = 0x200;
inline constexpr DWORD D3DPTFILTERCAPS_MAGFPOINT = 0x1000000;
inline constexpr DWORD D3DPTFILTERCAPS_MAGFLINEAR = 0x2000000;
inline constexpr DWORD D3DPRASTERCAPS_SCISSORTEST = 0x1000000;
inline constexpr DWORD D3DPRASTERCAPS_DEPTHBIAS = 0x4000000;

// The fields the graphics core reads, with the desktop names.
struct D3DCAPS9 {
    D3DDEVTYPE DeviceType;
    UINT AdapterOrdinal;
    DWORD Caps;
    DWORD Caps2;
    DWORD Caps3;
    // A mask of D3DPRESENT_INTERVAL values; the default interval is 0 and so has no bit to test.
    DWORD PresentationIntervals;
    DWORD DevCaps;
    DWORD PrimitiveMiscCaps;
    DWORD RasterCaps;
    DWORD ZCmpCaps;
    DWORD SrcBlendCaps;
    DWORD DestBlendCaps;
    DWORD AlphaCmpCaps;
    DWORD ShadeCaps;
    DWORD TextureCaps;
    DWORD TextureFilterCaps;
    DWORD CubeTextureFilterCaps;
    DWORD VolumeTextureFilterCaps;
    DWORD TextureAddressCaps;
    DWORD StretchRectFilterCaps;
    DWORD MaxTextureWidth;
    DWORD MaxTextureHeight;
    DWORD MaxVolumeExtent;
    DWORD MaxTextureRepeat;
    // The longest side divided by the shortest: at a limit of 8, a 1024 by 64 texture is too long
    // even if both sides are within the size limits.
    DWORD MaxTextureAspectRatio;
    DWORD MaxAnisotropy;
    DWORD TextureOpCaps;
    DWORD MaxTextureBlendStages;
    DWORD MaxSimultaneousTextures;
    DWORD VertexProcessingCaps;
    DWORD MaxActiveLights;
    DWORD MaxUserClipPlanes;
    DWORD MaxVertexBlendMatrices;
    DWORD MaxVertexBlendMatrixIndex;
    float MaxPointSize;
    DWORD MaxPrimitiveCount;
    DWORD MaxVertexIndex;
    DWORD MaxStreams;
    DWORD MaxStreamStride;
    // In the form that D3DVS_VERSION builds, so support is tested with >= D3DVS_VERSION(2, 0).
    // PixelShaderVersion compares with D3DPS_VERSION in the same way.
    DWORD VertexShaderVersion;
    DWORD MaxVertexShaderConst;
    DWORD PixelShaderVersion;
    float PixelShader1xMaxValue;
    DWORD DevCaps2;
    DWORD NumSimultaneousRTs;
    DWORD DeclTypes;
    DWORD MaxVShaderInstructionsExecuted;
    DWORD MaxPShaderInstructionsExecuted;
    DWORD MaxVertexShader30InstructionSlots;
    DWORD MaxPixelShader30InstructionSlots;
};

// ---------------------------------------------------------------- records
struct D3DDISPLAYMODE {
    UINT Width;
    UINT Height;
    // In hertz.
    UINT RefreshRate;
    D3DFORMAT Format;
};

struct D3DDISPLAYMODEEX {
    // The caller sets this to the size of the record before the call, by the usual convention for
    // records that carry their size.
    UINT Size;
    UINT Width;
    UINT Height;
    UINT RefreshRate;
    D3DFORMAT Format;
    D3DSCANLINEORDERING ScanLineOrdering;
};

// What a device is asked to present with. CreateDevice takes it through a non-const pointer, so a
// caller should read the values back afterwards and not assume that they are still what it passed.
struct D3DPRESENT_PARAMETERS {
    UINT BackBufferWidth;
    UINT BackBufferHeight;
    D3DFORMAT BackBufferFormat;
    UINT BackBufferCount;
    D3DMULTISAMPLE_TYPE MultiSampleType;
    DWORD MultiSampleQuality;
    D3DSWAPEFFECT SwapEffect;
    HWND hDeviceWindow;
    BOOL Windowed;
    BOOL EnableAutoDepthStencil;
    // Has a meaning only when EnableAutoDepthStencil is set.
    D3DFORMAT AutoDepthStencilFormat;
    DWORD Flags;
    UINT FullScreen_RefreshRateInHz;
    UINT PresentationInterval;
};

struct D3DDEVICE_CREATION_PARAMETERS {
    UINT AdapterOrdinal;
    D3DDEVTYPE DeviceType;
    HWND hFocusWindow;
    DWORD BehaviorFlags;
};

struct D3DADAPTER_IDENTIFIER9 {
    char Driver[512];
    char Description[512];
    char DeviceName[32];
    // Four 16-bit parts packed into 64 bits, highest part first, so versions can be compared as
    // whole numbers.
    LARGE_INTEGER DriverVersion;
    DWORD VendorId;
    DWORD DeviceId;
    DWORD SubSysId;
    DWORD Revision;
    GUID DeviceIdentifier;
    DWORD WHQLLevel;
};

struct D3DSURFACE_DESC {
    D3DFORMAT Format;
    D3DRESOURCETYPE Type;
    DWORD Usage;
    D3DPOOL Pool;
    D3DMULTISAMPLE_TYPE MultiSampleType;
    DWORD MultiSampleQuality;
    UINT Width;
    UINT Height;
};

// Describes one level of a volume texture. It has no multisample fields, so its members after Pool
// do not line up with D3DSURFACE_DESC.
struct D3DVOLUME_DESC {
    D3DFORMAT Format;
    D3DRESOURCETYPE Type;
    DWORD Usage;
    D3DPOOL Pool;
    UINT Width;
    UINT Height;
    UINT Depth;
};

struct D3DVERTEXBUFFER_DESC {
    D3DFORMAT Format;
    D3DRESOURCETYPE Type;
    DWORD Usage;
    D3DPOOL Pool;
    // In bytes; dividing by the vertex stride gives the number of whole vertices.
    UINT Size;
    DWORD FVF;
};

struct D3DINDEXBUFFER_DESC {
    D3DFORMAT Format;
    D3DRESOURCETYPE Type;
    DWORD Usage;
    D3DPOOL Pool;
    UINT Size;
};

struct D3DLOCKED_RECT {
    // Bytes from one row to the next. The pixel at (x, y) is at pBits + y * Pitch + x * bytes per
    // pixel; stepping by the width instead slants the picture where rows are padded.
    int Pitch;
    void* pBits;
};

// Right, Bottom and Back lie just outside the box, so the width is Right - Left. The two depth
// members come last, which matters when the record is filled by position.
struct D3DBOX {
    UINT Left;
    UINT Top;
    UINT Right;
    UINT Bottom;
    UINT Front;
    UINT Back;
};

struct D3DLOCKED_BOX {
    int RowPitch;
    // Bytes from one depth slice to the next. A voxel is at pBits + z * SlicePitch + y * RowPitch
    // + x * bytes per voxel.
    int SlicePitch;
    void* pBits;
};

// Corners and not a size: x2 and y2 lie just outside, so (10, 10, 20, 20) covers ten by ten
// pixels.
struct D3DRECT {
    LONG x1;
    LONG y1;
    LONG x2;
    LONG y2;
};

struct D3DVIEWPORT9 {
    DWORD X;
    DWORD Y;
    DWORD Width;
    DWORD Height;
    // The depth range that projected depths of 0 to 1 are mapped to; 0 and 1 leave them unchanged.
    float MinZ;
    float MaxZ;
};

struct D3DMATRIX {
    // Row first. Vectors are rows multiplied from the left, so a translation sits in m[3][0] to
    // m[3][2]; code that uses column vectors has to transpose.
    float m[4][4];
};

struct D3DVECTOR {
    float x;
    float y;
    float z;
};

// Floats in the order red, green, blue, alpha, unlike the packed D3DCOLOR with alpha on top.
// Values above 1 can be held, so a conversion to D3DCOLOR has to clamp.
struct D3DCOLORVALUE {
    float r;
    float g;
    float b;
    float a;
};

struct D3DMATERIAL9 {
    D3DCOLORVALUE Diffuse;
    D3DCOLORVALUE Ambient;
    D3DCOLORVALUE Specular;
    D3DCOLORVALUE Emissive;
    // Exponent of the specular highlight: larger values make it smaller and sharper.
    float Power;
};

using D3DLIGHTTYPE = DWORD;
inline constexpr D3DLIGHTTYPE D3DLIGHT_POINT = 1;
inline constexpr D3DLIGHTTYPE D3DLIGHT_SPOT = 2;
inline constexpr D3DLIGHTTYPE D3DLIGHT_DIRECTIONAL = 3;

struct D3DLIGHT9 {
    D3DLIGHTTYPE Type;
    D3DCOLORVALUE Diffuse;
    D3DCOLORVALUE Specular;
    D3DCOLORVALUE Ambient;
    D3DVECTOR Position;
    D3DVECTOR Direction;
    float Range;
    float Falloff;
    // The light at distance d is divided by Attenuation0 + Attenuation1 * d + Attenuation2 * d *
    // d. With 1, 0 and 0.25, a distance of 2 gives one half. Leaving the three at 0 would divide
    // by zero.
    float Attenuation0;
    float Attenuation1;
    float Attenuation2;
    // The full angle of the inner cone in radians, with Phi the outer one; brightness falls off
    // between them, so Theta must not exceed Phi.
    float Theta;
    float Phi;
};

// Present's dirty region; never read.
struct RGNDATA;

// ---------------------------------------------------------------- interfaces
struct IDirect3D9;
// Declared early because resources name the device in GetDevice while the device's own methods
// take and return resources.
struct IDirect3DDevice9;
struct IDirect3DSurface9;

// Interface ids (our own values); QueryInterface answers them and IID_IUnknown.
extern IID const IID_IUnknown;
// Declared here and defined once elsewhere, so the program compares against one set of values.
extern IID const IID_IDirect3D9;
extern IID const IID_IDirect3D9Ex;
extern IID const IID_IDirect3DDevice9;
extern IID const IID_IDirect3DDevice9Ex;
extern IID const IID_IDirect3DResource9;
extern IID const IID_IDirect3DBaseTexture9;
extern IID const IID_IDirect3DTexture9;
extern IID const IID_IDirect3DCubeTexture9;
extern IID const IID_IDirect3DVolumeTexture9;
extern IID const IID_IDirect3DSurface9;
extern IID const IID_IDirect3DVertexBuffer9;
extern IID const IID_IDirect3DIndexBuffer9;
extern IID const IID_IDirect3DSwapChain9;

// Shared base of surfaces, textures and buffers. By COM's rule, an interface pointer handed out
// through a double pointer, as in GetDevice, carries a reference that the caller releases.
struct IDirect3DResource9 : IUnknown {
    virtual HRESULT GetDevice(IDirect3DDevice9** device) = 0;
    virtual void PreLoad() = 0;
    // Tells which derived interface an object has, as one of the D3DRTYPE values, before it is
    // cast from a base pointer.
    virtual D3DRESOURCETYPE GetType() = 0;
};

struct IDirect3DSurface9 : IDirect3DResource9 {
    virtual HRESULT GetDesc(D3DSURFACE_DESC* desc) = 0;
    // rect null: the whole surface. Block-compressed surfaces take rectangles on
    // 4-pixel block edges and give the pitch of a row of blocks.
    virtual HRESULT LockRect(D3DLOCKED_RECT* locked, RECT const* rect, DWORD flags) = 0;
    // Ends the access that LockRect opened; pBits must not be used afterwards.
    virtual HRESULT UnlockRect() = 0;
};

// Common to 2D, cube and volume textures, which is why SetTexture and UpdateTexture take this
// type. Locking is left to the derived interfaces, since each addresses its memory differently.
struct IDirect3DBaseTexture9 : IDirect3DResource9 {
    virtual DWORD GetLevelCount() = 0;
    virtual void GenerateMipSubLevels() = 0;
};

struct IDirect3DTexture9 : IDirect3DBaseTexture9 {
    virtual HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) = 0;
    // Gives a level as a surface, so it can serve where a surface is expected, such as in
    // SetRenderTarget or StretchRect. Release it after use, apart from the texture.
    virtual HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) = 0;
    virtual HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, RECT const* rect, DWORD flags) = 0;
    virtual HRESULT UnlockRect(UINT level) = 0;
    virtual HRESULT AddDirtyRect(RECT const* rect) = 0;
};

struct IDirect3DCubeTexture9 : IDirect3DBaseTexture9 {
    virtual HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) = 0;
    virtual HRESULT GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT level, IDirect3DSurface9** surface) = 0;
    // A face and a level together name the image, so UnlockRect must be given the same pair.
    virtual HRESULT LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* locked, RECT const* rect, DWORD flags) = 0;
    virtual HRESULT UnlockRect(D3DCUBEMAP_FACES face, UINT level) = 0;
    virtual HRESULT AddDirtyRect(D3DCUBEMAP_FACES face, RECT const* rect) = 0;
};

struct IDirect3DVolumeTexture9 : IDirect3DBaseTexture9 {
    virtual HRESULT GetLevelDesc(UINT level, D3DVOLUME_DESC* desc) = 0;
    // The volume form of LockRect: the result has two pitches, and both must be used to reach
    // slices after the first.
    virtual HRESULT LockBox(UINT level, D3DLOCKED_BOX* locked, D3DBOX const* box, DWORD flags) = 0;
    virtual HRESULT UnlockBox(UINT level) = 0;
};

struct IDirect3DVertexBuffer9 : IDirect3DResource9 {
    // size 0 with offset 0: the whole buffer.
    virtual HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) = 0;
    // Pairs with Lock and has to come before a draw that reads the buffer.
    virtual HRESULT Unlock() = 0;
    virtual HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) = 0;
};

// Has the same methods as a vertex buffer but is a separate type. Offsets and sizes in Lock are
// bytes, so index 30 of a 16-bit buffer starts at byte 60.
struct IDirect3DIndexBuffer9 : IDirect3DResource9 {
    virtual HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) = 0;
    virtual HRESULT Unlock() = 0;
    virtual HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc) = 0;
};

struct IDirect3DVertexDeclaration9 : IUnknown {
    virtual HRESULT GetDevice(IDirect3DDevice9** device) = 0;
    // elements null: *count gets the number of elements, the end marker included.
    virtual HRESULT GetDeclaration(D3DVERTEXELEMENT9* elements, UINT* count) = 0;
};

struct IDirect3DVertexShader9 : IUnknown {
    virtual HRESULT GetDevice(IDirect3DDevice9** device) = 0;
    // data null: *size gets the byte size of the byte code.
    virtual HRESULT GetFunction(void* data, UINT* size) = 0;
};

struct IDirect3DPixelShader9 : IUnknown {
    virtual HRESULT GetDevice(IDirect3DDevice9** device) = 0;
    // Meant for two calls, as with the vertex shader: one with data null to learn the size, one to
    // fetch the byte code.
    virtual HRESULT GetFunction(void* data, UINT* size) = 0;
};

struct IDirect3DSwapChain9 : IUnknown {
    // Source and destination rectangles only with D3DSWAPEFFECT_COPY; the back
    // buffer keeps its contents after presenting (copy swap effect).
    virtual HRESULT Present(RECT const* source, RECT const* dest, HWND destWindowOverride, RGNDATA const* dirty, DWORD flags) = 0;
    virtual HRESULT GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** surface) = 0;
    virtual HRESULT GetDisplayMode(D3DDISPLAYMODE* mode) = 0;
    virtual HRESULT GetDevice(IDirect3DDevice9** device) = 0;
    virtual HRESULT GetPresentParameters(D3DPRESENT_PARAMETERS* parameters) = 0;
};

struct IDirect3DDevice9 : IUnknown {
    // D3D_OK, D3DERR_DEVICELOST (lost, cannot be reset yet) or D3DERR_DEVICENOTRESET.
    virtual HRESULT TestCooperativeLevel() = 0;
    virtual UINT GetAvailableTextureMem() = 0;
    virtual HRESULT EvictManagedResources() = 0;
    virtual HRESULT GetDirect3D(IDirect3D9** direct3d) = 0;
    virtual HRESULT GetDeviceCaps(D3DCAPS9* caps) = 0;
    virtual HRESULT GetDisplayMode(UINT swapChain, D3DDISPLAYMODE* mode) = 0;
    virtual HRESULT GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* parameters) = 0;
    // The engine rebuilds its devices instead; Reset refuses.
    virtual HRESULT Reset(D3DPRESENT_PARAMETERS* parameters) = 0;
    // Has no flags, so a caller that needs D3DPRESENT_DONOTWAIT uses the swap chain's Present or
    // PresentEx.
    virtual HRESULT Present(RECT const* source, RECT const* dest, HWND destWindowOverride, RGNDATA const* dirty) = 0;
    virtual HRESULT GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** surface) = 0;
    virtual HRESULT GetSwapChain(UINT swapChain, IDirect3DSwapChain9** result) = 0;
    virtual UINT GetNumberOfSwapChains() = 0;
    virtual HRESULT SetDialogBoxMode(BOOL enable) = 0;

    // By the interface's convention levels 0 asks for the full chain down to 1 by 1: a 256 by 256
    // texture then has 9 levels.
    virtual HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                  IDirect3DTexture9** texture, HANDLE* shared) = 0;
    virtual HRESULT CreateVolumeTexture(UINT width, UINT height, UINT depth, UINT levels, DWORD usage, D3DFORMAT format,
                                        D3DPOOL pool, IDirect3DVolumeTexture9** texture, HANDLE* shared) = 0;
    virtual HRESULT CreateCubeTexture(UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                      IDirect3DCubeTexture9** texture, HANDLE* shared) = 0;
    // The length is in bytes, not vertices; 100 vertices of 24 bytes need 2400.
    virtual HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** buffer,
                                       HANDLE* shared) = 0;
    virtual HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                      IDirect3DIndexBuffer9** buffer, HANDLE* shared) = 0;
    virtual HRESULT CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                                       DWORD quality, BOOL lockable, IDirect3DSurface9** surface, HANDLE* shared) = 0;
    virtual HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                                              DWORD quality, BOOL discard, IDirect3DSurface9** surface, HANDLE* shared) = 0;
    virtual HRESULT CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                                IDirect3DSurface9** surface, HANDLE* shared) = 0;

    // System memory to default pool, same format, no stretching.
    virtual HRESULT UpdateSurface(IDirect3DSurface9* source, RECT const* sourceRect, IDirect3DSurface9* dest,
                                  POINT const* destPoint) = 0;
    // A system-memory texture into a default-pool texture of the same format
    // and kind; levels matched from the top.
    virtual HRESULT UpdateTexture(IDirect3DBaseTexture9* source, IDirect3DBaseTexture9* dest) = 0;
    // A render target into a system-memory surface of the same size and format.
    virtual HRESULT GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* dest) = 0;
    // Between default-pool surfaces (render targets, offscreen plain surfaces,
    // render-target textures' levels), with stretching and format conversion.
    virtual HRESULT StretchRect(IDirect3DSurface9* source, RECT const* sourceRect, IDirect3DSurface9* dest,
                                RECT const* destRect, D3DTEXTUREFILTERTYPE filter) = 0;
    // The colour is a packed D3DCOLOR whatever the format of the surface, so it is not a raw pixel
    // value.
    virtual HRESULT ColorFill(IDirect3DSurface9* surface, RECT const* rect, D3DCOLOR color) = 0;

    virtual HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* surface) = 0;
    virtual HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** surface) = 0;
    virtual HRESULT SetDepthStencilSurface(IDirect3DSurface9* surface) = 0;
    virtual HRESULT GetDepthStencilSurface(IDirect3DSurface9** surface) = 0;
    // Draws belong between this and EndScene, and the scene is ended before the frame is
    // presented.
    virtual HRESULT BeginScene() = 0;
    virtual HRESULT EndScene() = 0;
    // Clears inside the viewport (and the rectangles, when given).
    virtual HRESULT Clear(DWORD count, D3DRECT const* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) = 0;

    virtual HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX const* matrix) = 0;
    virtual HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) = 0;
    virtual HRESULT SetViewport(D3DVIEWPORT9 const* viewport) = 0;
    virtual HRESULT GetViewport(D3DVIEWPORT9* viewport) = 0;
    virtual HRESULT SetMaterial(D3DMATERIAL9 const* material) = 0;
    virtual HRESULT GetMaterial(D3DMATERIAL9* material) = 0;
    virtual HRESULT SetLight(DWORD index, D3DLIGHT9 const* light) = 0;
    virtual HRESULT GetLight(DWORD index, D3DLIGHT9* light) = 0;
    // Setting a light's values and switching it on are separate calls, so a light can be kept
    // defined while it is off.
    virtual HRESULT LightEnable(DWORD index, BOOL enable) = 0;
    virtual HRESULT GetLightEnable(DWORD index, BOOL* enable) = 0;
    // The value's meaning depends on the state: number, flag, packed colour or the bits of a
    // float.
    virtual HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) = 0;
    virtual HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) = 0;
    // Takes the base type, so 2D, cube and volume textures go through the same call; null leaves
    // the stage without a texture.
    virtual HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) = 0;
    virtual HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) = 0;
    virtual HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) = 0;
    virtual HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) = 0;
    virtual HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) = 0;
    virtual HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) = 0;
    virtual HRESULT SetScissorRect(RECT const* rect) = 0;
    virtual HRESULT GetScissorRect(RECT* rect) = 0;

    // Draws refuse (D3DERR_INVALIDCALL) without a vertex layout, with indices
    // outside the vertex range, or with a stride too short for the layout.
    virtual HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) = 0;
    // The base is added to each index after it is read: with baseVertex 100, index 5 reads vertex
    // 105. minVertex and vertexCount describe the indices before that step, so indices 0 to 49 are
    // given as 0 and 50. The base is signed and may be negative.
    virtual HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, int baseVertex, UINT minVertex, UINT vertexCount,
                                         UINT startIndex, UINT primitiveCount) = 0;
    // Reads vertices straight from the caller's memory, so no buffer is involved and the stride
    // comes with the call. Three triangles as a list need nine vertices there.
    virtual HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, void const* vertices, UINT stride) = 0;
    virtual HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minVertex, UINT vertexCount, UINT primitiveCount,
                                           void const* indices, D3DFORMAT indexFormat, void const* vertices,
                                           UINT stride) = 0;

    virtual HRESULT CreateVertexDeclaration(D3DVERTEXELEMENT9 const* elements, IDirect3DVertexDeclaration9** declaration) = 0;
    // The vertex layout comes from either a declaration or an FVF code, so this and SetFVF are two
    // ways to set the same thing.
    virtual HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) = 0;
    virtual HRESULT GetVertexDeclaration(IDirect3DVertexDeclaration9** declaration) = 0;
    virtual HRESULT SetFVF(DWORD fvf) = 0;
    virtual HRESULT GetFVF(DWORD* fvf) = 0;
    virtual HRESULT CreateVertexShader(DWORD const* function, IDirect3DVertexShader9** shader) = 0;
    virtual HRESULT SetVertexShader(IDirect3DVertexShader9* shader) = 0;
    virtual HRESULT GetVertexShader(IDirect3DVertexShader9** shader) = 0;
    // The count is in registers of four floats, so data must hold 4 * count4 values: two registers
    // read eight floats. Setting start to 4 begins at the fifth register, not the fifth float.
    virtual HRESULT SetVertexShaderConstantF(UINT start, float const* data, UINT count4) = 0;
    virtual HRESULT SetVertexShaderConstantI(UINT start, int const* data, UINT count4) = 0;
    // Counts single BOOLs, not groups of four as the float and integer forms do.
    virtual HRESULT SetVertexShaderConstantB(UINT start, BOOL const* data, UINT count) = 0;
    // Offset and stride are bytes. A vertex is read at offset + index * stride, so at offset 48
    // and stride 24, index 2 starts at byte 96.
    virtual HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) = 0;
    virtual HRESULT SetIndices(IDirect3DIndexBuffer9* buffer) = 0;
    virtual HRESULT CreatePixelShader(DWORD const* function, IDirect3DPixelShader9** shader) = 0;
    virtual HRESULT SetPixelShader(IDirect3DPixelShader9* shader) = 0;
    virtual HRESULT GetPixelShader(IDirect3DPixelShader9** shader) = 0;
    virtual HRESULT SetPixelShaderConstantF(UINT start, float const* data, UINT count4) = 0;
    virtual HRESULT SetPixelShaderConstantI(UINT start, int const* data, UINT count4) = 0;
    virtual HRESULT SetPixelShaderConstantB(UINT start, BOOL const* data, UINT count) = 0;
};

// Extends the plain device, so a pointer to it serves wherever IDirect3DDevice9 is expected.
struct IDirect3DDevice9Ex : IDirect3DDevice9 {
    virtual HRESULT SetMaximumFrameLatency(UINT latency) = 0;
    virtual HRESULT GetMaximumFrameLatency(UINT* latency) = 0;
    // D3D_OK, or D3DERR_DEVICELOST while the test side says so.
    virtual HRESULT CheckDeviceState(HWND window) = 0;
    virtual HRESULT PresentEx(RECT const* source, RECT const* dest, HWND destWindowOverride, RGNDATA const* dirty,
                              DWORD flags) = 0;
};

struct IDirect3D9 : IUnknown {
    virtual UINT GetAdapterCount() = 0;
    virtual HRESULT GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9* identifier) = 0;
    // Display modes of the window layer's list (EnumDisplaySettingsA) in that format.
    virtual UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format) = 0;
    // The mode index runs from 0 to one less than GetAdapterModeCount for the same adapter and
    // format; a count taken for another format does not fit.
    virtual HRESULT EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode, D3DDISPLAYMODE* result) = 0;
    // The desktop's mode: X8R8G8B8 at 32 bits, R5G6B5 at 16.
    virtual HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) = 0;
    // Display and back buffer formats are asked about separately because they may differ, for
    // instance when only the back buffer has alpha.
    virtual HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT displayFormat, D3DFORMAT backBufferFormat,
                                    BOOL windowed) = 0;
    virtual HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                                      D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) = 0;
    // Multisampling: D3DMULTISAMPLE_NONE passes, and the sample counts the test
    // profile offers (maxMultiSampleType); one quality level each.
    virtual HRESULT CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT format, BOOL windowed,
                                               D3DMULTISAMPLE_TYPE multiSample, DWORD* qualityLevels) = 0;
    // A depth format that is available by itself may still not work together with a render target
    // format, so this is asked in addition to CheckDeviceFormat.
    virtual HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                           D3DFORMAT renderTargetFormat, D3DFORMAT depthFormat) = 0;
    virtual HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) = 0;
    virtual HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags,
                                 D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** device) = 0;
};

// Adds to IDirect3D9 and keeps its methods, so code written for the plain interface can work with
// it.
struct IDirect3D9Ex : IDirect3D9 {
    virtual HRESULT GetAdapterDisplayModeEx(UINT adapter, D3DDISPLAYMODEEX* mode, DWORD* rotation) = 0;
    // Devices made here have no managed pool.
    virtual HRESULT CreateDeviceEx(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags,
                                   D3DPRESENT_PARAMETERS* parameters, D3DDISPLAYMODEEX* fullscreenMode,
                                   IDirect3DDevice9Ex** device) = 0;
};

// Exports of "d3d9.dll".
IDirect3D9* Direct3DCreate9(UINT sdkVersion);
// Reports failure through its HRESULT and hands the object out through result, whereas
// Direct3DCreate9 can only return a pointer.
HRESULT Direct3DCreate9Ex(UINT sdkVersion, IDirect3D9Ex** result);
using PFN_Direct3DCreate9 = IDirect3D9* (*)(UINT sdkVersion);
using PFN_Direct3DCreate9Ex = HRESULT (*)(UINT sdkVersion, IDirect3D9Ex** result);

// ---------------------------------------------------------------- DirectDraw 7
inline constexpr HRESULT DD_OK = 0;
// The same value as E_FAIL, so the two cannot be told apart, nor can DDERR_INVALIDPARAMS and
// E_INVALIDARG.
inline constexpr HRESULT DDERR_GENERIC = E_FAIL;
inline constexpr HRESULT DDERR_INVALIDPARAMS = E_INVALIDARG;
inline constexpr HRESULT DDERR_ALREADYINITIALIZED = static_cast<HRESULT>(0x88760005u);
inline constexpr HRESULT DDERR_NOTINITIALIZED = static_cast<HRESULT>(0x800401F0u);
// Numerically the common E_NOTIMPL, just as DDERR_NOTINITIALIZED is COM's own code for not
// initialised; neither has the 0x8876 upper half, so a test for that would miss them.
inline constexpr HRESULT DDERR_UNSUPPORTED = static_cast<HRESULT>(0x80004001u);

// Exclusive mode is asked for together with full screen, which makes 0x11; DDSCL_NORMAL is the
// choice for windowed use.
inline constexpr DWORD DDSCL_FULLSCREEN = 0x1;
inline constexpr DWORD DDSCL_NORMAL = 0x8;
inline constexpr DWORD DDSCL_EXCLUSIVE = 0x10;
inline constexpr DWORD DDWAITVB_BLOCKBEGIN = 0x1;
// Goes with the event argument of WaitForVerticalBlank, which the blocking flags on either side
// have no need of.
inline constexpr DWORD DDWAITVB_BLOCKBEGINEVENT = 0x2;
inline constexpr DWORD DDWAITVB_BLOCKEND = 0x4;

// Defined once elsewhere; the class id names what to create and the interface id below names the
// view of it, so they are not interchangeable.
extern CLSID const CLSID_DirectDraw7;
extern IID const IID_IDirectDraw7;

// Created through CoCreateInstance(CLSID_DirectDraw7, ..., IID_IDirectDraw7);
// Initialize(null) must come first. The display refreshes on a steady 60 Hz
// clock of the performance counter.
struct IDirectDraw7 : IUnknown {
    virtual HRESULT Initialize(GUID* driver) = 0;
    virtual HRESULT SetCooperativeLevel(HWND window, DWORD flags) = 0;
    // DDWAITVB_BLOCKBEGIN: returns at the next vertical blank.
    virtual HRESULT WaitForVerticalBlank(DWORD flags, HANDLE event) = 0;
    // Reports the state at the moment of the call and does not wait, so the answer may be out of
    // date when it is used.
    virtual HRESULT GetVerticalBlankStatus(BOOL* inBlank) = 0;
    // In hertz; at 60 one refresh lasts about 16.7 milliseconds.
    virtual HRESULT GetMonitorFrequency(DWORD* frequency) = 0;
};

// Why the last Direct3DCreate9 or Direct3DCreate9Ex offered a device or none
// (VUN2_ROAD, or OpenGL's renderer and whether it is a software rasteriser);
// empty before the first.
std::string GetDeviceRoadReason();

}  // namespace platform
