// GDI's fonts: logical fonts, memory device contexts, text metrics, glyph
// bitmaps, face enumeration and private font files. Faces come from
// fontconfig and files added with AddFontResourceExA; glyphs from FreeType.
#pragma once

#include "Gdi/Dib.h"
#include "PlatformTypes.h"

namespace platform {

struct HFONT__;
using HFONT = HFONT__*;

inline constexpr DWORD ANSI_CHARSET = 0;
inline constexpr DWORD DEFAULT_CHARSET = 1;
inline constexpr DWORD SHIFTJIS_CHARSET = 128;
inline constexpr DWORD HANGUL_CHARSET = 129;
inline constexpr DWORD GB2312_CHARSET = 134;
inline constexpr DWORD CHINESEBIG5_CHARSET = 136;

inline constexpr DWORD OUT_DEFAULT_PRECIS = 0;
inline constexpr DWORD CLIP_DEFAULT_PRECIS = 0;
inline constexpr DWORD NONANTIALIASED_QUALITY = 3;
inline constexpr DWORD FIXED_PITCH = 1;
inline constexpr int FW_NORMAL = 400;

inline constexpr int LF_FACESIZE = 32;
inline constexpr int LF_FULLFACESIZE = 64;

// A positive height is the cell height (ascent + descent), a negative one the
// em height, 0 a default of 16. An unknown face is replaced by a Japanese one;
// null only when no face at all is installed or creation is made to fail.
HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                  DWORD quality, DWORD pitchAndFamily, char const* face);

// Memory device contexts (the argument is ignored). A new context holds a
// stock font until another is selected.
HDC CreateCompatibleDC(HDC dc);
BOOL DeleteDC(HDC dc);
// Selects a font into a memory context; the previously selected font, or null
// for a context or object that is not one.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);

struct TEXTMETRICA {
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    LONG tmInternalLeading;
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
    LONG tmOverhang;
    LONG tmDigitizedAspectX;
    LONG tmDigitizedAspectY;
    BYTE tmFirstChar;
    BYTE tmLastChar;
    BYTE tmDefaultChar;
    BYTE tmBreakChar;
    BYTE tmItalic;
    BYTE tmUnderlined;
    BYTE tmStruckOut;
    BYTE tmPitchAndFamily;
    BYTE tmCharSet;
};

// The selected font's metrics in whole pixels, by GDI's rule: ascent and
// descent are the OS/2 table's usWinAscent and usWinDescent scaled and
// rounded each on its own.
BOOL GetTextMetricsA(HDC dc, TEXTMETRICA* metrics);

struct FIXED {
    WORD fract;
    std::int16_t value;
};
struct MAT2 {
    FIXED eM11;
    FIXED eM12;
    FIXED eM21;
    FIXED eM22;
};
struct GLYPHMETRICS {
    UINT gmBlackBoxX;
    UINT gmBlackBoxY;
    POINT gmptGlyphOrigin;  // left edge and top edge from the origin, y upward
    std::int16_t gmCellIncX;
    std::int16_t gmCellIncY;
};

inline constexpr UINT GGO_METRICS = 0;
inline constexpr UINT GGO_BITMAP = 1;
inline constexpr UINT GGO_GRAY4_BITMAP = 5;
inline constexpr UINT GGO_GRAY8_BITMAP = 6;
inline constexpr DWORD GDI_ERROR = 0xFFFFFFFFu;

// The glyph of a code page 932 character (lead x 256 + trail, or a single
// byte) in the selected font. Only the identity matrix is accepted. Bitmaps
// are rows top-down, each padded to 4 bytes: GGO_BITMAP one bit a pixel (high
// bit first), the grey formats one byte a pixel with levels 0-16 or 0-64.
// Returns the bitmap's size (pitch x rows); with no buffer only the size and
// metrics. A blank glyph has size 0 and a 1 x 1 box, as GDI reports it. A
// character the face lacks gives its missing-glyph box. GDI_ERROR for a bad
// context, format or matrix, a buffer smaller than the bitmap, or a glyph of
// a damaged face whose box reaches past 8 ems or 8 cell heights (the less)
// and 64 pixels.
DWORD GetGlyphOutlineA(HDC dc, UINT character, UINT format, GLYPHMETRICS* metrics, DWORD bufferSize,
                       void* buffer, MAT2 const* matrix);

struct LOGFONTA {
    LONG lfHeight;
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    char lfFaceName[LF_FACESIZE];
};

struct ENUMLOGFONTEXA {
    LOGFONTA elfLogFont;
    BYTE elfFullName[LF_FULLFACESIZE];
    BYTE elfStyle[LF_FACESIZE];
    BYTE elfScript[LF_FACESIZE];
};

inline constexpr DWORD TRUETYPE_FONTTYPE = 4;

// Called once per family and character set; the text metrics are not given
// here (null). Returning 0 stops the enumeration.
using FONTENUMPROCA = int (*)(ENUMLOGFONTEXA const* font, TEXTMETRICA const* metrics, DWORD fontType,
                              LPARAM parameter);

// Lists the families that support the LOGFONT's character set (all for
// DEFAULT_CHARSET), only the named one when a face name is given. Names are
// reported in English where a face has an English name; a family with
// Japanese support is listed once more with "@" before it (its vertical
// face). Returns the callback's last result (1 when it was never called).
int EnumFontFamiliesExA(HDC dc, LOGFONTA const* filter, FONTENUMPROCA callback, LPARAM parameter, DWORD flags);

inline constexpr DWORD FR_PRIVATE = 0x10;

// Adds the faces of a font file (a desktop-style code page 932 path, resolved
// as the file calls do) for this process. The number of faces added; 0 when
// the file is missing or not a font.
int AddFontResourceExA(char const* path, DWORD flags, void* reserved);
BOOL RemoveFontResourceExA(char const* path, DWORD flags, void* reserved);

}  // namespace platform
