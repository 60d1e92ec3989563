// The drawing kit the screens and views share: a character's standing
// portrait with its talking mouth and blinking eyes, a party's portraits and
// a skill's description box.
#pragma once

#include <string>
#include <vector>

class GuildMember;
struct CharacterRecord;
struct GadgetFilePlayer;
class GameApplication;

// Which of a portrait record's pictures (0 the body, 1-15 the parts) one frame
// shows over the body, -1 for none, and how far the top part drops.
struct PortraitParts {
    int talk = -1;
    int blink = -1;
    int top = -1;
    int topDrop = 0;  // pixels down
};

// One portrait of a party: member (its character), where, how opaque.
struct PartyPortrait {
    int member;
    int x;
    int expression;
    int alpha;
};

class InterfaceBaseUI {
public:
    static constexpr int TalkCycle = 36;
    static constexpr int BlinkCycle = 240;
    static constexpr int PartCount = 15;

    // The mouth's column 0-2 at frame counter value `counter`.
    static int talkFrame(int counter);
    // The blink stage 0-2 at `counter`; side 1 blinks half a cycle later.
    static int blinkStage(int counter, int side);
    // The parts of expression 1-4 at `counter`; all -1 for another
    // expression. Part numbers outside the sheet's 15 parts show nothing.
    static PortraitParts portraitParts(CharacterRecord const& record, int expression, int counter, bool talking,
                                       int side);

    // The portraits of party `party`'s places in drawing order: those sliding
    // out right, those sliding out left, then place `focused` on top; then
    // counts the places' timers down (the slides not of the focused place).
    static std::vector<PartyPortrait> partyPortraits(GadgetFilePlayer& player, int party, int focused);

    void bind(GameApplication* application) { app_ = application; }

    // The standing portrait of `character` with its body's corner at
    // (x + body x offset, y - body y offset - 75), in the blend set by the
    // caller; the mouth moves while `talking`. Nothing for a character
    // without a portrait or an expression outside 1-4. `frameValue` is the
    // callers' animation value, which the portrait does not use.
    void drawPortrait(int character, int x, int y, int expression, int frameValue, bool talking, int side);

    // The party's portraits (partyPortraits), at y 1, silent, all blinking alike.
    void drawPartyPortraits(int party, int focused);

    // The box "スキル特性" of a skill at a level for a member, moved by
    // (ox, oy); mode 3 hides every line behind question marks.
    void drawSkillDescription(GuildMember const& member, int skill, int level, int mode, int ox, int oy);
    // The box's lines below its heading, as drawn; none for a skill id past
    // the table or of no record (-1 reads as 0).
    std::vector<std::string> skillDescriptionLines(GuildMember const& member, int skill, int level, int mode) const;

    // One full-width question mark for every two bytes of a text: what a
    // hidden text shows of its length.
    static std::string maskedLike(std::string const& text);
    // A data text with each "%d" replaced by the value and "%%" by "%"; any
    // other conversion stays as written, so data can never name an argument.
    static std::string withValue(std::string const& pattern, int value);

private:
    GameApplication* app_ = nullptr;
};
