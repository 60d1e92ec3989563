// The unit status panel: the chosen member's identity, level, points, stats,
// attributes and arcana, its equipment and class parts and their previews.
#include "SceenMain.h"

#include <algorithm>
#include <cstdio>

#include "BlendModes.h"
#include "GameApplication.h"
#include "GuildMember.h"
#include "InterfaceBasePlayer.h"
#include "InterfaceBaseUI.h"

namespace {

// Lays out and draws the status panel of the member chosen in the party menu. unitFrame leads: it
// resets the row flags, takes rectangles from unitRowRect, draws identity, stats and attributes,
// and passes on to the skill, equipment and class frames that unitPanelMode selects. With pictures
// off the frames still set regions and list entries, so mouse handling works in a frame that is
// not drawn. The class and equipment frames look for the hovered row in the shared listEntries and
// show what that choice would change. The colour and line helpers compare such a candidate with
// the member's present values.
constexpr int UnitPanelImage = 107;
constexpr int ClassListImage = 108;
constexpr int UnitTextFont = 19;
constexpr int UnitNameFont = 10;
constexpr int RankFont = 28;
constexpr int NumberSheet = 3;
constexpr int UnitClassKind = 1;
// Row numbers index panelRows and are compared with the chosen row in valueAt(MenuParty, 2). Row 0
// is the title line, 1 to 6 the stats, 7 to 10 the skills, 11 to 14 the equipment, 15 the class
// and 16 to 19 the remaining fields. The range tests in unitRowRect rely on this order.
constexpr int ClassRow = 15;
constexpr int UnitFirstSkillRow = 7;
constexpr int FirstSlotRow = 11;
constexpr int LevelRow = 16;
constexpr int BonusRow = 17;
constexpr int AttributeRow = 18;
constexpr int ArcanaRow = 19;
constexpr int ClassRows = 9;
// The two caps limit the figure shown, not the stored value, so that it keeps within its field.
constexpr int StatCap = 9999;
constexpr int BonusCap = 999;
// Has to match the grey box from 85 to 175 in unitFrame, on which the filled part is laid.
constexpr int LevelBarWidth = 90;

char const* const StatLabels[6] = {"ＨＰ", "ＭＰ", "武力", "知略", "蒐集", "魅力"};

void setUnitBright(PanelColor c) { ovkit::SetBrightColor(c.r, c.g, c.b); }

void fillBox(int x1, int y1, int x2, int y2, PanelColor c)
{
    ovkit::PutBox(x1, y1, x2, y2, ovkit::PackColorCode(c.r, c.g, c.b), 1);
}

// Text at a place of the screen, unmoved by what a region left slid; outlined.
void putText(DrawContext& context, int font, int x, int y, std::string const& text)
{
    context.left = x;
    context.top = y;
    std::fill(std::begin(context.slide), std::end(context.slide), 0);
    context.drawString(font, text.c_str(), false, 1.0);
}

// Clears the slide like putText, since a region drawn before may have left the context shifted.
void putNumber(DrawContext& context, int x, int y, int value, bool leftAligned)
{
    context.left = x;
    context.top = y;
    std::fill(std::begin(context.slide), std::end(context.slide), 0);
    context.drawNumber(NumberSheet, value, leftAligned);
}

// A signed figure in the first format when above 0, the second below.
std::string signedLine(int shown, char const* raised, char const* lowered)
{
    char line[96];
    // Each format takes exactly one int. The lowered one is also used for 0, which callers leave
    // out beforehand. A line longer than the buffer is cut, not written past its end.
    std::snprintf(line, sizeof line, shown > 0 ? raised : lowered, shown);
    return line;
}

}  // namespace

// Ids run from 1 to 18 and index the table directly, which is why place 0 holds an empty string.
// Any other id also gives an empty string, so the result can be drawn without a check.
char const* SceenMain::attributeName(int id)
{
    static char const* const names[19] = {"",   "妖", "精", "仙", "星", "獣", "人", "神", "霊", "天",
                                          "地", "主", "従", "光", "闇", "魔", "機", "武", "賢"};
    return id >= 1 && id <= 18 ? names[id] : "";
}

// The one place for the panel's geometry, except that unitSkillsFrame computes the skill slots
// itself. A row outside the known ones gets an empty rectangle.
PanelRect SceenMain::unitRowRect(int row)
{
    if (row == 0) {
        return {80, 50, 400, 80};
    }
    if (row >= 1 && row <= 6) {
        // Stats fill three columns of two, top to bottom. Row 4 is the lower one of the middle
        // column: x 168, y 195.
        int const x = 30 + 138 * ((row - 1) / 2);
        int const y = (row - 1) % 2 == 0 ? 160 : 195;
        return {x, y, x + 135, y + 32};
    }
    if (row >= UnitFirstSkillRow && row < FirstSlotRow) {
        // Must give the same rectangle as unitSkillsFrame sets for the slot.
        int const y = 350 + 35 * (row - UnitFirstSkillRow);
        return {30, y, 190, y + 32};
    }
    if (row >= FirstSlotRow && row < ClassRow) {
        // Equipment rows stand 37 apart, not 35 like the skills. Row 13 starts at y 424;
        // unitEquipmentFrame repeats this step for the contents.
        int const y = 350 + 37 * (row - FirstSlotRow);
        return {195, y, 455, y + 32};
    }
    switch (row) {
    case ClassRow: return {30, 495, 450, 527};
    case LevelRow: return {30, 120, 180, 155};
    case BonusRow: return {200, 120, 400, 155};
    case AttributeRow: return {30, 230, 405, 300};
    case ArcanaRow: return {30, 303, 405, 343};
    default: return {};
    }
}

// Returns the right edge of the filled bar, where 85 means empty. An experience of 50 with a need
// of 200 fills a quarter: 85 + 22.5, cut to 107.
int SceenMain::levelBarEnd(long long experience, int need)
{
    // The bar never runs past its 90 pixels, nor backwards, whatever the record says.
    if (need < 1 || experience <= 0) {
        return 85;
    }
    double const ratio = std::min(1.0, static_cast<double>(experience) / need);
    return static_cast<int>(85 + ratio * LevelBarWidth);
}

// Record 0 is not a member. Callers test this before they index members, characters or battle
// units, which share the same member number.
bool SceenMain::unitMemberValid(int member) { return member >= 1 && member < GuildMemberCount; }

// Titles 0 to 2 are the character's own texts, 3 is one fixed text for everybody. Another index or
// an invalid member gives an empty string.
std::string SceenMain::unitTitleText(int member)
{
    if (!unitMemberValid(member)) {
        return {};
    }
    int const title = GuildMember(app_->player.members[member]).get(GuildMember::TitleIndex);
    if (title == 3) {
        return "俺の嫁";
    }
    return title >= 0 && title < 3 ? app_->characters.records[member].texts[title] : std::string();
}

// Outside the class preview the colour tells whether points were spent on the stat. In the preview
// it tells whether the stat meets the candidate class's minimum.
PanelColor SceenMain::unitStatColor(int member, int stat, int candidateClass)
{
    PanelColor color{255, 255, 255};
    if (!unitMemberValid(member) || stat < 0 || stat >= GuildMember::StatCount) {
        return color;
    }
    GuildMember const m(app_->player.members[member]);
    if (m.statPoints(stat) > 0) {
        color = {255, 200, 255};
    }
    if (!unitClassPreview()) {
        return color;
    }
    // The preview drops the tint for spent points, so that a colour here speaks of the requirement
    // alone.
    color = {255, 255, 255};
    UnitSettingRecord const* candidate = candidateClass != -1 ? app_->settings.record(UnitClassKind, candidateClass) : nullptr;
    // No candidate, an unknown class or a minimum of 0 leaves the figure white.
    if (candidate != nullptr && candidate->statMinimum[stat] > 0) {
        // Reaching the minimum exactly is enough: a stat of 50 against a minimum of 50 is green,
        // 49 is red.
        color = m.stat(stat) < candidate->statMinimum[stat] ? PanelColor{255, 100, 100} : PanelColor{100, 255, 100};
    }
    return color;
}

// Searches the member's battle unit, not the guild record. An invalid member has no attributes.
bool SceenMain::unitHasAttribute(int member, int attribute) const
{
    if (!unitMemberValid(member)) {
        return false;
    }
    UnitRecord const& unit = app_->battleUnits.units[member];
    return std::find(std::begin(unit.attributes), std::end(unit.attributes), attribute) != std::end(unit.attributes);
}

// Normally white for an attribute the member has and grey for one it lacks. In the class preview
// everything turns white except the attribute the candidate requires, which is green when the
// member has it and red when not.
PanelColor SceenMain::unitAttributeColor(int member, int attribute, int candidateClass)
{
    PanelColor color = unitHasAttribute(member, attribute) ? PanelColor{255, 255, 255} : PanelColor{155, 155, 155};
    if (!unitClassPreview()) {
        return color;
    }
    color = {255, 255, 255};
    UnitSettingRecord const* candidate = candidateClass != -1 ? app_->settings.record(UnitClassKind, candidateClass) : nullptr;
    if (candidate != nullptr && candidate->requiredAttribute == attribute) {
        color = unitHasAttribute(member, attribute) ? PanelColor{100, 255, 100} : PanelColor{255, 100, 100};
    }
    return color;
}

// True while the class list is open at depth 3 on the class row. Both colour methods switch their
// meaning on it, and unitFrame asks for a hovered candidate only then.
bool SceenMain::unitClassPreview() const
{
    SceenState const& s = *state_;
    return s.menu == MenuParty && s.item == 3 && valueAt(MenuParty, 2) == ClassRow;
}

// Returns the id of the first hovered row, which is -1 as well when that row is empty. unitFrame
// calls this before unitClassFrame fills the entries again, so the id comes from the last fill.
int SceenMain::hoveredClassCandidate() const
{
    for (int r = 0; r < ClassRows; ++r) {
        if (listEntries[static_cast<std::size_t>(r)].hovered != 0) {
            return listEntries[static_cast<std::size_t>(r)].id;
        }
    }
    return -1;
}

// Turns a class record into text lines in a fixed order, leaving out corrections of 0. An unknown
// class gives no lines, and the caller then shows its text for none.
std::vector<std::string> SceenMain::classCorrectionLines(int classId, int status)
{
    std::vector<std::string> lines;
    UnitSettingRecord const* c = app_->settings.record(UnitClassKind, classId);
    if (c == nullptr) {
        return lines;
    }
    struct Correction {
        int value;
        char const* raised;
        char const* lowered;
    };
    // Each pair holds the format for a value above 0 and the one for a value below. The percent
    // sign is the full-width character, so printf does not read it as a conversion and it needs no
    // doubling.
    Correction const corrections[] = {
        {c->targetWeight, "ターゲット率+%d％", "ターゲット率+%d％"},
        {c->attackDamage, "通常攻撃/戦技ダメージ+%d％", "通常攻撃/戦技ダメージ%d％"},
        {c->spiritDamage, "霊撃ダメージ+%d％", "霊撃ダメージ%d％"},
        {c->hpBonus, "HP+%d％", "HP+%d％"},
        {c->evasion, "回避率+%d％", "回避率+%d％"},
        {c->speed, "スピード+%d", "スピード%d"},
        {c->trapBonus, "トラップ解除率+%d％", "トラップ解除率+%d％"},
        {c->partyRecovery, "パーティー休憩時回復+%d", "パーティー休憩時回復+%d"},
        {c->partyCritical, "パーティークリティカル率+%d％", "パーティークリティカル率+%d％"},
        {c->partyEvasion, "パーティー回避率+%d％", "パーティー回避率+%d％"},
        {c->critical, "クリティカル率+%d％", "クリティカル率+%d％"},
        {c->partyHeal, "パーティー戦闘時回復+%d", "パーティー戦闘時回復+%d"},
        {c->mpRegeneration, "ＭＰ自動回復+%d％", "ＭＰ自動回復+%d％"},
    };
    for (Correction const& k : corrections) {
        if (k.value != 0) {
            lines.push_back(signedLine(k.value, k.raised, k.lowered));
        }
    }
    if (c->specialtyDamage != 0) {
        // The group's name is ours, never a format: it goes in as a plain string.
        char line[96];
        // Both formats take the name first and the number second, so the one argument list serves
        // either sign.
        std::snprintf(line, sizeof line, c->specialtyDamage > 0 ? "%s時ダメージ+%d％" : "%s時ダメージ%d％",
                      UnitSettingTable::specialtyName(c->specialtyType), c->specialtyDamage);
        lines.push_back(line);
    }
    if (c->developmentBonus != 0) {
        lines.push_back(signedLine(c->developmentBonus, "パーティー開発能力+%d％", "パーティー開発能力%d％"));
    }
    // Masking comes last, over finished lines, so it covers labels and numbers alike while the
    // number of lines stays.
    if (status == CandidateMasked) {
        for (std::string& line : lines) {
            line = maskTextLike(line);
        }
    }
    return lines;
}

// Subtracts the worn item's bonuses from the candidate's and keeps the lines that differ. The
// member is the one chosen in the menu, not a parameter; without a valid member or slot there are
// no lines.
std::vector<PanelLine> SceenMain::abilityChangeLines(ItemSlot const& candidate, int slot, int status)
{
    std::vector<PanelLine> lines;
    if (!unitMemberValid(valueAt(MenuParty, 1)) || slot < 0 || slot >= GuildMember::SlotCount) {
        return lines;
    }
    ItemSlot const current = GuildMember(app_->player.members[valueAt(MenuParty, 1)]).slot(slot);
    UnitWeaponTable const& w = app_->weapons;
    struct Row {
        int d;
        bool reduction;  // a larger value is the better one: shown negated
        char const* raised;
        char const* lowered;
    };
    // In each row a difference above 0 is the better result, also for the damage reductions. The
    // weapon damage line is forced to 0 outside slot 0, and so drops out in the loop.
    Row const rows[] = {
        {w.damageTakenBonus(candidate) - w.damageTakenBonus(current), true, "被ダメ%d", "被ダメ+%d"},
        {w.damageDealtBonus(candidate) - w.damageDealtBonus(current), false, "与ダメ+%d", "与ダメ%d"},
        {slot == 0 ? w.damagePercent(candidate, 0) - w.damagePercent(current, 0) : 0, false, "ダメージ+%d％",
         "ダメージ%d％"},
        {w.accuracyPercent(candidate, slot) - w.accuracyPercent(current, slot), false, "命中+%d％", "命中%d％"},
        {w.criticalPercent(candidate) - w.criticalPercent(current), false, "クリﾃｨｶﾙ+%d％", "クリﾃｨｶﾙ%d％"},
        {w.grazePercent(candidate) - w.grazePercent(current), false, "グレイズ+%d％", "グレイズ%d％"},
        {w.finalDamagePercent(candidate) - w.finalDamagePercent(current), true, "最終ダメ%d％", "最終ダメ+%d％"},
        {w.speedBonus(candidate) - w.speedBonus(current), false, "スピード+%d", "スピード%d"},
        {w.hpBonus(candidate) - w.hpBonus(current), false, "ＨＰ+%d", "ＨＰ%d"},
        {w.mpBonus(candidate) - w.mpBonus(current), false, "ＭＰ+%d", "ＭＰ%d"},
    };
    for (Row const& row : rows) {
        if (row.d == 0) {
            continue;
        }
        char text[96];
        // For a reduction the sign shown is turned round. Going from 5 to 8 less damage gives d =
        // 3 and reads 被ダメ-3 in white; going from 8 to 5 gives d = -3 and reads 被ダメ+3 in red.
        std::snprintf(text, sizeof text, row.d > 0 ? row.raised : row.lowered, row.reduction ? -row.d : row.d);
        PanelLine line{text, row.d > 0 ? PanelColor{255, 255, 255} : PanelColor{255, 100, 100}};
        if (status == CandidateMasked) {
            line.text = maskTextLike(line.text);
        }
        lines.push_back(line);
    }
    return lines;
}

void SceenMain::drawUnit() { unitFrame(true); }
void SceenMain::drawUnitEquipment(int member) { unitEquipmentFrame(member, true); }
void SceenMain::drawUnitClass(int member) { unitClassFrame(member, true); }

// The order matters: flags are reset, then set for an open panel, then rectangles are placed, and
// last the sub-frames move and fill their own rows. With pictures off the same flags and
// rectangles result.
void SceenMain::unitFrame(bool pictures)
{
    SceenState& s = state();
    // Done before the first return, so a closed panel leaves no row shown or enabled from an
    // earlier frame.
    for (auto& row : panelRows) {
        row.shown = row.enabled = row.slideIn = 0;
        row.selected = 0;
    }
    if (s.menu != MenuParty || s.item < 2) {
        return;
    }
    int const party = valueAt(MenuParty, 0);
    int const member = valueAt(MenuParty, 1);
    // Without a hovered thumbnail cell the first position counts as focused.
    int focused = 0;
    for (int k = 0; k < 6; ++k) {
        if (thumbnail.units[static_cast<std::size_t>(k)].hovered != 0) {
            focused = k;
            break;
        }
    }
    int const chosen = valueAt(MenuParty, 2);
    for (int t = 0; t < PanelRows; ++t) {
        auto& row = panelRows[static_cast<std::size_t>(t)];
        row.row = t;
        row.shown = row.enabled = row.slideIn = 1;
        // A row is marked as chosen only after the menu has gone deeper than choosing rows; at
        // depth 2 itself the glow pulses instead.
        row.selected = s.item > 2 && chosen == t ? 1 : 0;
        row.glowPulsing = s.item == 2 ? 1 : 0;
    }
    // A member id outside the guild's records (a damaged save) shows as no member.
    if (!unitMemberValid(member)) {
        return;
    }
    int const frame = s.frameCounter;
    DrawContext& context = app_->draw;
    GuildMember const m(app_->player.members[member]);
    CharacterRecord const& character = app_->characters.records[member];
    if (pictures) {
        InterfaceBaseUI ui;
        ui.bind(app_);
        ui.drawPartyPortraits(party, focused);
        ovkit::SetBlendModeParam(BlendAlpha, 200);
        drawFixedPicture(UnitPanelImage, 15, 40, 475, 540);
        ovkit::SetBlendModeParam(BlendAdd, 50);
        context.drawPicture();
        if (s.item == 2) {
            context.setGlowBlend(false, 1.0, frame);
            context.drawPicture();
        }
        context.textColor = ovkit::PackColorCode(255, 255, 255);
        setUnitBright({255, 255, 255});
        // Two animation indexes from 0 to 3: the first advances each 150 frames, the second each
        // 10. Frame 320 gives 2 and 0.
        int const figure = app_->characters.dotGraph(member, (frame / 150) % 4, (frame / 10) % 4);
        if (figure > 0) {
            int const w = character.spriteWidth;
            int const h = character.spriteHeight;
            std::fill(std::begin(context.slide), std::end(context.slide), 0);
            // Doubles the sprite's size, centred on x 54 with its feet at y 109. A 16 by 24 sprite
            // covers 38 to 70 and 61 to 109.
            context.setRect(54 - w, 109 - 2 * h, 54 + w, 109);
            context.picture = figure;
            context.transparent = 1;
            ovkit::SetBlendModeParam(BlendAlpha, 255);
            context.drawPicture();
        }
    } else {
        // The portraits' timers run down in the drawn pass; a frame not drawn runs them the same.
        InterfaceBaseUI::partyPortraits(app_->player, party, focused);
    }
    // Rows 7 to 15 start on the rectangle of row 6. The sub-frames called further down move the
    // rows they handle to their real places; in mode 1 that is the class row alone, and the others
    // stay here.
    PanelRect const stats = unitRowRect(6);
    for (int t = 0; t < PanelRows; ++t) {
        PanelRect const r = t >= UnitFirstSkillRow && t <= ClassRow ? stats : unitRowRect(t);
        panelRows[static_cast<std::size_t>(t)].setRect(r.left, r.top, r.right, r.bottom);
    }
    if (pictures) {
        // Rows 7 to 15 are missing here because their own frames draw them, after having placed
        // them.
        for (int t : {1, 2, 3, 4, 5, 6, LevelRow, BonusRow, AttributeRow, ArcanaRow}) {
            ovkit::SetBlendModeParam(BlendNone, 255);
            panelRows[static_cast<std::size_t>(t)].drawWithMarkGlow(app_, frame);
        }
        // -1 means no candidate, and the stat and attribute colours then stay neutral during the
        // preview.
        int const candidate = unitClassPreview() ? hoveredClassCandidate() : -1;
        ovkit::SetBlendModeParam(BlendAlpha, 255);
        std::string const title = unitTitleText(member);
        putText(context, UnitTextFont, 90, 60, title);
        putText(context, UnitTextFont, 90, 60, title);
        putText(context, UnitNameFont, 90, 85, character.name);
        for (int k = 0; k < GuildMember::StatCount; ++k) {
            PanelRect const r = unitRowRect(k + 1);
            putText(context, UnitTextFont, r.left + 5, r.top + 5, StatLabels[k]);
            setUnitBright(unitStatColor(member, k, candidate));
            putNumber(context, r.left + 50, r.top + 3, std::min(m.stat(k), StatCap), true);
            setUnitBright({255, 255, 255});
        }
        int const need = InterfaceBasePlayer::experienceForLevel(m.get(GuildMember::Level));
        fillBox(85, 141, 175, 147, {100, 100, 100});
        int const end = levelBarEnd(m.get(GuildMember::Experience), need);
        // An empty bar draws no box at all.
        if (end > 85) {
            fillBox(85, 141, end, 147, {240, 200, 100});
        }
        putText(context, UnitTextFont, 48, 125, "ＬＶ");
        putNumber(context, 148, 123, m.get(GuildMember::Level), false);
        putText(context, UnitTextFont, 205, 125, "ボーナス");
        setUnitBright({255, 200, 255});
        putNumber(context, 295, 123, std::min(m.get(GuildMember::PointsLeft), BonusCap), true);
        setUnitBright({255, 255, 255});
        for (int n = 0; n < 18; ++n) {
            int const c = n % 9;
            int const row = n / 9;
            // Puts ids in pairs, the odd one above the even one. For n = 10 the column is 1 and
            // the row 1, which gives id 4 at x 73, y 265.
            int const id = 2 * c + row + 1;
            int const x = 35 + 38 * c;
            int const y = 235 + 30 * row;
            // The tile is lit by whether the member has the attribute, also in the class preview,
            // while the letter below takes its colour from unitAttributeColor. A required
            // attribute the member lacks is thus a red letter on a dimmed tile.
            setUnitBright(unitHasAttribute(member, id) ? PanelColor{255, 255, 255} : PanelColor{155, 155, 155});
            ovkit::SetBlendModeParam(BlendAlpha, 150);
            fillBox(x, y, x + 38, y + 30, {100, 100, 200});
            ovkit::SetBlendModeParam(BlendAlpha, 255);
            setUnitBright(unitAttributeColor(member, id, candidate));
            putText(context, UnitTextFont, x + 8, y + 5, attributeName(id));
            setUnitBright({255, 255, 255});
        }
        ovkit::SetBlendModeParam(BlendAlpha, 255);
        for (int a = 0; a < 4; ++a) {
            putText(context, UnitTextFont, 35 + 84 * a + 8, 308 + 5, app_->battleUnits.arcanaName(member, a));
        }
    }
    // Modes 1 to 3 show details for the class, a skill or an equipment slot. Modes 1 and 3 leave
    // the skill frame out because their detail lines start at x 35, y 350, where the skill slots
    // would lie. The class row is kept in each mode.
    switch (unitPanelMode()) {
    case 1:
        unitClassFrame(member, pictures);
        break;
    case 2:
        unitSkillsFrame(member, pictures);
        unitClassFrame(member, pictures);
        break;
    case 3:
        unitEquipmentFrame(member, pictures);
        unitClassFrame(member, pictures);
        break;
    default:
        unitSkillsFrame(member, pictures);
        unitEquipmentFrame(member, pictures);
        unitClassFrame(member, pictures);
        break;
    }
    // Leaves no blending behind for whatever is drawn after the panel.
    if (pictures) {
        ovkit::SetBlendModeParam(BlendNone, 255);
    }
}

// Places the four equipment rows, draws their contents, runs the candidate list when it is open,
// and in mode 3 lists the changes the hovered candidate would bring. The list has to run before
// the changes, which read its entries.
void SceenMain::unitEquipmentFrame(int member, bool pictures)
{
    SceenState const& s = state();
    int const frame = s.frameCounter;
    for (int j = 0; j < GuildMember::SlotCount; ++j) {
        PanelRect const r = unitRowRect(FirstSlotRow + j);
        auto& row = panelRows[static_cast<std::size_t>(FirstSlotRow + j)];
        row.setRect(r.left, r.top, r.right, r.bottom);
        if (pictures) {
            row.drawWithMarkGlow(app_, frame);
        }
    }
    int const chosen = valueAt(MenuParty, 2);
    int const button = valueAt(MenuParty, 3);
    // The list needs a chosen equipment row, a depth of at least 4 and one of two values of the
    // button chosen at depth 3.
    bool const list = s.menu == MenuParty && chosen >= FirstSlotRow && chosen < ClassRow && s.item >= 4 &&
                      (button == 4 || button == 1);
    // The rows are placed by now; without a valid member there is neither content nor a list.
    if (!unitMemberValid(member)) {
        return;
    }
    if (pictures) {
        DrawContext& context = app_->draw;
        UnitWeaponTable const& w = app_->weapons;
        GuildMember const m(app_->player.members[member]);
        auto drawIcon = [&](ItemSlot const& slot, int y) {
            int const icon = w.slotAbility(slot, 1);
            if (icon == 0) {
                return;
            }
            std::fill(std::begin(context.slide), std::end(context.slide), 0);
            // The icon is 48 pixels square and starts 10 above its row, so it reaches into the
            // rows next to it. For the first slot it covers y 340 to 388.
            context.setRect(199, y - 10, 199 + 48, y + 38);
            context.picture = context.iconGraph(icon);
            context.transparent = 1;
            if (context.picture > 0) {
                context.drawPicture();
            }
        };
        // Since icons are taller than the 37 pixels between rows, a single pass would let a later
        // row's bar and icon cover the one before. The second pass lays icons and rank letters
        // over the bars and names of the first.
        for (int pass = 0; pass < 2; ++pass) {
            for (int j = 0; j < GuildMember::SlotCount; ++j) {
                ItemSlot const slot = m.slot(j);
                if (slot.itemId == 0) {
                    continue;
                }
                int const y = 350 + 37 * j;
                ovkit::SetBlendModeParam(BlendAlpha, 255);
                if (pass == 0) {
                    // Clamped so that the bar stays within its 200 pixels whatever the ratio is. A
                    // ratio of 0.5 ends at x 337; a full bar changes colour.
                    double const ratio = std::clamp(w.masteryRatio(slot), 0.0, 1.0);
                    fillBox(237, y + 23, 437, y + 29, {100, 100, 100});
                    PanelColor const bar = ratio >= 1.0 ? PanelColor{240, 200, 100} : PanelColor{100, 200, 240};
                    fillBox(237, y + 23, static_cast<int>(237 + ratio * 200), y + 29, bar);
                    drawIcon(slot, y);
                    putText(context, UnitTextFont, 243, y + 6, w.slotName(slot));
                } else {
                    drawIcon(slot, y);
                    putText(context, RankFont, 201, y + 8, w.rankLetter(slot));
                }
            }
        }
    }
    // Also runs with pictures off, so that the candidates can be pointed at in a frame that is not
    // drawn.
    if (list) {
        weaponSelectListFrame(pictures);
    }
    if (!pictures || unitPanelMode() != 3) {
        return;
    }
    DrawContext& context = app_->draw;
    // Takes the entry's index in the candidate list, not its row on screen, so the scroll position
    // is already included.
    int hovered = -1;
    for (auto const& entry : listEntries) {
        if (entry.hovered != 0) {
            hovered = entry.index;
            break;
        }
    }
    setUnitBright({255, 200, 0});
    putText(context, UnitTextFont, 40, 350, "能力変化");
    setUnitBright({255, 255, 255});
    std::vector<PanelLine> lines;
    if (hovered >= 0 && hovered < GameApplication::CandidateCount) {
        MenuCandidate const entry = app_->candidates[hovered];
        // Stays an empty slot when the candidate's id is no storage place. The lines then tell
        // what taking the present item off would change.
        ItemSlot candidate{};
        if (entry.id >= 0 && entry.id < playerfields::StorageCount) {
            candidate = playerfields::storedItem(app_->player, entry.id).item;
        }
        lines = abilityChangeLines(candidate, chosen - FirstSlotRow, entry.state);
    }
    for (std::size_t n = 0; n < lines.size(); ++n) {
        setUnitBright(lines[n].color);
        putText(context, UnitTextFont, 35, 372 + 22 * static_cast<int>(n), lines[n].text);
    }
    // Reached both when nothing is hovered and when the candidate changes nothing.
    if (lines.empty()) {
        putText(context, UnitTextFont, 35, 375, "変化なし");
    }
    setUnitBright({255, 255, 255});
}

// Places and draws the class row, fills and draws the list of classes while it is open, and in
// mode 1 writes the corrections of one class. The fill comes before the corrections, which take id
// and state from the hovered entry.
void SceenMain::unitClassFrame(int member, bool pictures)
{
    SceenState const& s = state();
    int const frame = s.frameCounter;
    DrawContext& context = app_->draw;
    PanelRect const r = unitRowRect(ClassRow);
    auto& classRow = panelRows[static_cast<std::size_t>(ClassRow)];
    classRow.setRect(r.left, r.top, r.right, r.bottom);
    if (pictures) {
        classRow.drawWithMarkGlow(app_, frame);
        ovkit::SetBlendModeParam(BlendAlpha, 255);
        putText(context, UnitTextFont, 35, 500, "冒険者クラス");
        setUnitBright({155, 255, 155});
        // An invalid member or an unknown class id ends in an empty name, not in a null access.
        UnitSettingRecord const* own =
            unitMemberValid(member) ? app_->settings.record(UnitClassKind, GuildMember(app_->player.members[member]).get(GuildMember::ClassId))
                                    : nullptr;
        putText(context, UnitTextFont, 185, 500, own != nullptr ? own->name : std::string());
        setUnitBright({255, 255, 255});
    }
    if (s.menu == MenuParty && valueAt(MenuParty, 2) == ClassRow && s.item >= 3) {
        // Clears the whole shared array, not just the nine rows used here, because the skill list
        // fills more cells of it.
        for (auto& entry : listEntries) {
            entry.shown = entry.enabled = 0;
        }
        if (pictures) {
            ovkit::SetBlendModeParam(BlendAlpha, 255);
            drawFixedPicture(ClassListImage, 480, 40, 790, 390);
            context.setGlowBlend(s.item == 5, 1.0, frame);
            context.drawPicture();
            context.textColor = ovkit::PackColorCode(255, 255, 255);
            setUnitBright({255, 255, 255});
            context.setGlowBlend(true, 1.0, frame);
            context.drawPicture();
        }
        for (int row = 0; row < ClassRows; ++row) {
            int const i = listScroll + row;
            auto& entry = listEntries[static_cast<std::size_t>(row)];
            entry.index = i;
            // Only -1 marks an empty row; unlike in the skill list, an id of 0 counts as an entry.
            // With 10 classes and listScroll 3, rows 0 to 6 take entries 3 to 9, and rows 7 and 8
            // are empty.
            entry.id = i >= 0 && i < static_cast<int>(classList.size()) ? classList[static_cast<std::size_t>(i)].id : -1;
            if (entry.id != -1) {
                entry.shown = entry.enabled = entry.slideIn = 1;
            }
            entry.setRect(490, 60 + 35 * row, 760, 92 + 35 * row);
        }
        if (pictures) {
            // Highlights are drawn for the nine rows first, so that the names of the next loop lie
            // over them.
            for (int row = 0; row < ClassRows; ++row) {
                listEntries[static_cast<std::size_t>(row)].drawHighlighted(app_, frame, false);
            }
            for (int row = 0; row < ClassRows; ++row) {
                auto const& entry = listEntries[static_cast<std::size_t>(row)];
                // An empty row gets state -1 and an empty name, so the loop needs no special case
                // for it.
                int const state = entry.index >= 0 && entry.index < static_cast<int>(classList.size())
                                      ? classList[static_cast<std::size_t>(entry.index)].state
                                      : -1;
                std::string name;
                // The mask is tested before the record is looked up, so a masked class does not
                // give away its name.
                if (state == CandidateMasked) {
                    name = maskText(8);
                } else if (UnitSettingRecord const* c = entry.id != -1 ? app_->settings.record(UnitClassKind, entry.id) : nullptr) {
                    name = c->name;
                }
                ovkit::SetBlendModeParam(BlendAlpha, 255);
                setCandidateBright(state);
                putText(context, UnitTextFont, entry.left + 4, entry.top + 5, name);
                setUnitBright({255, 255, 255});
            }
            ovkit::SetBlendModeParam(BlendAlpha, 200);
            fillBox(772, 55, 777, 370, {200, 200, 200});
            int top = 0, length = 0, unused = 0;
            // Two calls because place and length depend on different bounds: the place on the
            // scroll range, the length on the highest value of the choice at depth 3. The spare
            // variable takes the half not wanted, so the second call leaves top as it is.
            orderScrollThumb(listScroll, listScrollBound, top, unused);
            orderScrollThumb(0, valueMaximum(MenuParty, 3), unused, length);
            ovkit::SetBlendModeParam(BlendNone, 201);
            fillBox(767, top, 782, top + length + 10, {230, 230, 230});
        }
    }
    // The corrections belong to mode 1, the one in which neither skills nor equipment take up this
    // space.
    if (!pictures || unitPanelMode() != 1) {
        return;
    }
    // The hovered class, else the member's own, as it is.
    int shownClass = unitMemberValid(member) ? GuildMember(app_->player.members[member]).get(GuildMember::ClassId) : -1;
    int status = CandidateShown;
    // The first hovered row wins over the member's own class. A hovered empty row sets -1, so
    // nothing is written then, not even the own class.
    for (int row = 0; row < ClassRows; ++row) {
        auto const& entry = listEntries[static_cast<std::size_t>(row)];
        if (entry.hovered != 0) {
            shownClass = entry.id;
            status = entry.index >= 0 && entry.index < static_cast<int>(classList.size())
                         ? classList[static_cast<std::size_t>(entry.index)].state
                         : -1;
            break;
        }
    }
    if (shownClass == -1) {
        return;
    }
    ovkit::SetBlendModeParam(BlendAlpha, 255);
    setUnitBright({255, 200, 0});
    putText(context, UnitTextFont, 35, 350, "クラス補正");
    setUnitBright({255, 255, 255});
    // The status goes along so that a masked candidate's corrections come back masked too, while
    // the member's own class is shown plainly.
    std::vector<std::string> const lines = classCorrectionLines(shownClass, status);
    for (std::size_t n = 0; n < lines.size(); ++n) {
        putText(context, UnitTextFont, 35, 372 + 22 * static_cast<int>(n), lines[n]);
    }
    // A class without any correction still gets a line, so the heading does not stand alone.
    if (lines.empty()) {
        putText(context, UnitTextFont, 35, 375, "なし");
    }
}
