// The main screen's clickable regions beyond the plain one: a party of the
// party list with its members, the party thumbnail with its member cells, a
// viewed-party button, a row of a candidate list and a row of the member
// panel. Their drawing operations are plain ones; the one virtual draw is the
// base's.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "PartsOfMouseTarget.h"

class GameApplication;

// A development's progress in percent from the points left; 100 with no total.
int partyDevelopmentPercent(int left, int total);

// One status text of a party in the list: where, in which font and bright.
struct PartyStatusLine {
    std::string text;
    int font, x, y;
    int red, green, blue;
};

// A member's figure inside a party of the party list.
class SceenMainMouseTargetUnit : public PartsOfMouseTarget {};

class SceenMainMouseTargetParty : public PartsOfMouseTarget {
public:
    // The party's mood picture over the region, tinted by (r, g, b).
    void drawBackdrop(GameApplication* app, int frame, int red, int green, int blue);
    // Status, floor or progress and motivation, while the information is shown.
    void drawStatusTexts(GameApplication* app, int frame);
    // While the texts are shown (a formed party but 0, the information on),
    // the shown motivation steps once toward the stored one; whether shown.
    bool stepShownMotivation(GameApplication* app);
    // The texts as drawn: none for a party without members or an unknown status.
    std::vector<PartyStatusLine> statusLines(GameApplication* app) const;

    std::int32_t party = 0;  // -1: the slot holds no party id
    std::int32_t column = 0;
    std::int32_t row = 0;
    std::array<SceenMainMouseTargetUnit, 6> units;
};

class SceenMainMouseTargetPartyThumbUnit : public PartsOfMouseTarget {
public:
    // One member's cell of the thumbnail: figure, name, level, HP, points.
    void drawCell(GameApplication* app, int frame);

    std::uint8_t glow = 0;
    std::int32_t position = 0;  // 0-5
    std::int32_t member = 0;
};

class SceenMainMouseTargetPartyThumb : public PartsOfMouseTarget {
public:
    std::int32_t party = -1;  // -1: none
    std::array<SceenMainMouseTargetPartyThumbUnit, 6> units;
};

// One of the dungeon view's three viewed-party boxes.
class SceenMainMouseTargetCheckParty : public PartsOfMouseTarget {};

// A row of the shown candidate list: the candidate's id and its list index.
class SceenMainMouseTargetSelecter : public PartsOfMouseTarget {
public:
    std::int32_t id = -1;
    std::int32_t index = -1;
};

// A row of the member panel.
class SceenMainMouseTargetUnitStatus : public PartsOfMouseTarget {
public:
    std::int32_t row = 0;
};
