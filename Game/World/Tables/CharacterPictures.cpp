// The characters' pictures: dot figures, portraits and sub-pictures, cut on
// first request and kept for the run.
#include <algorithm>
#include <cstdio>

#include "Ovkit.h"
#include "StoryTables.h"

namespace {

// Where the record's pictures keep what: the body, the 15 parts, the four
// sub-pictures.
constexpr int BodyPicture = 0;
constexpr int FirstPart = 1;
constexpr int PartCount = 15;
// One less than the first sub-picture's index, because k starts at 1: 15 + 1 = 16.
constexpr int FirstSubPicture = FirstPart + PartCount - 1;  // k = 1-4 at 16-19

// Character 0 is refused along with ids past the table, so record 0 never gets pictures.
bool InRange(int character) { return character > 0 && character < CharacterTable::Count; }

}  // namespace

int CharacterTable::dotGraph(int character, int direction, int step)
{
    if (!InRange(character) || direction < 0 || direction > 3 || step < 0 || step > 3) {
        return -1;
    }
    CharacterRecord& r = records[character];
    // A first frame of 0 means not loaded yet. A failed load stores -1 in all frames, so the file
    // is not tried again and callers get -1.
    if (r.spriteFrames[0] == 0) {
        char name[64];
        std::snprintf(name, sizeof name, "resource\\charadot\\dot%03d.png", character);
        int cut[12];
        if (ovkit::LoadDivGraphFile(name, 12, 3, 4, r.spriteWidth, r.spriteHeight, cut, 0) != 0) {
            std::fill(cut, cut + 12, -1);
        }
        // Four steps a direction: the fourth repeats the second.
        for (int d = 0; d < 4; ++d) {
            for (int s = 0; s < 3; ++s) {
                // The sheet has three frames a row, the record four a direction. For direction 2,
                // frames 8-10 come from cuts 6-8, and frame 11 repeats cut 7.
                r.spriteFrames[d * 4 + s] = cut[d * 3 + s];
            }
            r.spriteFrames[d * 4 + 3] = cut[d * 3 + 1];
        }
    }
    return r.spriteFrames[direction * 4 + step];
}

// Returns the record's own array, or null for an invalid character. Sub-picture places in it stay
// 0 until subPicture has been asked for them.
int const* CharacterTable::portraitGraphs(int character)
{
    if (!InRange(character)) {
        return nullptr;
    }
    CharacterRecord& r = records[character];
    if (r.portraitLoaded == 0) {
        char name[64];
        std::snprintf(name, sizeof name, "resource\\chara_t\\t%03d.png", character);
        ovkit::RESOURCE_HANDLE const sheet = ovkit::LoadGraphFile(name, 0);
        r.pictures[BodyPicture] = sheet > 0 ? ovkit::CreateDerivedGraph(0, 0, 700, 700, sheet) : -1;
        for (int k = 0; k < PartCount; ++k) {
            // The parts lie right of the 700-pixel body, three to a row: k = 7 is column 1, row 2,
            // and goes to picture 8.
            int const x = 700 + k % 3 * r.partWidth;
            int const y = k / 3 * r.partHeight;
            r.pictures[FirstPart + k] =
                sheet > 0 ? ovkit::CreateDerivedGraph(x, y, r.partWidth, r.partHeight, sheet) : -1;
        }
        // Set even when the sheet failed to load, so the -1 entries stay and the file is not read
        // on each request.
        r.portraitLoaded = 1;
    }
    return r.pictures;
}

int CharacterTable::subPicture(int character, int k)
{
    if (!InRange(character) || k < 1 || k > 4) {
        return -1;
    }
    // A reference into the record, so the handle loaded below is stored by the assignment and the
    // next request returns it directly.
    int& picture = records[character].pictures[FirstSubPicture + k];
    if (picture == 0) {
        char name[64];
        std::snprintf(name, sizeof name, "resource\\chara_s\\s%03d_%d.png", character, k);
        picture = ovkit::LoadGraphFile(name, 0);
    }
    return picture;
}
