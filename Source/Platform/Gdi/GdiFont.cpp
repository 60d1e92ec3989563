// GDI's fonts over FreeType (outlines, bitmaps) and fontconfig (installed
// faces), with GDI's own rules where the engine depends on them: cell heights
// and metrics from the OS/2 table's Windows ascent and descent, grey levels of
// 0-16 and 0-64, DWORD-aligned rows, code page 932 character codes and a
// Japanese face for any face that is not there.
#include "Gdi/Font.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include <iconv.h>
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <unordered_set>
#include <vector>

#include "Gdi/GdiFontState.h"
#include "Gdi/GdiInternal.h"
#include "Kernel/Kernel.h"

namespace platform {

// Provides GDI's fonts, memory device contexts, glyph bitmaps, font enumeration and private font
// files on top of FreeType and fontconfig. Creating a font resolves its name to a file and face
// index, trying the program's added faces, then the system's, then a substitute; Realise sizes the
// opened face and fills its metrics. A memory DC holds the selected font, through which
// GetGlyphOutlineA renders. The calls share one FontState and take its mutex before using it,
// while the helpers that receive the state expect it locked. Font and DC handles are looked up in
// the live sets before they are followed.
FontState& Fonts()
{
    static FontState state;
    return state;
}

// Kept apart from FontState with a mutex of its own, so a thread waiting at the gate does not hold
// up other font calls.
CreateFontGate& FontGate()
{
    static CreateFontGate gate;
    return gate;
}

namespace {

// A family as enumeration reports it.
struct FamilyEntry {
    std::string name;  // UTF-8
    // The names a requested face is matched against; `name` is the first of them.
    std::vector<std::string> allNames;
    bool japanese = false;
    bool latin = false;
};

// Blocks while the gate is held. The wait releases the gate's mutex as it sleeps, so `waiting` can
// be read and `held` changed meanwhile. Must run before the state's mutex is taken.
void PassCreateFontGate()
{
    CreateFontGate& gate = FontGate();
    std::unique_lock lock(gate.mutex);
    gate.waiting += 1;
    gate.opened.wait(lock, [&gate] { return !gate.held; });
    gate.waiting -= 1;
}

// Opens the library and the converter on first use and keeps them. What failed to open stays at
// its unopened value, so a later call tries again.
bool Ready(FontState& state)
{
    if (state.library == nullptr && FT_Init_FreeType(&state.library) != 0) {
        state.library = nullptr;
        return false;
    }
    if (state.toUtf32 == reinterpret_cast<iconv_t>(-1)) {
        // The byte order is named because GlyphIndex puts the character together from the low byte
        // up, and because plain UTF-32 could put a byte order mark in front.
        state.toUtf32 = iconv_open("UTF-32LE", "CP932");
    }
    return state.toUtf32 != reinterpret_cast<iconv_t>(-1);
}

bool SameName(std::string const& a, std::string const& b) { return ::strcasecmp(a.c_str(), b.c_str()) == 0; }

// A comparison of leading text. Without the test for an empty folder, the empty prefix would match
// every file and hide them all.
bool Hidden(FontState const& state, std::string const& file)
{
    return !state.hiddenFolder.empty() && file.compare(0, state.hiddenFolder.size(), state.hiddenFolder) == 0;
}

// Only an exact language match counts; one that differs in territory does not. The language set
// stays the pattern's property and is not freed here.
bool LangSetHas(FcPattern* pattern, char const* lang)
{
    FcLangSet* langs = nullptr;
    return FcPatternGetLangSet(pattern, FC_LANG, 0, &langs) == FcResultMatch &&
           FcLangSetHasLang(langs, reinterpret_cast<FcChar8 const*>(lang)) == FcLangEqual;
}

// Copies the text, since fontconfig's pointer lasts only as long as the pattern. A missing value
// gives an empty string, which FamilyNames takes as the end of the list.
std::string PatternString(FcPattern* pattern, char const* object, int n)
{
    FcChar8* value = nullptr;
    if (FcPatternGetString(pattern, object, n, &value) != FcResultMatch || value == nullptr) {
        return {};
    }
    return reinterpret_cast<char const*>(value);
}

// The family names of a fontconfig pattern, the English one first.
std::vector<std::string> FamilyNames(FcPattern* pattern)
{
    std::vector<std::string> names;
    for (int n = 0;; ++n) {
        std::string family = PatternString(pattern, FC_FAMILY, n);
        if (family.empty()) {
            break;
        }
        // Names and their languages are parallel lists in the pattern, so the same n reads both. A
        // family listed in Japanese first and English second comes out English first, and callers
        // use the front as its name.
        if (PatternString(pattern, FC_FAMILYLANG, n) == "en") {
            names.insert(names.begin(), family);
        } else {
            names.push_back(family);
        }
    }
    return names;
}

// The index picks one face out of a collection file, which holds several.
struct FaceLocation {
    std::string file;
    int index = 0;
};

// The private face that answers to `name` (any of its family names).
bool FindPrivateFace(FontState const& state, std::string const& name, FaceLocation* out)
{
    // When two added faces share a name, the one added earlier wins.
    for (auto const& face : state.privateFaces) {
        for (auto const& family : face.families) {
            if (SameName(family, name)) {
                *out = {face.file, face.index};
                return true;
            }
        }
    }
    return false;
}

// Visits the faces matching the filter until `visit` returns false. The patterns belong to the set
// and die with it, so a visitor must copy what it keeps.
template <typename Visit>
void ForEachSystemFace(FcPattern* filter, Visit visit)
{
    // The patterns carry only the properties listed here; a visitor that needs another one must
    // have it added.
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_FAMILYLANG, FC_FILE, FC_INDEX, FC_LANG, FC_SPACING, FC_CHARSET, nullptr);
    FcFontSet* set = FcFontList(nullptr, filter, objects);
    FcObjectSetDestroy(objects);
    if (set == nullptr) {
        return;
    }
    for (int i = 0; i < set->nfont; ++i) {
        if (!visit(set->fonts[i])) {
            break;
        }
    }
    FcFontSetDestroy(set);
}

// The index stays 0 when the pattern has none; only a missing file makes this fail.
bool Location(FcPattern* pattern, FaceLocation* out)
{
    out->file = PatternString(pattern, FC_FILE, 0);
    int index = 0;
    FcPatternGetInteger(pattern, FC_INDEX, 0, &index);
    out->index = index;
    return !out->file.empty();
}

// fontconfig narrows the list by family, then SameName decides on each name, so a match follows
// the same rule as for private faces. Hidden files are passed over and the search goes on.
bool FindSystemFace(FontState const& state, std::string const& name, FaceLocation* out)
{
    FcPattern* filter = FcPatternCreate();
    FcPatternAddString(filter, FC_FAMILY, reinterpret_cast<FcChar8 const*>(name.c_str()));
    bool found = false;
    ForEachSystemFace(filter, [&](FcPattern* font) {
        FaceLocation location;
        if (!Location(font, &location) || Hidden(state, location.file)) {
            return true;
        }
        for (auto const& family : FamilyNames(font)) {
            if (SameName(family, name)) {
                *out = location;
                found = true;
                return false;
            }
        }
        return true;
    });
    FcPatternDestroy(filter);
    return found;
}

// A face of the system that a missing face may become.
struct SystemFace {
    std::string family;  // the English name
    FaceLocation location;
    bool japanese = false;
    bool ascii = false;  // draws the single-byte half of code page 932
    bool fixedPitch = false;
};

// Fallback faces such as Droid Sans Fallback cover Japanese but not the
// Latin letters and digits, which a Japanese GDI face always has.
bool CoversAscii(FcPattern* pattern)
{
    FcCharSet* chars = nullptr;
    if (FcPatternGetCharSet(pattern, FC_CHARSET, 0, &chars) != FcResultMatch || chars == nullptr) {
        return false;
    }
    // Starts after the space, so a face is not turned down for lacking that one.
    for (FcChar32 c = 0x21; c < 0x7F; ++c) {
        if (FcCharSetHasChar(chars, c) == FcFalse) {
            return false;
        }
    }
    return true;
}

// A face without a spacing property counts as proportional. Anything else counts as fixed,
// including dual-width faces, whose full-width glyphs are twice as wide as the half-width ones.
bool FixedSpacing(FcPattern* pattern)
{
    int spacing = FC_PROPORTIONAL;
    return FcPatternGetInteger(pattern, FC_SPACING, 0, &spacing) == FcResultMatch && spacing != FC_PROPORTIONAL;
}

// GDI's font mapper for a face it does not have, independent of which other
// faces a machine happens to have and of how it ranks them: a Japanese face
// the program added (of the asked pitch first), else a Japanese face of the
// system that also draws ASCII, then one that does not (of the asked pitch
// first, by family name, file and index), else any face the program added,
// else any face at all.
bool SubstituteFace(FontState const& state, bool fixedPitch, FaceLocation* out)
{
    // The first pass wants the asked pitch and the second takes either, so pitch is a preference
    // and never rules a Japanese face out.
    for (bool pitchMatters : {true, false}) {
        for (auto const& face : state.privateFaces) {
            if (face.japanese && (!pitchMatters || face.fixedPitch == fixedPitch)) {
                *out = {face.file, face.index};
                return true;
            }
        }
    }
    std::vector<SystemFace> faces;
    FcPattern* everything = FcPatternCreate();
    ForEachSystemFace(everything, [&](FcPattern* font) {
        SystemFace face;
        std::vector<std::string> const names = FamilyNames(font);
        // A nameless face is skipped because the sort and the final choice rest on a name, and
        // front() needs one.
        if (!names.empty() && Location(font, &face.location) && !Hidden(state, face.location.file)) {
            face.family = names.front();
            face.japanese = LangSetHas(font, "ja");
            face.ascii = CoversAscii(font);
            face.fixedPitch = FixedSpacing(font);
            faces.push_back(face);
        }
        return true;
    });
    FcPatternDestroy(everything);
    // fontconfig's listing order is not fixed, so sorting is what makes the same set of faces
    // yield the same substitute.
    std::sort(faces.begin(), faces.end(), [](SystemFace const& a, SystemFace const& b) {
        return std::tie(a.family, a.location.file, a.location.index) < std::tie(b.family, b.location.file, b.location.index);
    });
    // ASCII is the outer loop and so outranks pitch. When a fixed face is asked for, a
    // proportional Japanese face with ASCII beats a fixed one without it.
    for (bool asciiMatters : {true, false}) {
        for (bool pitchMatters : {true, false}) {
            for (auto const& face : faces) {
                if (face.japanese && (!asciiMatters || face.ascii) && (!pitchMatters || face.fixedPitch == fixedPitch)) {
                    *out = face.location;
                    return true;
                }
            }
        }
    }
    if (!state.privateFaces.empty()) {
        *out = {state.privateFaces.front().file, state.privateFaces.front().index};
        return true;
    }
    if (!faces.empty()) {
        *out = faces.front().location;
        return true;
    }
    return false;
}

// Whether GDI draws the face emboldened for the asked weight: when the
// weight asked is at least 200 above the face's own.
bool NeedsEmboldening(FT_Face face, int weight)
{
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    // A missing or zero weight counts as normal, 400. Asking 700 of such a face gives a difference
    // of 300 and emboldens; asking 700 of a 600 face does not.
    int faceWeight = os2 != nullptr && os2->usWeightClass != 0 ? os2->usWeightClass : FW_NORMAL;
    return weight - faceWeight >= 200;
}

// Sizes the face for GDI's height and fills the text metrics.
bool Realise(HFONT font, int height, int weight, DWORD charSet)
{
    FT_Face face = font->face;
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    auto* hhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
    // Guards the divisions by the em size below against a face that reports none.
    double units = face->units_per_EM > 0 ? face->units_per_EM : 2048;
    double winAscent = 0;
    double winDescent = 0;
    // FreeType marks an absent OS/2 table with version 0xFFFF. The horizontal header and then the
    // bounding box stand in for it; both count descent as negative, so the sign is turned to keep
    // winDescent a distance below the baseline.
    if (os2 != nullptr && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
        winAscent = os2->usWinAscent;
        winDescent = os2->usWinDescent;
    } else if (hhea != nullptr && hhea->Ascender - hhea->Descender > 0) {
        winAscent = hhea->Ascender;
        winDescent = -hhea->Descender;
    } else {
        winAscent = face->bbox.yMax;
        winDescent = -face->bbox.yMin;
    }
    if (winAscent + winDescent <= 0) {
        return false;
    }
    // A positive height is the whole cell, a negative one the em itself, and zero means a cell of
    // 16. With 1000 units per em, ascent 1000 and descent 250, height 20 gives an em of 20 * 1000
    // / 1250 = 16, while height -20 gives an em of 20 and so a cell of 25.
    int cell = height == 0 ? 16 : height;
    double em = cell > 0 ? cell * units / (winAscent + winDescent) : -cell;
    double scale = em / units;
    // FreeType takes 1/64 points, and at 72 dpi a point is a pixel, so an em of 16 pixels is
    // passed as 1024.
    if (FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(std::lround(em * 64)), 72, 72) != 0) {
        return false;
    }
    font->embolden = NeedsEmboldening(face, weight);
    TEXTMETRICA& m = font->metrics;
    m = {};
    m.tmAscent = static_cast<LONG>(std::lround(winAscent * scale));
    m.tmDescent = static_cast<LONG>(std::lround(winDescent * scale));
    // Summed from the rounded parts so that ascent and descent always add up to it, which can miss
    // the asked height by one: 10.5 and 4.5 round to 11 and 5, giving 16 for a cell of 15.
    m.tmHeight = m.tmAscent + m.tmDescent;
    m.tmInternalLeading = std::max<LONG>(0, m.tmHeight - static_cast<LONG>(std::lround(em)));
    if (hhea != nullptr) {
        // The line gap less whatever the Windows cell already adds over the header's own span. A
        // gap of 200 with a cell of 1250 against 1150 leaves 100 units; a negative rest becomes 0.
        double gap = hhea->Line_Gap - ((winAscent + winDescent) - (hhea->Ascender - hhea->Descender));
        m.tmExternalLeading = std::max<LONG>(0, static_cast<LONG>(std::lround(gap * scale)));
        m.tmMaxCharWidth = static_cast<LONG>(std::lround(hhea->advance_Width_Max * scale));
    } else {
        m.tmMaxCharWidth = static_cast<LONG>(std::lround((face->bbox.xMax - face->bbox.xMin) * scale));
    }
    m.tmAveCharWidth = os2 != nullptr ? static_cast<LONG>(std::lround(os2->xAvgCharWidth * scale)) : m.tmMaxCharWidth / 2;
    if (font->embolden) {
        // Matches the extra pixel of advance and box that RenderGlyph gives an emboldened glyph.
        m.tmMaxCharWidth += 1;
        m.tmAveCharWidth += 1;
    }
    // Reports the asked weight only when it is simulated; otherwise the face's own, whatever was
    // asked.
    m.tmWeight = font->embolden ? weight : (os2 != nullptr ? os2->usWeightClass : FW_NORMAL);
    m.tmDigitizedAspectX = 96;
    m.tmDigitizedAspectY = 96;
    m.tmFirstChar = 0x20;
    m.tmLastChar = 0xFC;
    m.tmDefaultChar = 0x1F;
    m.tmBreakChar = 0x20;
    m.tmItalic = font->italic ? 1 : 0;
    m.tmPitchAndFamily = FT_IS_FIXED_WIDTH(face) ? 0 : 1;  // GDI's bit set means variable pitch
    m.tmCharSet = static_cast<BYTE>(charSet == DEFAULT_CHARSET ? SHIFTJIS_CHARSET : charSet);
    return true;
}

// Frees the face and the object but clears no references: the live set, the DCs and the cached
// glyph are the caller's business.
void DestroyFont(HFONT font)
{
    if (font->face != nullptr) {
        FT_Done_Face(font->face);
    }
    delete font;
}

// Needs Ready to have succeeded, as it opens the face with the state's library. An empty name goes
// straight to the substitute. Returns null when there is no face at all or the chosen one cannot
// be opened or sized.
HFONT NewFont(FontState& state, std::string const& faceName, int height, int weight, bool italic, DWORD charSet,
              bool fixedPitch)
{
    FaceLocation location;
    if (faceName.empty() || (!FindPrivateFace(state, faceName, &location) && !FindSystemFace(state, faceName, &location))) {
        if (!SubstituteFace(state, fixedPitch, &location)) {
            return nullptr;
        }
    }
    auto font = std::make_unique<HFONT__>();
    if (FT_New_Face(state.library, location.file.c_str(), location.index, &font->face) != 0) {
        font->face = nullptr;
        return nullptr;
    }
    font->file = location.file;
    font->faceIndex = location.index;
    // Set before Realise, which copies it into the metrics.
    font->italic = italic;
    if (!Realise(font.get(), height, weight, charSet)) {
        // The FreeType face is open by now, and DestroyFont closes it together with the object.
        DestroyFont(font.release());
        return nullptr;
    }
    HFONT result = font.release();
    // Registered last, so the live set holds only fonts that are ready for use.
    state.liveFonts.insert(result);
    return result;
}

// The handle is compared as a bare pointer and not followed, so a deleted DC or one of another
// kind gives null.
MemoryDc* LiveDc(FontState& state, HDC dc)
{
    auto* memory = reinterpret_cast<MemoryDc*>(dc);
    return state.liveDcs.count(memory) != 0 ? memory : nullptr;
}

// FreeType's glyph index of a code page 932 code (lead x 256 + trail or one
// byte); 0, the missing glyph, when it does not convert or the face lacks it.
FT_UInt GlyphIndex(FontState& state, FT_Face face, UINT code, FT_ULong* unicode)
{
    char bytes[2];
    size_t length = 0;
    // 0x82A0 becomes the bytes 82 A0, which convert to U+3042; 0x41 stays a single byte.
    if (code > 0xFF) {
        bytes[length++] = static_cast<char>((code >> 8) & 0xFF);
    }
    bytes[length++] = static_cast<char>(code & 0xFF);
    unsigned char out[8] = {};
    char* in = bytes;
    size_t inLeft = length;
    char* outPointer = reinterpret_cast<char*>(out);
    size_t outLeft = sizeof out;
    // With null arguments iconv returns to its initial state, so an earlier failed conversion
    // cannot affect this one.
    iconv(state.toUtf32, nullptr, nullptr, nullptr, nullptr);
    size_t result = iconv(state.toUtf32, &in, &inLeft, &outPointer, &outLeft);
    // Exactly one character must come out, that is 4 of the 8 bytes, with no input left over.
    if (result == static_cast<size_t>(-1) || inLeft != 0 || outLeft != sizeof out - 4) {
        *unicode = 0;
        return 0;
    }
    *unicode = out[0] | out[1] << 8 | out[2] << 16 | static_cast<FT_ULong>(out[3]) << 24;
    return FT_Get_Char_Index(face, *unicode);
}

// Fixed-point numbers split into whole and fraction, so 1.0 is value 1 with fract 0. A null matrix
// is not taken as identity.
bool IsIdentity(MAT2 const* m)
{
    return m != nullptr && m->eM11.value == 1 && m->eM11.fract == 0 && m->eM22.value == 1 && m->eM22.fract == 0 &&
           m->eM12.value == 0 && m->eM12.fract == 0 && m->eM21.value == 0 && m->eM21.fract == 0;
}

// No pixel covered: also an outline too thin to touch a pixel centre.
bool Empty(FT_Bitmap const& bitmap)
{
    for (unsigned y = 0; y < bitmap.rows; ++y) {
        BYTE const* row = bitmap.buffer + static_cast<std::ptrdiff_t>(y) * bitmap.pitch;
        // Mono rows pack 8 pixels into a byte, grey ones use a byte each. Only bytes that hold
        // pixels are looked at, not the padding up to the pitch.
        unsigned bytes = bitmap.pixel_mode == FT_PIXEL_MODE_MONO ? (bitmap.width + 7) / 8 : bitmap.width;
        if (std::any_of(row, row + bytes, [](BYTE b) { return b != 0; })) {
            return false;
        }
    }
    return true;
}

// A damaged face's outline can reach far past its em and its cell, and every
// pixel of its box costs the renderer and whoever reads the bitmap; real
// glyphs stay within a few of both. Both bound it: a face can claim a cell of
// a hundredth of its em, or leading that makes its cell many ems tall.
constexpr long kGlyphBoxSpans = 8;
// In pixels; keeps the limit from becoming too tight at tiny sizes, where a few ems are only a
// handful of pixels.
constexpr long kGlyphBoxSlack = 64;

// Uses the control box, which is quick to get and never smaller than the true outline. Coordinates
// are in 1/64 pixel, hence the division. With 16 pixels per em and a cell of 20, the limit is 8 *
// 16 + 64 = 192 pixels each way.
bool SensibleBox(FT_Outline const& outline, long ppem, long cellHeight)
{
    FT_BBox box{};
    FT_Outline_Get_CBox(&outline, &box);
    long const limit = kGlyphBoxSpans * std::max(std::min(ppem, cellHeight), 0L) + kGlyphBoxSlack;
    return (box.xMax - box.xMin) / 64 <= limit && (box.yMax - box.yMin) / 64 <= limit;
}

// Tells whether this call has to fail, and uses up one count. With 2 failures and 3 successes
// before them, calls 1 to 3 pass, calls 4 and 5 fail, and later ones pass again.
bool TakeOutlineFailure(FontState& state)
{
    if (state.outlineFailures <= 0) {
        return false;
    }
    if (state.outlineSuccessesBeforeFailure > 0) {
        --state.outlineSuccessesBeforeFailure;
        return false;
    }
    --state.outlineFailures;
    return true;
}

// A face of a file for AddFontResourceExA: its names and languages.
bool QueryFace(std::string const& file, int index, PrivateFace* face, int* count)
{
    int faces = 0;
    // Also reports how many faces the file holds, which AddFontResourceExA uses as its loop bound.
    // The names are copied out before the pattern is destroyed.
    FcPattern* pattern = FcFreeTypeQuery(reinterpret_cast<FcChar8 const*>(file.c_str()), index, nullptr, &faces);
    if (pattern == nullptr) {
        return false;
    }
    face->file = file;
    face->index = index;
    face->families = FamilyNames(pattern);
    face->japanese = LangSetHas(pattern, "ja");
    face->latin = LangSetHas(pattern, "en");
    face->fixedPitch = FixedSpacing(pattern);
    *count = faces;
    FcPatternDestroy(pattern);
    return !face->families.empty();
}

// `script` is the text handed to the enumeration callback with the character set.
struct CharSetLang {
    DWORD charSet;
    char const* lang;
    char const* script;
};
constexpr CharSetLang kCharSetLangs[] = {
    {ANSI_CHARSET, "en", "Western"},         {SHIFTJIS_CHARSET, "ja", "Japanese"},
    {HANGUL_CHARSET, "ko", "Hangul"},        {GB2312_CHARSET, "zh-cn", "CHINESE_GB2312"},
    {CHINESEBIG5_CHARSET, "zh-tw", "CHINESE_BIG5"},
};

// `size` counts the terminator and must be at least 1. With size 32, a name of 16 double-byte
// characters has room for 31 bytes; the loop stops at 30, so 15 whole characters are copied.
void CopyName(std::string const& utf8Name, char* out, std::size_t size)
{
    std::string text = Utf8ToCp932(utf8Name.c_str());
    std::size_t length = std::min(text.size(), size - 1);
    // Never cut a double-byte character in half.
    std::size_t cut = 0;
    for (std::size_t i = 0; i < length;) {
        std::size_t step = IsDBCSLeadByte(static_cast<BYTE>(text[i])) ? 2 : 1;
        if (i + step > length) {
            break;
        }
        i += step;
        cut = i;
    }
    std::memcpy(out, text.data(), cut);
    out[cut] = '\0';
}

// Renders a glyph as GetGlyphOutlineA hands it out.
bool RenderGlyph(FontState& state, HFONT font, UINT character, UINT format, GlyphPicture* out)
{
    bool mono = format == GGO_BITMAP;
    // The top level itself is used, so GGO_GRAY4_BITMAP has 17 values, 0 to 16, and the other grey
    // format 65.
    int levels = format == GGO_GRAY4_BITMAP ? 16 : 64;
    FT_Face face = font->face;
    FT_ULong unicode = 0;
    FT_UInt glyph = GlyphIndex(state, face, character, &unicode);
    // Embedded bitmaps are skipped because the slant below needs an outline to work on.
    FT_Int32 flags = FT_LOAD_NO_BITMAP | (mono ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_NORMAL);
    if (FT_Load_Glyph(face, glyph, flags) != 0) {
        return false;
    }
    FT_GlyphSlot slot = face->glyph;
    if (font->italic && slot->format == FT_GLYPH_FORMAT_OUTLINE) {
        // The second number is about 0.21 in 16.16 fixed point: a point 100 units above the
        // baseline moves 21 to the right. Has to come before rendering, which replaces the outline
        // with a bitmap.
        FT_Matrix shear{0x10000, 0x3666, 0, 0x10000};  // about 12 degrees
        FT_Outline_Transform(&slot->outline, &shear);
    }
    // Control codes have no picture in GDI.
    bool blank = unicode != 0 && unicode < 0x20;
    // Measured before rendering, as the size of the box is what makes rendering costly. Blank
    // characters skip both steps and keep only their advance.
    if (!blank && slot->format == FT_GLYPH_FORMAT_OUTLINE &&
        !SensibleBox(slot->outline, face->size->metrics.y_ppem, font->metrics.tmHeight)) {
        return false;
    }
    if (!blank && FT_Render_Glyph(slot, mono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL) != 0) {
        return false;
    }
    FT_Bitmap const& bitmap = slot->bitmap;
    // GDI's simulated bold: every row ORed with itself one pixel to the right,
    // one pixel more of box and advance.
    int bold = font->embolden ? 1 : 0;
    GLYPHMETRICS& m = out->metrics;
    // The advance is in 1/64 pixel and rounded to nearest: 672, or 10.5 pixels, gives (672 + 32)
    // >> 6 = 11.
    m.gmCellIncX = static_cast<std::int16_t>(((slot->advance.x + 32) >> 6) + bold);
    m.gmCellIncY = 0;
    out->bits.clear();
    // A glyph without ink has a 1 by 1 box and no bytes, so GetGlyphOutlineA returns size 0 for
    // it, yet with a valid advance.
    if (blank || Empty(bitmap)) {
        m.gmBlackBoxX = 1;
        m.gmBlackBoxY = 1;
        m.gmptGlyphOrigin = {0, 0};
        return true;
    }
    UINT width = bitmap.width + bold;
    m.gmBlackBoxX = width;
    m.gmBlackBoxY = bitmap.rows;
    m.gmptGlyphOrigin = {slot->bitmap_left, slot->bitmap_top};
    // Rows fill whole DWORDs: 33 mono pixels take 8 bytes, and 5 grey pixels also take 8.
    DWORD pitch = mono ? (width + 31) / 32 * 4 : (width + 3) / 4 * 4;
    // Filled with zeros so the padding, and the extra column of a bold glyph before it is ORed in,
    // start out empty.
    out->bits.assign(static_cast<std::size_t>(pitch) * bitmap.rows, 0);
    for (unsigned y = 0; y < bitmap.rows; ++y) {
        BYTE const* row = bitmap.buffer + static_cast<std::ptrdiff_t>(y) * bitmap.pitch;
        BYTE* target = out->bits.data() + static_cast<std::size_t>(y) * pitch;
        if (mono) {
            unsigned bytes = (bitmap.width + 7) / 8;
            std::memcpy(target, row, bytes);
            // The leftmost pixel is the highest bit, so moving right is a right shift, with the
            // lowest bit of the byte before carried into the top. It reads the source row and not
            // the target, otherwise the smear would run on past one pixel.
            for (unsigned i = 0; bold != 0 && i < bytes; ++i) {
                target[i] |= static_cast<BYTE>(row[i] >> 1 | (i > 0 ? row[i - 1] << 7 : 0));
            }
            // Catches the pixel pushed out of the last byte. A 32-pixel row fills 4 bytes, its
            // bold copy needs a 33rd pixel, and the pitch has grown to 8 to hold it.
            if (bold != 0 && bytes < pitch) {
                target[bytes] |= static_cast<BYTE>(row[bytes - 1] << 7);
            }
            continue;
        }
        int previous = 0;
        for (unsigned x = 0; x < width; ++x) {
            // The added bold column lies past the source row and counts as 0, so it shows only
            // what the pixel to its left spreads.
            int value = x < bitmap.width ? row[x] : 0;
            // Scales 0-255 to the format's levels: with 16 levels, 128 gives (2048 + 127) / 255 =
            // 8 and 255 gives 16.
            int level = std::min(levels, (std::max(value, bold != 0 ? previous : 0) * levels + 127) / 255);
            target[x] = static_cast<BYTE>(level);
            // Keeps the source value, not the widened one, so that the boldness reaches just one
            // pixel.
            previous = value;
        }
    }
    return true;
}

}  // namespace

HFONT CreateFontA(int height, int, int, int, int weight, DWORD italic, DWORD, DWORD, DWORD charSet, DWORD, DWORD,
                  DWORD, DWORD pitchAndFamily, char const* face)
{
    // Before the lock below; a thread held at the gate with the state locked would stop every
    // other font call.
    PassCreateFontGate();
    FontState& state = Fonts();
    std::lock_guard lock(state.mutex);
    if (state.createFontFailures > 0) {
        --state.createFontFailures;
        return nullptr;
    }
    if (!Ready(state)) {
        return nullptr;
    }
    // Face names arrive in code page 932, while fontconfig's and the stored family names are
    // UTF-8.
    std::string name = face != nullptr ? Cp932ToUtf8(face) : std::string();
    // The low two bits of pitchAndFamily hold the pitch, the rest the family. Pitch only matters
    // when a substitute is chosen.
    return NewFont(state, name, height, weight <= 0 ? FW_NORMAL : weight, italic != 0, charSet,
                   (pitchAndFamily & 3) == FIXED_PITCH);
}

bool DeleteFontObject(HGDIOBJ object)
{
    FontState& state = Fonts();
    std::lock_guard lock(state.mutex);
    auto font = static_cast<HFONT>(object);
    // The erase is also the check: an unknown or already deleted handle removes nothing and is
    // refused. The stock font is refused because DCs fall back on it.
    if (font == state.stockFont || state.liveFonts.erase(font) == 0) {
        return false;
    }
    // A later font may be allocated at the same address, and would then be served the old font's
    // picture.
    if (state.lastGlyph.font == font) {
        state.lastGlyph.font = nullptr;
    }
    // DCs that still have the font selected go back to the stock font and are not left with a
    // dangling pointer.
    for (MemoryDc* dc : state.liveDcs) {
        if (dc->font == font) {
            dc->font = state.stockFont;
        }
    }
    DestroyFont(font);
    return true;
}

HDC CreateCompatibleDC(HDC)
{
    FontState& state = Fonts();
    std::lock_guard lock(state.mutex);
    if (state.dcFailures > 0) {
        --state.dcFailures;
        return nullptr;
    }
    if (!Ready(state)) {
        return nullptr;
    }
    // Made once, on the first DC, and taken out of the live set as it is not the program's to
    // delete. If none can be made the DC has a null font, which the metrics and outline calls
    // check for, and the next DC tries again.
    if (state.stockFont == nullptr) {
        state.stockFont = NewFont(state, "", 16, FW_NORMAL, false, DEFAULT_CHARSET, true);
        state.liveFonts.erase(state.stockFont);
    }
    auto* dc = new MemoryDc;
    dc->font = state.stockFont;
    state.liveDcs.insert(dc);
    return reinterpret_cast<HDC>(dc);
}

// Only the DC goes; the font selected into it stays alive and still has to be deleted by its
// owner.
BOOL DeleteDC(HDC dc)
{
    FontState& state = Fonts();
    std::lock_guard lock(state.mutex);
    MemoryDc* memory = LiveDc(state, dc);
    if (memory == nullptr) {
        return FALSE_;
    }
    state.liveDcs.erase(memory);
    delete memory;
    return TRUE_;
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object)
{
    FontState& state = Fonts();
    std::lock_guard lock(state.mutex);
    MemoryDc* memory = LiveDc(state, dc);
    auto font = static_cast<HFONT>(object);
    // The stock font is accepted besides the live ones, so a program can put back the font it got
    // from its first SelectObject.
    if (memory == nullptr || (font != state.stockFont && state.liveFonts.count(font) == 0)) {
        return nullptr;
    }
    HFONT previous = memory->font;
    memory->font = font;
    return previous;
}

BOOL GetTextMetricsA(HDC dc, TEXTMETRICA* metrics)
{
    FontState& state = Fonts();
    std::lock_guard lock(state.mutex);
    MemoryDc* memory = LiveDc(state, dc);
    if (memory == nullptr || memory->font == nullptr || metrics == nullptr) {
        return FALSE_;
    }
    *metrics = memory->font->metrics;
    return TRUE_;
}

DWORD GetGlyphOutlineA(HDC dc, UINT character, UINT format, GLYPHMETRICS* metrics, DWORD bufferSize, void* buffer,
                       MAT2 const* matrix)
{
    FontState& state = Fonts();
    std::lock_guard lock(state.mutex);
    ++state.outlineCalls;
    MemoryDc* memory = LiveDc(state, dc);
    bool known = format == GGO_BITMAP || format == GGO_GRAY4_BITMAP || format == GGO_GRAY8_BITMAP;
    // TakeOutlineFailure stands last so that a call refused for another reason does not use up a
    // count.
    if (memory == nullptr || memory->font == nullptr || metrics == nullptr || !IsIdentity(matrix) || !known ||
        TakeOutlineFailure(state)) {
        return GDI_ERROR;
    }
    HFONT font = memory->font;
    GlyphPicture& last = state.lastGlyph;
    // Callers usually ask twice, first without a buffer for the size and then for the bits; the
    // kept picture saves the second rendering.
    if (last.font != font || last.code != character || last.format != format) {
        // Rendering writes into the kept picture, so it is marked invalid first; a failure halfway
        // must not leave it looking like the earlier glyph.
        last.font = nullptr;
        if (!RenderGlyph(state, font, character, format, &last)) {
            return GDI_ERROR;
        }
        last.font = font;
        last.code = character;
        last.format = format;
    }
    *metrics = last.metrics;
    auto size = static_cast<DWORD>(last.bits.size());
    // The metrics are already filled in, so a query for the size alone gets both.
    if (buffer == nullptr || bufferSize == 0 || size == 0) {
        return size;
    }
    if (bufferSize < size) {
        return GDI_ERROR;
    }
    std::memcpy(buffer, last.bits.data(), size);
    return size;
}

int EnumFontFamiliesExA(HDC, LOGFONTA const* filter, FONTENUMPROCA callback, LPARAM parameter, DWORD)
{
    if (filter == nullptr || callback == nullptr) {
        return 0;
    }
    // Collected under the lock and reported after it is released, because the callback may call
    // font functions that take the same mutex.
    std::vector<FamilyEntry> families;
    {
        FontState& state = Fonts();
        std::lock_guard lock(state.mutex);
        auto add = [&](std::vector<std::string> const& names, bool japanese, bool latin) {
            if (names.empty()) {
                return;
            }
            // Faces of one family, such as regular and bold, become one entry that has a language
            // if any of them does.
            for (auto& known : families) {
                if (SameName(known.name, names.front())) {
                    known.japanese |= japanese;
                    known.latin |= latin;
                    return;
                }
            }
            families.push_back({names.front(), names, japanese, latin});
        };
        for (auto const& face : state.privateFaces) {
            add(face.families, face.japanese, face.latin);
        }
        FcPattern* everything = FcPatternCreate();
        ForEachSystemFace(everything, [&](FcPattern* font) {
            if (!Hidden(state, PatternString(font, FC_FILE, 0))) {
                add(FamilyNames(font), LangSetHas(font, "ja"), LangSetHas(font, "en"));
            }
            return true;
        });
        FcPatternDestroy(everything);
    }
    // The name may fill its field without a terminator, so the length is bounded before it is
    // copied.
    std::string wanted = Cp932ToUtf8(std::string(filter->lfFaceName, strnlen(filter->lfFaceName, LF_FACESIZE)).c_str());
    // A leading @ asks for the face turned for vertical writing. It is not part of the family
    // name, so it is removed before matching.
    bool vertical = !wanted.empty() && wanted[0] == '@';
    if (vertical) {
        wanted.erase(0, 1);
    }
    // Returned as it is when no family matches and the callback never runs.
    int result = 1;
    for (auto const& family : families) {
        if (!wanted.empty() &&
            std::none_of(family.allNames.begin(), family.allNames.end(), [&](auto const& n) { return SameName(n, wanted); })) {
            continue;
        }
        for (auto const& charSet : kCharSetLangs) {
            if (filter->lfCharSet != DEFAULT_CHARSET && filter->lfCharSet != charSet.charSet) {
                continue;
            }
            // A Japanese family is reported under the ANSI set too, even without English support.
            // Character sets other than these two count as unsupported.
            bool supported = charSet.charSet == SHIFTJIS_CHARSET ? family.japanese
                           : charSet.charSet == ANSI_CHARSET    ? family.latin || family.japanese
                                                                : false;
            if (!supported) {
                continue;
            }
            // A Japanese family is reported upright and then with an @ in front; a request by name
            // gets only the form it asked for.
            for (int turned = 0; turned < (family.japanese ? 2 : 1); ++turned) {
                if (!wanted.empty() && (turned == 1) != vertical) {
                    continue;
                }
                ENUMLOGFONTEXA entry{};
                std::string name = (turned == 1 ? "@" : "") + family.name;
                CopyName(name, entry.elfLogFont.lfFaceName, LF_FACESIZE);
                CopyName(name, reinterpret_cast<char*>(entry.elfFullName), LF_FULLFACESIZE);
                std::strcpy(reinterpret_cast<char*>(entry.elfStyle), "Regular");
                std::strcpy(reinterpret_cast<char*>(entry.elfScript), charSet.script);
                entry.elfLogFont.lfCharSet = static_cast<BYTE>(charSet.charSet);
                entry.elfLogFont.lfWeight = FW_NORMAL;
                entry.elfLogFont.lfPitchAndFamily = FIXED_PITCH;
                // The metrics argument is null, so the callback must not read through it. A return
                // of 0 ends the enumeration at once.
                result = callback(&entry, nullptr, TRUETYPE_FONTTYPE, parameter);
                if (result == 0) {
                    return 0;
                }
            }
        }
    }
    return result;
}

int AddFontResourceExA(char const* path, DWORD flags, void*)
{
    if (path == nullptr || path[0] == '\0' || (flags & FR_PRIVATE) == 0) {
        return 0;
    }
    std::string host = ResolveHostPath(path);
    // FreeType reads what it is given: a FIFO would hold it for ever.
    if (int const probe = OpenRegularFile(host, O_RDONLY); probe >= 0) {
        ::close(probe);
    } else {
        return 0;
    }
    FontState& state = Fonts();
    std::lock_guard lock(state.mutex);
    int added = 0;
    // Starts at 1 so the first face is queried, which sets the true count: a collection of 3 faces
    // then runs through index 0 to 2.
    int count = 1;
    for (int index = 0; index < count; ++index) {
        PrivateFace face;
        if (!QueryFace(host, index, &face, &count)) {
            break;
        }
        // Kept as the program wrote it, not as the host path, because RemoveFontResourceExA
        // compares it with the program's own text.
        face.addedPath = path;
        state.privateFaces.push_back(face);
        ++added;
    }
    return added;
}

BOOL RemoveFontResourceExA(char const* path, DWORD, void*)
{
    if (path == nullptr) {
        return FALSE_;
    }
    FontState& state = Fonts();
    std::lock_guard lock(state.mutex);
    auto& faces = state.privateFaces;
    // Drops every face added under that path, ignoring case, so one call undoes repeated
    // additions. Fonts already created have their own open face and go on working.
    auto end = std::remove_if(faces.begin(), faces.end(), [&](auto const& f) { return SameName(f.addedPath, path); });
    bool removed = end != faces.end();
    faces.erase(end, faces.end());
    return removed ? TRUE_ : FALSE_;
}

}  // namespace platform

// fontconfig keeps blocks of its configuration parse out of reach for the
// life of the process; under the leak checker they are its own, not ours.
extern "C" char const* __lsan_default_suppressions();
// The leak checker's runtime finds this function by its exact name, hence the C linkage.
extern "C" char const* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

// The list of suppressions used stays off standard error, which tests of the
// program read for its own lines.
extern "C" char const* __lsan_default_options();
// Looked up by name as well, when the checker reads its options.
extern "C" char const* __lsan_default_options() { return "print_suppressions=0"; }
