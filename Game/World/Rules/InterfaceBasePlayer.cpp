// The rules object's formulas and checks over the player record.
#include "InterfaceBasePlayer.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "DrawContext.h"
#include "GameRandom.h"
#include "Ovkit.h"
#include "WorldMath.h"

namespace {

// Narrows a 64-bit sum to the record's 32-bit fields. A value out of range stops at the nearest
// limit instead of wrapping to the opposite sign.
int saturate(long long value)
{
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

bool inGuild(int member) { return member >= 0 && member < GuildMemberCount; }
bool isParty(int party) { return party >= 0 && party < GuildPartyCount; }

}  // namespace

// Counts the bytes of text that can be kept without splitting a Shift-JIS character. It stops at a
// zero byte, at size or at limit, whichever comes first. With size 50 and limit 49, a run of
// two-byte characters ends at 48, because the next one would need byte 50.
std::size_t wholeCharacters(char const* text, std::size_t size, std::size_t limit)
{
    std::size_t length = 0;
    while (length < size && text[length] != '\0') {
        auto const lead = static_cast<unsigned char>(text[length]);
        // A byte in either range leads a two-byte character. Its second byte is stepped over
        // unread, since it can look like a lead byte or plain ASCII itself.
        std::size_t const step = (lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC) ? 2 : 1;
        if (length + step > std::min(size, limit)) {
            break;
        }
        length += step;
    }
    return length;
}

namespace {

// Stat weights: HP, MP, then the four others.
constexpr double StatWeight[GuildMember::StatCount] = {2.5, 2.0, 1.0, 1.0, 1.0, 1.0};

}  // namespace

// Both an empty place and a member id outside the table come back as 0, so the result can index
// the member records directly. The party and the place are not checked here; callers test the
// party first.
int InterfaceBasePlayer::placeMember(int party, int place) const
{
    int const m = w_.player.parties[party].members[place];
    return inGuild(m) ? m : 0;
}

// Brings member m in line with the rules: full starts the member over at level 1 without points or
// skills, otherwise only what no longer holds is removed. Member 0 stands for an empty place and
// is left alone.
void InterfaceBasePlayer::setupMemberFromUnit(bool full, int m)
{
    if (m <= 0 || m >= GuildMemberCount) {
        return;
    }
    GuildMember g = member(m);
    g.set(GuildMember::UnitId, m);
    if (full) {
        g.set(GuildMember::Level, 1);
        g.set(GuildMember::InGuild, 0);
        g.set(GuildMember::Motivation, 100);
        for (int i = 0; i < GuildMember::StatCount; ++i) {
            g.setStatPoints(i, 0);
        }
        for (int k = 0; k < GuildMember::SkillPlaces; ++k) {
            g.set(GuildMember::Skills + 4 * k, 0);
        }
    }
    UnitRecord const& unit = w_.battleUnits.units[m];
    // Class and skills are judged by the computed stats, and removing one changes those stats, so
    // each removal starts a new pass. The loop ends because a pass that repeats has emptied the
    // class or one of the four skill places, and nothing here fills them again.
    for (;;) {
        recomputeStats(g, unit);
        // A class or skill the member may no longer hold goes, and all is computed again without it.
        int reason = 0;
        if (!canTakeClass(m, g.get(GuildMember::ClassId), reason)) {
            g.set(GuildMember::ClassId, 0);
            continue;
        }
        int const maximum = w_.settings.memberClass(m).rank > 1 ? 8 : 4;
        bool refused = false;
        for (int k = 0; k < GuildMember::SkillPlaces && !refused; ++k) {
            if (g.skill(k) == 0) {
                continue;  // an empty place is no skill to check
            }
            // Passing -1 as the kind keeps the same-kind check on. If places 0 and 2 hold
            // different skills of one exclusive kind, place 0 is emptied first, and on the next
            // pass place 2 no longer clashes and stays.
            if (!canLearnSkill(m, g.skill(k), reason, -1)) {
                g.setSkill(k, 0, 0);
                refused = true;
            } else if (g.skillLevel(k) > maximum) {
                g.setSkill(k, g.skill(k), maximum);
            }
        }
        if (!refused) {
            break;
        }
    }
    // Current HP and MP are filled up on a full setup. Otherwise they are only lowered to a
    // reduced maximum, so recomputing never heals a member.
    for (int i = 0; i < 2; ++i) {
        if (full || g.current(i) > g.stat(i)) {
            g.setCurrent(i, g.stat(i));
        }
    }
}

// Rebuilds the derived values from the level, spent points, skills, class and equipment. Nothing
// is added onto an earlier result, so running it twice gives the same record. The steps must keep
// their order: points, growth, passive percentages, equipment, cap, class bonus.
void InterfaceBasePlayer::recomputeStats(GuildMember& g, UnitRecord const& unit)
{
    UnitSkillTable const& skills = w_.skills;
    auto skillRecord = [&](int id) -> UnitSkillRecord const* {
        return id > 0 && id < UnitSkillTable::SkillCount ? &skills.skills[id] : nullptr;
    };
    // Points: two a level and three, less what is spent.
    long long left = static_cast<long long>(g.get(GuildMember::Level)) * 2 + 3;
    // At level 10 there are 23 points. With 12 spent on stats and one skill at level 3 with a
    // point cost of 2, 23 - 12 - 5 leaves 6. A skill id outside the table still costs its level,
    // and overspending shows as 0.
    for (int i = 0; i < GuildMember::StatCount; ++i) {
        left -= g.statPoints(i);
    }
    for (int k = 0; k < GuildMember::SkillPlaces; ++k) {
        if (g.skill(k) != 0) {
            UnitSkillRecord const* s = skillRecord(g.skill(k));
            left -= static_cast<long long>(g.skillLevel(k)) + (s != nullptr ? s->pointCost : 0);
        }
    }
    g.set(GuildMember::PointsLeft, saturate(std::max(left, 0LL)));

    // Stats from growth, level and points, in the order the values build on each other.
    double const a5 = g.statPoints(5);
    // Example for HP with growth 100 at level 15: 100 * 2.5 * 20 / 100 + 50 = 100. Four points in
    // HP add 10, and 40 points in stat 5 add 40 * 2.5 / 5 * 1.35 = 27, giving 137.
    for (int i = 0; i < GuildMember::StatCount; ++i) {
        double const c = StatWeight[i];
        int v = cutToInt(unit.growth[i] * c * (g.get(GuildMember::Level) + 5.0) / 100 + (i == 0 ? 50 : 0));
        v = cutToInt(v + g.statPoints(i) * c);
        if (i <= 4) {
            v = cutToInt(a5 * c / 5 * 1.35 + v);
        }
        g.setStat(i, v);
        // Points in stat 2 also raise HP and points in stat 3 raise MP, half a point each. This
        // works because stats 0 and 1 were already stored by earlier rounds of the loop. Six
        // points in stat 2 turn the 137 HP into 140.
        if (i == 2) {
            g.setStat(0, cutToInt(g.stat(0) + g.statPoints(2) * 0.5));
        } else if (i == 3) {
            g.setStat(1, cutToInt(g.stat(1) + g.statPoints(3) * 0.5));
        }
    }

    // Passives: the best value of the learned skills per index.
    for (int k = 0; k < GuildMember::PassiveCount; ++k) {
        g.setPassive(k, 0);
    }
    // Skills sharing an effect index do not add up: values 10 and 15 give 15. As each index starts
    // at 0, a negative skill value has no effect.
    for (int k = 0; k < GuildMember::SkillPlaces; ++k) {
        UnitSkillRecord const* s = skillRecord(g.skill(k));
        if (s == nullptr || s->effectIndex < 0 || s->effectIndex >= GuildMember::PassiveCount) {
            continue;
        }
        // Skill levels beyond any cap come only from a damaged save.
        int const value = skills.valueAtLevel(s->id, std::clamp(g.skillLevel(k), -LevelCap, LevelCap));
        g.setPassive(s->effectIndex, std::max(g.passive(s->effectIndex), value));
    }
    // Passives 2 to 7 are percentages for stats 0 to 5, so 25 in passive 2 turns 140 HP into 175.
    // This comes before the equipment, whose flat HP and MP bonuses are therefore not multiplied.
    for (int i = 0; i < GuildMember::StatCount; ++i) {
        g.setStat(i, cutToInt(g.stat(i) * (1 + g.passive(i + 2) / 100.0)));
    }

    // Equipment. The work count between the weapon values and the flags is not ours.
    for (std::size_t offset = GuildMember::WeaponDamagePercent; offset <= GuildMember::WeaponRank; offset += 4) {
        g.set(offset, 0);
    }
    for (int f = 0; f < GuildMember::ProtectionFlagCount; ++f) {
        g.set(GuildMember::ProtectionFlags + 4 * f, 0);
    }
    UnitWeaponTable const& weapons = w_.weapons;
    // The four slots are summed in 64 bits and narrowed once at the end, so extreme item values
    // cannot overflow between slots.
    long long sums[6] = {};
    long long hp = g.stat(0);
    long long mp = g.stat(1);
    long long accuracy = 0;
    for (int j = 0; j < GuildMember::SlotCount; ++j) {
        ItemSlot const slot = g.slot(j);
        // Rank and damage percentage come from the weapon in slot 0 alone, while the bonuses below
        // are gathered from the four slots together.
        if (j == 0) {
            g.set(GuildMember::WeaponRank, weapons.item(slot.itemId).rank);
            g.set(GuildMember::WeaponDamagePercent, weapons.damagePercent(slot, 0));
        }
        sums[0] += weapons.damageDealtBonus(slot);
        sums[1] += weapons.damageTakenBonus(slot);
        sums[2] += weapons.finalDamagePercent(slot);
        sums[3] += weapons.criticalPercent(slot);
        sums[4] += weapons.grazePercent(slot);
        sums[5] += weapons.speedBonus(slot);
        hp += weapons.hpBonus(slot);
        mp += weapons.mpBonus(slot);
        accuracy += weapons.accuracyPercent(slot, j);
        if (j >= 1 && slot.itemId != 0) {
            // Ranks 1-7 protect against ever more: rank 3 leaves flag 1 out.
            static constexpr std::uint8_t FlagsOfRank[8] = {0, 0x01, 0x03, 0x06, 0x0F, 0x1F, 0x3F, 0x3F};
            int const rank = weapons.item(slot.itemId).rank;
            std::uint8_t const flags = rank >= 0 && rank < 8 ? FlagsOfRank[rank] : 0;
            // Bit f of the mask switches on flag f, and nothing in this loop switches one off, so
            // the three other slots combine. A rank 3 piece (0x06) sets flags 1 and 2, and a rank
            // 1 piece beside it adds flag 0.
            for (int f = 0; f < GuildMember::ProtectionFlagCount; ++f) {
                if ((flags >> f & 1) != 0) {
                    g.set(GuildMember::ProtectionFlags + 4 * f, 1);
                }
            }
        }
    }
    g.set(GuildMember::DamageDealtBonus, saturate(sums[0]));
    g.set(GuildMember::DamageTakenBonus, saturate(sums[1]));
    g.set(GuildMember::FinalDamagePercent, saturate(sums[2]));
    g.set(GuildMember::CriticalPercent, saturate(sums[3]));
    g.set(GuildMember::GrazePercent, saturate(sums[4]));
    g.set(GuildMember::SpeedBonus, saturate(sums[5]));
    g.set(GuildMember::AccuracyPercent, saturate(accuracy));
    g.setStat(0, saturate(hp));
    g.setStat(1, saturate(mp));

    ItemSlot const weapon = g.slot(0);
    int style = 0;
    if (weapon.itemId != 0) {
        int const s = weapons.kindOf(weapons.item(weapon.itemId)).style;
        // Only styles 1 and 2 are kept. Other weapon kinds and an empty weapon slot both store 0.
        style = s == 1 || s == 2 ? s : 0;
    }
    g.set(GuildMember::WeaponStyle, style);

    for (int i = 0; i < GuildMember::StatCount; ++i) {
        g.setStat(i, std::min(g.stat(i), StatCap));
    }
    // The class's HP bonus comes after the cap.
    int const hpBonus = w_.settings.memberClass(g.get(GuildMember::UnitId)).hpBonus;
    // A bonus of 20 multiplies the capped HP by 1.2, so HP is the one stat that can end above
    // StatCap. Zero and negative bonuses change nothing.
    if (hpBonus >= 1) {
        g.setStat(0, cutToInt((hpBonus + 100) / 100.0 * g.stat(0)));
    }
}

// Tells whether member m may hold the class, with the cause in reason, which is set on every path.
// Having no class is always allowed, which is what lets setupMemberFromUnit fall back to class 0.
bool InterfaceBasePlayer::canTakeClass(int m, int classId, int& reason)
{
    if (classId == 0) {
        reason = ClassAllowed;
        return true;
    }
    UnitSettingRecord const* c = w_.settings.record(1, classId);
    reason = ClassRefused;
    if (c == nullptr || c->used == 0 || !inGuild(m)) {
        return false;
    }
    reason = ClassStatsMissing;
    if (c->rank >= 1 && !playerfields::classUnlocked(w_.player, classId)) {
        reason = ClassNotUnlocked;
        return false;
    }
    if (c->reservedUnit != 0 && c->reservedUnit != m) {
        reason = ClassRefused;
        return false;
    }
    // This check also writes: until story flag 8977 is set, the stored rule is reset to 0 and
    // class 96 passes this step. After that, a non-zero rule refuses the class.
    if (classId == 96) {
        if (!storyFlag(8977)) {
            playerfields::setInt(w_.player, playerfields::ClassRule96, 0);
        } else if (playerfields::getInt(w_.player, playerfields::ClassRule96) != 0) {
            reason = ClassRefused;
            return false;
        }
    }
    GuildMember const g = member(m);
    // The stored stats are compared, including equipment, passives and the present class's HP
    // bonus. recomputeStats must therefore have run since the last change.
    for (int i = 0; i < GuildMember::StatCount; ++i) {
        if (g.stat(i) < c->statMinimum[i]) {
            return false;
        }
    }
    int const* attributes = w_.battleUnits.units[m].attributes;
    if (c->requiredAttribute != 0 && std::find(attributes, attributes + 4, c->requiredAttribute) == attributes + 4) {
        return false;
    }
    // The member's own record is skipped, so a present holder can be checked again without
    // counting against itself. With a limit of 2, one other holder leaves 1 and passes, two leave
    // 0 and refuse. Holders count whether or not they are in the guild, and a limit of 0 means
    // none.
    if (c->memberLimit > 0) {
        int left = c->memberLimit;
        for (int other = 0; other < GuildMemberCount; ++other) {
            if (other != m && guildMemberInt(w_.player, other, GuildMember::ClassId) == classId) {
                --left;
            }
        }
        if (left < 1) {
            reason = ClassLimitReached;
            return false;
        }
    }
    reason = ClassAllowed;
    return true;
}

// Tells whether member m may hold skill s, with the cause in reason. The checks run from the
// general to the particular, and the first that fails decides the reason, so their order matters
// to whoever shows it.
bool InterfaceBasePlayer::canLearnSkill(int m, int s, int& reason, int kind) const
{
    reason = SkillRefused;
    if (s < 0 || s >= UnitSkillTable::SkillCount || w_.skills.skills[s].used == 0 || !inGuild(m)) {
        return false;
    }
    UnitSkillRecord const& skill = w_.skills.skills[s];
    if (skill.kind == 10) {
        reason = SkillNotForMember;
        return false;
    }
    if (s == 0) {
        return false;
    }
    reason = SkillRankTooLow;
    GuildMember const g = member(m);
    int const classId = g.get(GuildMember::ClassId);
    UnitSettingRecord const& classRecord = w_.settings.memberClass(m);
    // While its rule is on, member 59 passes the attribute, class rank and class list checks for
    // skills of minimum rank 3 or less. The kind check further down still applies.
    bool special = m == 59 && w_.player.gameFlags[playerfields::MemberSkillRule - 8] != 0 && skill.minimumRank <= 3;

    int const* attributes = w_.battleUnits.units[m].attributes;
    int const required = skill.requiredAttribute;
    // A skill without a required attribute is open here. Class 10 stands in for attributes 10 and
    // 14, so its holder needs neither among the unit's own four.
    if (required != 0 && !special && std::find(attributes, attributes + 4, required) == attributes + 4 &&
        !(classId == 10 && (required == 10 || required == 14))) {
        reason = SkillNotForMember;
        return false;
    }

    // The class list: entries 4, 10 and 98 bind an advanced skill even in the special case.
    bool marked = false;
    bool listApplies = false;
    // For an ordinary member the first non-empty entry ends the loop, as the list then has to be
    // searched anyway. marked only changes the reason reported: a rank 4 skill listing 10 first is
    // reported as not for the member, while one listing 12 first gives the usual rank or class
    // reason.
    for (int entry : skill.classes) {
        if (entry == 0) {
            continue;
        }
        if ((entry == 4 || entry == 10 || entry == 98) && skill.minimumRank > 3) {
            special = false;
            marked = true;
            listApplies = true;
            break;
        }
        if (!special) {
            listApplies = true;
            break;
        }
    }
    if (!special && classRecord.rank < skill.minimumRank) {
        reason = marked ? SkillNotForMember : SkillRankTooLow;
        return false;
    }
    // An empty entry matches a member without a class, as the list is read.
    if (listApplies && std::find(skill.classes, skill.classes + 5, classId) == skill.classes + 5) {
        reason = marked ? SkillNotForMember : SkillNotInClass;
        return false;
    }

    // Of kinds 1 to 4 and 7 a member holds one skill each. A caller that passes the skill's own
    // kind skips this check. The same skill in another place is not a clash.
    if (skill.kind >= 1 && (skill.kind <= 4 || skill.kind == 7) && kind != skill.kind) {
        for (int k = 0; k < GuildMember::SkillPlaces; ++k) {
            int const other = g.skill(k);
            if (other != s && other > 0 && other < UnitSkillTable::SkillCount &&
                w_.skills.skills[other].kind == skill.kind) {
                reason = SkillSameKind;
                return false;
            }
        }
    }

    // Skill 849 belongs to member 76, or to member 54 while in class 10, and skill 864 to members
    // 17 and 87. These members still have to pass the checks above.
    bool const personal = (s == 849 && !(m == 76 || (m == 54 && classId == 10))) || (s == 864 && m != 87 && m != 17);
    if (personal) {
        reason = SkillNotForMember;
        return false;
    }
    reason = SkillAllowed;
    return true;
}

bool InterfaceBasePlayer::isSkillLevelMax(int m, int place) const
{
    if (!inGuild(m) || place < 0 || place >= GuildMember::SkillPlaces) {
        return false;
    }
    // The same ceiling as in setupMemberFromUnit: 8 for a class of rank 2 or higher, otherwise 4.
    // The two must change together, or a setup would cut levels that this check still lets grow.
    int const maximum = w_.settings.memberClass(m).rank > 1 ? 8 : 4;
    return member(m).skillLevel(place) >= maximum;
}

// With n = level + 1 the need is n cubed, raised by a share that grows with n. Level 9 gives 1000
// + 10 / 150 * 5.6 * 1000, about 1373. Levels outside 0 to LevelCap are treated as the nearest
// end.
int InterfaceBasePlayer::experienceForLevel(int level)
{
    int const n = std::clamp(level, 0, LevelCap) + 1;
    double const x = static_cast<double>(n) * n * n;
    // n / 150 is a real division; in whole numbers nothing would overflow.
    double const result = x + (n / 150.0 * 5.6) * x;
    return result > INT_MAX ? ExperienceOverflow : cutToInt(result);
}

// The base is the level squared plus one, varied by two draws: each point of a adds 1 percent and
// each point of b takes off 0.05. At level 20, draws of 5 and 4 give 401 * 1.048, about 420.
int experienceFromEnemy(int level)
{
    int const a = gameRandom(10);
    int const b = gameRandom(10);
    long long const n = level;
    return cutToInt(((a + 100) - b * 0.05) / 100 * static_cast<double>(n * n + 1));
}

// Sets a newcomer's level and equipment from the guild's progress, but leaves the stats as they
// were. They need setupMemberFromUnit(false, m) afterwards; a full setup would put the level back
// to 1.
void InterfaceBasePlayer::prepareJoiningMember(int m)
{
    if (m <= 0 || m >= GuildMemberCount) {
        return;
    }
    GuildMember g = member(m);
    // A compressed floor value of 20 gives 20 * 1.75 + 1 = level 36.
    int const c = compressDisplayValue(w_.player.deepestFloor());
    g.set(GuildMember::Level, std::clamp(cutToInt(c * 1.75 + 1), 1, LevelCap));
    // Better starting gear with each of these quests cleared; the last one counts.
    struct Gear {
        int quest;
        int items[4];
    };
    static constexpr Gear Tiers[] = {
        {37, {201, 801, 1151, 951}}, {38, {206, 806, 1156, 956}}, {39, {211, 811, 1161, 961}},
        {40, {216, 816, 1166, 966}}, {95, {221, 821, 1171, 971}},
    };
    int items[4] = {200, 800, 0, 0};
    for (Gear const& tier : Tiers) {
        // Each cleared quest replaces the whole set, so with 37 and 39 cleared but not 38 the
        // member gets the gear of 39.
        if (playerfields::questCleared(w_.player, tier.quest)) {
            std::copy(tier.items, tier.items + 4, items);
        }
    }
    // This must follow the tiers, which would overwrite it. Member 94 takes only slots 2 and 3
    // from them.
    if (m == 94) {
        items[0] = 1400;
        items[1] = 1350;
    }
    for (int j = 0; j < GuildMember::SlotCount; ++j) {
        ItemSlot slot;
        clearItemSlot(slot);
        slot.itemId = items[j];
        g.setSlot(j, slot);
        // The slot is 52 bytes, of which ItemSlot fills 44. The two integers behind it are cleared
        // separately so that nothing of the previous item remains.
        g.set(GuildMember::Equipment + GuildMember::EquipmentStride * j + sizeof(ItemSlot), 0);
        g.set(GuildMember::Equipment + GuildMember::EquipmentStride * j + sizeof(ItemSlot) + 4, 0);
    }
}

int InterfaceBasePlayer::speedMultiplier() const
{
    switch (w_.system.option204) {
    case 1:
        return 3;
    case 2:
        return 5;
    default:
        return 1;
    }
}

// Moves the position on by 5 a tick. Once it passes CycleLength the phase steps 0, 1, 2, 0 and the
// position restarts at 0, dropping the excess. One call changes the phase at most once, however
// many ticks it is given, and a phase outside 0 to 2 returns to 0.
void InterfaceBasePlayer::advanceCycle(int ticks)
{
    using namespace playerfields;
    long long const position = static_cast<long long>(getInt(w_.player, CyclePosition)) + 5LL * ticks;
    if (position > CycleLength) {
        int const phase = getInt(w_.player, CyclePhase);
        setInt(w_.player, CyclePosition, 0);
        setInt(w_.player, CyclePhase, phase >= 0 && phase < 2 ? phase + 1 : 0);
    } else {
        setInt(w_.player, CyclePosition, saturate(position));
    }
}

double InterfaceBasePlayer::cycleFactor(int type) const
{
    if (type < 0 || type > 2) {
        return 1;
    }
    double const k = CycleLength;
    // The width of the fade in position units: 300, 900 or 1500. It grows with the game speed.
    double const c = 300.0 * speedMultiplier();
    double const q = playerfields::getInt(w_.player, playerfields::CyclePosition);
    int const d = playerfields::getInt(w_.player, playerfields::CyclePhase);
    if (d == type) {
        return k - q < c ? (k - q) / c : 1;
    }
    if (d == (type + 1) % 3) {
        return q < c ? q / c : 0;
    }
    if (d == (type + 2) % 3) {
        return k - q < c ? (k - q) / c : 0;
    }
    return 0;
}

// Motivation from 70 to 100 gives 1. Above that the factor shrinks, 150 giving 1 / 1.5, and below
// it grows, 35 giving 2. Under 7 it is held at 10, which also keeps zero and negative values out
// of the division.
double InterfaceBasePlayer::partyPaceFactor(int party) const
{
    if (!isParty(party)) {
        return 1;
    }
    double const v = partyInt(w_.player.parties[party], partyfields::Motivation);
    if (v > 100) {
        return 1 / ((v - 100) / 100 + 1);
    }
    double const r = v / 70;
    if (r > 1) {
        return 1;
    }
    if (r < 0.1) {
        return 10;
    }
    return 1 / r;
}

double InterfaceBasePlayer::partyMoraleFactor(int party) const
{
    if (!isParty(party)) {
        return 1;
    }
    double const v = partyInt(w_.player.parties[party], partyfields::Motivation);
    return v > 100 ? 1 + (v - 100) / 100 : 1;
}

// Averages the members' own motivation, not the party's stored field. Empty places are not
// counted, and the fraction is dropped: 100, 90 and 85 give 91. An empty party gives 0.
int InterfaceBasePlayer::partyAverageMotivation(int party) const
{
    if (!isParty(party)) {
        return 0;
    }
    long long sum = 0;
    int count = 0;
    for (int i = 0; i < 6; ++i) {
        int const m = placeMember(party, i);
        if (m != 0) {
            sum += member(m).get(GuildMember::Motivation);
            ++count;
        }
    }
    return count == 0 ? 0 : saturate(sum / count);
}

int InterfaceBasePlayer::partyDevelopPower(int party) const
{
    if (!isParty(party)) {
        return 0;
    }
    long long sum = 0;
    long long best = 0;
    for (int i = 0; i < 6; ++i) {
        int const m = placeMember(party, i);  // an empty place counts as member 0
        sum += static_cast<long long>(member(m).get(GuildMember::Level)) + 10;
        long long const bonus = w_.settings.memberClass(m).developmentBonus;
        // The first place sets the starting value instead of 0, so that if all six bonuses are
        // negative, the highest of them still counts.
        best = i == 0 ? bonus : std::max(best, bonus);
    }
    // Six members of level 10 sum to 120, and a best bonus of 50 makes that 150 * 120 / 100 = 180.
    return cutToInt(static_cast<double>(best + 100) * static_cast<double>(sum) / 100);
}

int InterfaceBasePlayer::partyDevelopSuccessBonus(int party) const
{
    if (!isParty(party)) {
        return 0;
    }
    long long best = 0;
    for (int i = 0; i < 6; ++i) {
        long long const bonus = w_.settings.memberClass(placeMember(party, i)).developmentBonus;
        best = i == 0 ? bonus : std::max(best, bonus);
    }
    // Only the sixth place's passive counts.
    long long const result = 30 + best / 10 + member(placeMember(party, 5)).passive(31);
    return saturate(std::min(result, 50LL));
}

// Copies the development points left from storage into the party record. The copy does not follow
// later changes to the storage, so it has to be refreshed after them. The first entry that names
// the party decides.
void InterfaceBasePlayer::refreshPartyStoredValue(int party)
{
    if (!isParty(party)) {
        return;
    }
    GuildParty& p = w_.player.parties[party];
    setPartyInt(p, partyfields::DevelopmentLeft, 0);
    for (int i = 0; i < playerfields::StorageCount; ++i) {
        StoredItem const entry = playerfields::storedItem(w_.player, i);
        if (entry.developingParty == party) {
            if (entry.item.value > 0) {
                setPartyInt(p, partyfields::DevelopmentLeft, entry.item.value);
            }
            return;
        }
    }
}

// Checks the party against the quest's two compositions, in any order of places: every required
// unit must be present, and a single excluded one is enough to refuse.
bool InterfaceBasePlayer::partyMeetsQuestMembers(int party, int quest) const
{
    if (!isParty(party) || quest < 0 || quest >= QuestTable::Count) {
        return false;
    }
    QuestRecord const& q = w_.quests.records[quest];
    auto stands = [&](int unit) {
        for (int i = 0; i < 6; ++i) {
            if (placeMember(party, i) == unit) {
                return true;
            }
        }
        return false;
    };
    auto composition = [&](int id) -> PartyRecord const* {
        return id >= 0 && id < PartyTable::Count ? &w_.parties.records[id] : nullptr;
    };
    // Composition ids 0 and 1 both mean no requirement, as in questRequiredComposition. A required
    // id outside the table refuses the quest, while an unknown excluded id is ignored.
    if (q.requiredParty != 0 && q.requiredParty != 1) {
        PartyRecord const* required = composition(q.requiredParty);
        if (required == nullptr) {
            return false;
        }
        for (int unit : required->members) {
            if (unit != 0 && !stands(unit)) {
                return false;
            }
        }
    }
    if (PartyRecord const* excluded = composition(q.excludedParty); q.excludedParty != 0 && excluded != nullptr) {
        for (int unit : excluded->members) {
            if (unit != 0 && stands(unit)) {
                return false;
            }
        }
    }
    return true;
}

int InterfaceBasePlayer::questRequiredComposition(int quest) const
{
    if (quest < 0 || quest >= QuestTable::Count) {
        return 0;
    }
    int const required = w_.quests.records[quest].requiredParty;
    return required == 1 ? 0 : required;
}

// Units not listed here never join by this rule. Those listed wait for either a cleared quest or a
// story flag, and the two are numbered separately.
bool InterfaceBasePlayer::unitJoinCondition(int unit) const
{
    auto quest = [&](int q) { return playerfields::questCleared(w_.player, q); };
    switch (unit) {
    case 5:
        return storyFlag(488);
    case 9:
    case 24:
    case 62:
    case 63:
    case 76:
        return quest(43);
    case 10:
    case 13:
        return quest(3);
    case 19:
    case 77:
    case 89:
        return storyFlag(457);
    case 22:
    case 71:
        return storyFlag(20);
    case 35:
    case 36:
        return quest(4);
    case 46:
        return storyFlag(13);
    case 52:
        return storyFlag(6);
    case 54:
        return quest(45);
    case 78:
        return storyFlag(502);
    case 104:
        return storyFlag(8953);
    case 106:
        return quest(93);
    default:
        return false;
    }
}

bool InterfaceBasePlayer::recruitCondition(int party) const
{
    // The story event each party waits for (0: never; party 1 always joins).
    static constexpr int StoryOfParty[GuildPartyCount] = {
        0, -1, 0, 6, 20, 457, 476, 13, 16, 18, 19, 22, 23, 26, 0, 30, 498, 34, 36, 38, 488, 502, 0, 493, 0,
    };
    if (party < 0 || party >= GuildPartyCount) {
        return false;
    }
    int const event = StoryOfParty[party];
    // Party 4 waits for story event 20, while party 2, with 0, is refused whatever the story.
    return event < 0 || (event > 0 && storyFlag(event));
}

void InterfaceBasePlayer::resetPartyActivity(int party)
{
    if (!isParty(party)) {
        return;
    }
    GuildParty& p = w_.player.parties[party];
    p.floor = 0;
    p.cellX = 0;
    p.cellY = 0;
    p.quest = 0;
    p.state = 1;
}

// A full reset clears the party's activity, puts its members back from the table and starts them
// over. Otherwise the members stay and are only checked and recomputed.
void InterfaceBasePlayer::resetParty(bool full, int party)
{
    if (!isParty(party)) {
        return;
    }
    GuildParty& p = w_.player.parties[party];
    if (full) {
        p.inUse = 0;
        p.floor = 0;
        p.quest = 0;
        setPartyInt(p, partyfields::Order, 0);
        p.state = 1;
        setPartyInt(p, partyfields::Motivation, 100);
        setPartyInt(p, partyfields::ShownMotivation, 100);
        // OpeningStep must already hold its new-game value here. The early return leaves the
        // prologue members without a setup, so their records are not touched by this call.
        if (party == 16 && playerfields::getInt(w_.player, playerfields::OpeningStep) == 0) {
            static constexpr int Prologue[6] = {1, 2, 7, 0, 0, 0};
            std::copy(Prologue, Prologue + 6, p.members);
            return;
        }
    }
    // These units keep whatever member their place holds.
    static constexpr int Kept[] = {2, 7, 10, 13, 35, 36, 54, 77, 104};
    PartyRecord const& record = w_.parties.records[party];
    for (int i = 0; i < 6; ++i) {
        if (full) {
            int const unit = record.members[i];
            if (std::find(std::begin(Kept), std::end(Kept), unit) == std::end(Kept)) {
                p.members[i] = unit;
            }
        }
        // Runs after the place is filled, so it is the new member who is set up. For an empty
        // place it does nothing.
        setupMemberFromUnit(full, placeMember(party, i));
    }
}

void InterfaceBasePlayer::resetAllParties(bool full)
{
    for (int party = 0; party < GuildPartyCount; ++party) {
        resetParty(full, party);
    }
}

void InterfaceBasePlayer::copyPartyNamesFromTable(bool copy)
{
    if (!copy) {
        return;
    }
    for (int k = 1; k <= playerfields::NamedParties; ++k) {
        std::string const& name = w_.parties.records[k].name;
        char* to = playerfields::partyName(w_.player, k);
        // Clearing the 50 bytes first removes the rest of a longer old name, and copying at most
        // 49 keeps a closing zero.
        std::memset(to, 0, playerfields::PartyNameBytes);
        std::memcpy(to, name.data(), wholeCharacters(name.data(), name.size(), playerfields::PartyNameBytes - 1));
    }
}

void InterfaceBasePlayer::applyPartyNamesToTable()
{
    for (int k = 1; k < playerfields::NamedParties; ++k) {
        // A save's name ends inside its bytes, on a whole character.
        char const* from = playerfields::partyName(w_.player, k);
        w_.parties.records[k].name.assign(
            from, wholeCharacters(from, playerfields::PartyNameBytes, playerfields::PartyNameBytes - 1));
    }
}

void InterfaceBasePlayer::applyClassNameToTable()
{
    char* name = playerfields::partyName(w_.player, 0);
    // An empty class name gets its placeholder in the player record itself, so it is saved too,
    // and the table then takes the same text.
    if (name[0] == '\0') {
        std::memset(name, 0, playerfields::PartyNameBytes);
        std::snprintf(name, playerfields::PartyNameBytes, "%s", "？？？");
    }
    if (UnitSettingRecord* named = w_.settings.record(1, NamedClass)) {
        named->name.assign(name, wholeCharacters(name, playerfields::PartyNameBytes, playerfields::PartyNameBytes - 1));
    }
}

void InterfaceBasePlayer::clearItemSlot(ItemSlot& slot)
{
    slot = ItemSlot{};
    std::snprintf(slot.ownName, sizeof slot.ownName, "%s", "-");
}

void InterfaceBasePlayer::clearStoredItems()
{
    for (int i = 0; i < playerfields::StorageCount; ++i) {
        // The entry is read first because only its item is cleared; the development points and
        // party go back as they were.
        StoredItem entry = playerfields::storedItem(w_.player, i);
        clearItemSlot(entry.item);
        playerfields::setStoredItem(w_.player, i, entry);
    }
}

// The tens digit and above, modulo 4: 57 gives 5 % 4 = 1. Negative input gives zero or a negative
// result, as -25 gives -2.
int tenthModFour(int n)
{
    return n / 10 % 4;
}
