// Standing portraits: a character's body with the mouth, the eyes and the top
// part of its expression over it; a party's portraits around a focused place;
// a skill's description box.
#include "InterfaceBaseUI.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "BlendModes.h"
#include "GameApplication.h"
#include "GuildMember.h"
#include "InterfaceBasePlayer.h"
#include "Ovkit.h"

namespace {

// Picks the sheet pictures that make up a standing portrait at one frame, lays out a party's
// portraits in drawing order and composes the lines of a skill's description box. The static
// calculators return plain data, and the draw methods turn it into drawing calls:
// drawPartyPortraits gets its list from partyPortraits and hands the entries to drawPortrait,
// which takes the overlay numbers from portraitParts. partyPortraits also counts down timers kept
// in the player's members, so it belongs in a frame once: a second call would make the slides run
// faster.
int Cycle(int counter, int length) { return (counter % length + length) % length; }

// A part number of the sheet, or -1 for one it does not hold.
int Part(int number) { return number >= 1 && number <= InterfaceBaseUI::PartCount ? number : -1; }

constexpr int PartyPortraitX = 245;
constexpr int WideMember = 61;  // stands 50 pixels further right
constexpr int PlaceCount = 6;
// The timer value slides and focus are scaled against: at 10 a sliding portrait is fully opaque
// and a focused one at its faintest.
constexpr int SlideSteps = 10;

}  // namespace

int InterfaceBaseUI::talkFrame(int counter)
{
    // Half, open, half, shut, twice a cycle at an uneven pace, like speech.
    int const m = Cycle(counter, TalkCycle);
    if (m <= 2 || (m >= 9 && m <= 10) || (m >= 15 && m <= 18) || (m >= 27 && m <= 30)) {
        return 1;
    }
    if ((m >= 3 && m <= 8) || (m >= 19 && m <= 26)) {
        return 2;
    }
    // What is left, 11-14 and 31-35, is the shut mouth, so the two pauses last 4 and 5 frames.
    return 0;
}

int InterfaceBaseUI::blinkStage(int counter, int side)
{
    // Side 1 runs 120 frames ahead: at counter 0 it reads 120, eyes at stage 0, while side 0 is
    // already at stage 1.
    int const b = Cycle(counter + BlinkCycle / 2 * side, BlinkCycle);
    if (b <= 3 || (b >= 13 && b <= 15)) {
        return 1;
    }
    // Stage 2 covers 4-12, between the two spells of stage 1; the other 224 of the 240 frames stay
    // at stage 0.
    return b <= 12 ? 2 : 0;
}

PortraitParts InterfaceBaseUI::portraitParts(CharacterRecord const& record, int expression, int counter, bool talking,
                                             int side)
{
    PortraitParts parts;
    if (expression < 1 || expression > 4) {
        return parts;
    }
    // Entries 0-2 are the eye part for each blink stage, 3 is the top part less 6, 4 the mouth
    // row.
    int const* const group = record.expressionParts[expression - 1];
    int const row = group[4];
    // Another row leaves talk at -1, so the body's own mouth stays uncovered.
    if (row >= 0 && row <= 2) {
        int const frame = talking ? talkFrame(counter) : 0;
        // The alternate flag mirrors the columns: a silent mouth then uses column 2 instead of 0.
        int const column = record.alternateParts[expression - 1] != 0 ? 2 - frame : frame;
        // Mouths fill parts 7-15: row 1 with column 2 gives 3 * 3 + 2 + 1 = 12.
        parts.talk = (row + 2) * 3 + column + 1;
    }
    int const stage = blinkStage(counter, side);
    // Part 0 would be the whole body again at the parts' corner: no eye part.
    parts.blink = Part(group[stage]);
    parts.top = Part(group[3] + 6);
    // The top part follows the eyes down by 0, 3 or 6 pixels, but stays put when the eye part is
    // the same at stages 0 and 1.
    parts.topDrop = group[0] == group[1] ? 0 : 3 * stage;
    return parts;
}

void InterfaceBaseUI::drawPortrait(int character, int x, int y, int expression, int frameValue, bool talking,
                                   int side)
{
    (void)frameValue;
    // portraitParts would only drop the overlays; returning here keeps the body from being drawn
    // too.
    if (expression < 1 || expression > 4) {
        return;
    }
    int const* const pictures = app_->characters.portraitGraphs(character);
    if (pictures == nullptr || pictures[0] <= 0) {
        return;
    }
    CharacterRecord const& record = app_->characters.records[character];
    int const left = x + record.portraitX;
    // A larger portraitY lifts the picture: y 1 with an offset of 20 gives 1 - 95 = -94.
    int const top = y - (record.portraitY + 75);
    ovkit::PutGraph(left, top, pictures[0], 1);
    PortraitParts const parts = portraitParts(record, expression, app_->timers.counter6000, talking, side);
    int const partX = left + record.partsX;
    int const partY = top + record.partsY;
    // Drawing order is mouth, eyes, top part, so later ones cover earlier ones. The number is
    // tested before it indexes pictures, since -1 means none.
    for (int const part : {parts.talk, parts.blink}) {
        if (part > 0 && pictures[part] > 0) {
            ovkit::PutGraph(partX, partY, pictures[part], 1);
        }
    }
    if (parts.top > 0 && pictures[parts.top] > 0) {
        ovkit::PutGraph(partX, partY + parts.topDrop, pictures[parts.top], 1);
    }
}

std::vector<PartyPortrait> InterfaceBaseUI::partyPortraits(GadgetFilePlayer& player, int party, int focused)
{
    std::vector<PartyPortrait> shown;
    if (party < 0 || party >= GuildPartyCount) {
        return shown;
    }
    GuildParty const& places = player.parties[party];
    auto memberAt = [&](int place) { return GuildMember(player.members[partyfields::placeMember(places, place)]); };
    // Pass 2 slides right, pass 1 left, pass 0 brings the focused place forward.
    for (int pass = 2; pass >= 0; --pass) {
        for (int place = 0; place < PlaceCount; ++place) {
            if (pass == 0 && place != focused) {
                continue;
            }
            int const m = partyfields::placeMember(places, place);
            GuildMember const member = memberAt(place);
            // In pass 0 this value decides nothing: the focused place is shown whenever it holds a
            // member.
            int const t = pass == 2 ? member.get(GuildMember::PortraitRight) : member.get(GuildMember::PortraitLeft);
            if ((pass > 0 && t < 1) || m == 0) {
                continue;
            }
            PartyPortrait p{m, m == WideMember ? PartyPortraitX + 50 : PartyPortraitX, 1, 255};
            // A member without hit points to lose counts as unhurt.
            int const maximum = member.stat(0);
            // Widened before the multiplication so large hit points can't overflow. The division
            // truncates: 29 of 99 gives 29 and the hurt expression, 30 of 100 does not.
            if (maximum > 0 && static_cast<long long>(member.current(0)) * 100 / maximum < 30) {
                p.expression = 4;
            }
            if (pass > 0) {
                // The offset doubles as the timer runs down: 0 at 10, 25 at 3, 50 at 2, 100 at 1,
                // so a portrait leaves its place ever faster.
                int const offset = static_cast<int>(100 * std::pow(0.5, t - 1));
                p.x += pass == 2 ? offset : -offset;
                // Fades out with the slide: 255 at 10, 127 at 5, 25 at 1.
                p.alpha = t * 255 / SlideSteps;
            } else {
                // Brightens from 155 at timer 10 through 205 at 5 to 255 at 0.
                p.alpha = (SlideSteps - member.get(GuildMember::PortraitFocus)) * 100 / SlideSteps + 155;
            }
            shown.push_back(p);
        }
    }
    // The countdown waits until the list is built, so all three passes read the same timer values.
    for (int place = 0; place < PlaceCount; ++place) {
        if (partyfields::placeMember(places, place) == 0) {
            continue;
        }
        GuildMember member = memberAt(place);
        for (std::size_t const timer : {GuildMember::PortraitFocus, GuildMember::PortraitLeft, GuildMember::PortraitRight}) {
            if ((timer == GuildMember::PortraitFocus || place != focused) && member.get(timer) > 0) {
                member.set(timer, member.get(timer) - 1);
            }
        }
    }
    return shown;
}

void InterfaceBaseUI::drawPartyPortraits(int party, int focused)
{
    for (PartyPortrait const& p : partyPortraits(app_->player, party, focused)) {
        // A timer above SlideSteps would give an alpha over 255.
        ovkit::SetBlendModeParam(BlendAlpha, std::clamp(p.alpha, 0, 255));
        drawPortrait(p.member, p.x, 1, p.expression, 0, false, 0);
    }
    // Back to opaque, or the last portrait's alpha would carry over to whatever is drawn next.
    ovkit::SetBlendModeParam(BlendAlpha, 255);
}

std::string InterfaceBaseUI::maskedLike(std::string const& text)
{
    std::string masked;
    // The halving drops an odd byte: 5 bytes give 2 marks, a single byte none.
    for (std::size_t i = 0; i < text.size() / 2; ++i) {
        masked += "？";
    }
    return masked;
}

std::string InterfaceBaseUI::withValue(std::string const& pattern, int value)
{
    std::string text;
    // '%' is never a trail byte of a double-byte character: every one found is its own.
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        // The length test keeps a '%' at the very end from reading past the text; it is copied as
        // it stands. "+%d%%" with 20 becomes "+20%".
        if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == 'd') {
            text += std::to_string(value);
            ++i;
        } else if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == '%') {
            text += '%';
            ++i;
        } else {
            text += pattern[i];
        }
    }
    return text;
}

std::vector<std::string> InterfaceBaseUI::skillDescriptionLines(GuildMember const& member, int skill, int level,
                                                                int mode) const
{
    std::vector<std::string> lines;
    UnitSkillTable const& table = app_->skills;
    skill = skill == -1 ? 0 : skill;
    // The range is tested before the table is indexed.
    if (skill < 0 || skill >= UnitSkillTable::SkillCount || table.skills[skill].used == 0) {
        return lines;
    }
    UnitSkillRecord const& record = table.skills[skill];
    auto add = [&](std::string line) { lines.push_back(std::move(line)); };
    auto number = [](int n) { return std::to_string(n); };
    bool const attack = record.type == 2 || record.type == 3;
    int const cost = table.scaledPower(member.get(GuildMember::Level), skill, level);
    if (cost > 0) {
        add("消費ＭＰ" + number(cost));
    }
    // Read as a percentage for an attack, otherwise as the number put into the effect's text.
    int const value = table.valueAtLevel(skill, level);
    if (attack) {
        std::string const times = "×" + number(value) + "％";
        switch (record.pattern) {
        case 0: add("単体攻撃" + times); break;
        case 1: add("連続攻撃" + times + "×" + number(record.attackCount)); break;
        case 2: add("範囲攻撃" + times + "×" + number(record.attackCount) + "体"); break;
        case 3: add("全体攻撃" + times); break;
        // An unlisted pattern gets no attack line, but the accuracy line still follows.
        default: break;
        }
        add("命中補正×" + number(record.accuracy) + "％");
    } else if (record.effectIndex >= 0 && record.effectIndex < UnitSkillTable::TargetCount) {
        add(withValue(table.targets[record.effectIndex].secondText, value));
    }
    if (record.speed != 0) {
        // A negative number brings its own sign: 5 reads "+5", -3 reads "-3".
        add((record.speed > 0 ? "スピード+" : "スピード") + number(record.speed));
    }
    if (record.status > 0 && record.status < UnitSkillTable::EffectCount) {
        add(table.effects[record.status].name);
    }
    // Masking comes last so that it reaches every line; the number of lines still shows.
    if (mode == 3) {
        for (std::string& text : lines) {
            text = maskedLike(text);
        }
    }
    return lines;
}

void InterfaceBaseUI::drawSkillDescription(GuildMember const& member, int skill, int level, int mode, int ox, int oy)
{
    DrawContext& context = app_->draw;
    std::vector<std::string> const lines = skillDescriptionLines(member, skill, level, mode);
    int const x = ox + 210;
    auto text = [&](int y, std::string const& s) {
        context.setRect(x, y, x, y);
        std::fill(std::begin(context.slide), std::end(context.slide), 0);
        context.drawString(19, s.c_str(), false, 1.0);
    };
    // White text under the bright colours, whatever colour the caller's last text took.
    context.textColor = ovkit::PackColorCode(255, 255, 255);
    ovkit::SetBrightColor(255, 200, 0);
    text(oy + 350, "スキル特性");
    ovkit::SetBrightColor(255, 255, 255);
    // Lines start 22 pixels below the heading: 372, 394, 416 and so on, plus oy.
    int y = oy + 372;
    for (std::string const& line : lines) {
        text(y, line);
        y += 22;
    }
}
