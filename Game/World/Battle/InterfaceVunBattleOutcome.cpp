// The battle's outcome: a victory's experience, equipment mastery, counters,
// rewards and quest clear; a defeat's losses and reaction; closing the battle.
#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "BattleField.h"
#include "GameApplication.h"
#include "GameRandom.h"
#include "GuildMember.h"
#include "InterfaceBasePlayer.h"
#include "InterfaceVunBattle.h"
#include "InterfaceVunDungeon.h"
#include "WorldMath.h"

namespace {

using namespace battlefields;

// Settles a finished battle for one party. A victory turns the enemies' levels into one experience
// award, scales it through a chain of factors and gives it to the living members as pending
// experience, then raises equipment mastery and the victory counters. A defeat costs found items
// and lets a member comment. Party and member values are read and written in the player record by
// offset. An instant battle applies levels and motivation at once. Victory handling reads the
// ShowBattle mark that endBattle clears, so the outcome has to be handled before the closing.
constexpr int MaxLevel = 999;
constexpr int VictoryCap = 200;
constexpr int TotalVictoryCap = 99999;
// What an experience award that left the int range turns into.
constexpr int OverflowedExperience = 1410065407;

// Player-record values by offset.
constexpr std::size_t VictoryExperience = playerfields::VictoryExperience;
constexpr std::size_t DoubledMember = 1548;
constexpr std::size_t ExperienceBonus = 1620;

// Party fields by offset.
constexpr std::size_t TotalVictories = 104;
constexpr std::size_t Victories = 108;

// Member fields by offset.
constexpr std::size_t Experience = GuildMember::Experience;
constexpr std::size_t Pending = GuildMember::Pending;
constexpr std::size_t Need = GuildMember::Need;
constexpr std::size_t Step = GuildMember::Gained;
constexpr std::size_t MemberBonus = 872;
constexpr std::size_t PartyBonus = 888;

// Whole-number steps of the award; a step outside the int range marks the
// award as overflowed (and it stays so) instead of being undefined.
struct Award {
    long long value = 0;
    bool overflowed = false;

    void set(double v)
    {
        // The first test catches NaN, which is unequal to itself. After an overflow the later
        // steps only multiply 0 and look valid, so the flag, not the value, has to be asked at the
        // end.
        if (!(v == v) || v >= 2147483648.0 || v < -2147483648.0) {
            overflowed = true;
            value = 0;
            return;
        }
        value = cutToInt(v);
    }
};

int saturated(long long v) { return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX)); }

void capMember(GuildMember& m)
{
    m.set(GuildMember::Level, MaxLevel);
    m.set(Experience, 0);
    m.set(Need, 0);
    m.set(Pending, 0);
}

std::string partyHead(GadgetFilePlayer& player, int party)
{
    char const* name = playerfields::partyName(player, party);
    // The name may fill its whole field without a terminating zero, so the scan stops at
    // PartyNameBytes instead of running into the bytes behind it.
    return std::string(name, strnlen(name, playerfields::PartyNameBytes));
}

}  // namespace

// Fallen members are included, so a caller that wants only the living has to test hp itself.
std::vector<GadgetBattleUnitBattleObjectUnit*> InterfaceVunBattle::memberUnits() const
{
    std::vector<GadgetBattleUnitBattleObjectUnit*> found;
    for (int slot : sides[PartySide].formation) {
        GadgetBattleUnitBattleObjectUnit* u = unit(slot);
        if (u != nullptr && memberOf(*u) != 0) {
            found.push_back(u);
        }
    }
    return found;
}

void InterfaceVunBattle::onVictory()
{
    GadgetFilePlayer& player = app_->player;
    GuildParty& g = player.parties[party];
    app_->logs.append(MessageLogSet::WorldLog, 1, partyHead(player, party), "が敵と遭遇し、勝利しました。");
    if (instant == 0) {
        app_->sceens[SceenIdVunBattleResult].openRequest = 1;
        resultParty = party;
    }

    long long sum = 0;
    int n = 0;
    for (int slot : sides[EnemySide].formation) {
        GadgetBattleUnitBattleObjectUnit* u = unit(slot);
        if (u == nullptr) {
            continue;
        }
        double v = experienceFromEnemy(u->level);
        if (u->boss != 0) {
            v *= 10;
        }
        // A negative factor leaves the value as it is, while 0 is a real factor and makes the
        // enemy worth nothing. Such an enemy still counts in n.
        if (u->experienceFactor >= 0) {
            v = cutToInt(v * u->experienceFactor);
        }
        sum += static_cast<long long>(v);
        ++n;
    }
    Award e;
    e.set(static_cast<double>(sum));
    // Indexed by the number of enemies. A sum of 600 from two enemies becomes 480; four living
    // members make it 720, a battle that is not instant 2160, and an ExperienceBonus of 50 gives
    // 3240, with no PartyBonus and before morale.
    static constexpr double ByCount[] = {2.0, 0.6, 0.8, 1.0, 1.0, 1.25, 1.5};
    e.set(static_cast<double>(e.value) * (n < 7 ? ByCount[n] : 2.0));

    int const quest = g.quest;
    bool const counted = quest >= 0 && quest < QuestTable::Count && app_->quests.records[quest].requiredVictories != 0 &&
                         rules_->partyMeetsQuestMembers(party, quest);
    // Adds the number of enemies, not 1 per battle. A victory that does not count for the quest
    // sets the counter back to 0.
    setPartyInt(g, partyfields::QuestVictories,
                counted ? saturated(static_cast<long long>(partyInt(g, partyfields::QuestVictories)) + n) : 0);

    std::vector<GadgetBattleUnitBattleObjectUnit*> living = memberUnits();
    std::erase_if(living, [](GadgetBattleUnitBattleObjectUnit const* u) { return !(u->hp > 0); });
    // Indexed by living members: a lone survivor earns five times the award, six only three
    // quarters of it.
    static constexpr double ByLiving[] = {1.0, 5.0, 3.0, 2.0, 1.5, 1.05, 0.75};
    std::size_t const a = living.size();
    double const factor = a < 7 ? ByLiving[a] : 1.0;
    e.set(static_cast<double>(e.value) * factor);
    double best = 0;
    for (int place = 0; place < PartyPlaces; ++place) {
        if (int const m = memberOfPlace(place); m != 0) {
            // Only the highest bonus counts: 10 and 25 together give a quarter more. The walk
            // covers the places, not the living, so a fallen member's bonus still helps.
            best = std::max(best, GuildMember(player.members[m]).get(PartyBonus) / 100.0);
        }
    }
    if (best > 0) {
        e.set(static_cast<double>(e.value) + best * static_cast<double>(e.value));
    }
    e.set(static_cast<double>(e.value) * (instant != 0 ? 0.5 : 3.0));
    e.set((playerfields::getInt(player, ExperienceBonus) + 100) / 100.0 * static_cast<double>(e.value));
    e.set(rules_->partyMoraleFactor(party) * static_cast<double>(e.value));
    int award = static_cast<int>(e.value);
    // An overflow at any earlier step ends in the fixed replacement, whatever the later factors
    // did.
    if (e.overflowed || award < 0) {
        award = OverflowedExperience;
    }
    award = std::max(award, 1);
    playerfields::setInt(player, VictoryExperience, award);

    for (GadgetBattleUnitBattleObjectUnit* u : living) {
        GuildMember m(player.members[u->unitId]);
        double const bonus = m.get(MemberBonus);
        // MemberBonus is a percentage on top: an award of 3240 with a bonus of 50 becomes 4860,
        // and 9720 for the member whose unit id is stored at DoubledMember.
        double pending = bonus > 0 ? (bonus / 100 + 1) * award : award;
        if (m.get(GuildMember::UnitId) == playerfields::getInt(player, DoubledMember)) {
            pending *= 2;
        }
        int const p = cutToInt(pending);
        m.set(Pending, p);
        m.set(Step, p);
        m.set(Need, InterfaceBasePlayer::experienceForLevel(m.get(GuildMember::Level)));
        if (m.get(GuildMember::Level) >= MaxLevel) {
            capMember(m);
        }
    }

    if (instant != 0) {
        for (GadgetBattleUnitBattleObjectUnit* u : memberUnits()) {
            GuildMember m(player.members[u->unitId]);
            bool const spared = u->hp > 0 && m.get(GuildMember::Level) >= MaxLevel;
            if (!spared && m.get(GuildMember::Motivation) > 0) {
                m.set(GuildMember::Motivation, m.get(GuildMember::Motivation) - 1);
            }
        }
        for (int place = 0; place < PartyPlaces; ++place) {
            int const id = memberOfPlace(place);
            if (id == 0) {
                continue;
            }
            GuildMember m(player.members[id]);
            if (m.get(GuildMember::Level) >= MaxLevel) {
                capMember(m);
                continue;
            }
            int const p = m.get(Pending);
            if (p <= 0) {
                continue;
            }
            // Pays out no more than the next level needs, so at most one level is gained here.
            // With 500 pending and 100 of 300 reached, s is 200: the level rises, Experience
            // restarts at 0 and 300 stays in Pending.
            int const s = std::min({std::max(m.get(Step), 1), std::max(m.get(Need) - m.get(Experience), 0), p});
            m.set(Pending, p - s);
            m.set(Experience, m.get(Experience) + s);
            if (m.get(Experience) >= m.get(Need)) {
                int const level = m.get(GuildMember::Level) + 1;
                m.set(GuildMember::Level, level);
                m.set(Experience, 0);
                m.set(Need, InterfaceBasePlayer::experienceForLevel(level));
                app_->sound.playSe(50);
            }
        }
    }

    // Equipment mastery grows with the floor, for ranks the floor is deep enough for.
    int const floor = g.floor;
    bool const night = playerfields::getInt(player, playerfields::CyclePhase) == 2;
    for (int place = 0; place < PartyPlaces; ++place) {
        int const id = memberOfPlace(place);
        if (id == 0) {
            continue;
        }
        GuildMember m(player.members[id]);
        for (int piece = 0; piece < GuildMember::SlotCount; ++piece) {
            ItemSlot slot = m.slot(piece);
            if (slot.itemId == 0) {
                continue;
            }
            int const rank = app_->weapons.item(slot.itemId).rank;
            // Ranks 0 and 1 pass on any floor; each rank above asks for 20 floors more, so rank 2
            // needs floor 20 and rank 5 floor 80.
            if (rank < 0 || rank > 5 || (rank >= 2 && floor < (rank - 1) * 20)) {
                continue;
            }
            double const need = app_->weapons.masteryExperienceNeeded(slot.itemId);
            // Growth stops once experience plus floor reaches 95% of the need. With a need of 1000
            // on floor 30, an item at 900 still grows, as 930 is below 950: it gains 45, or 135 at
            // night. At 920 it gains nothing and the other memo is unlocked.
            if (need * 0.95 > static_cast<double>(floor) + slot.experience) {
                int h = cutToInt(floor * 1.5);
                h = night ? saturated(3LL * h) : h;
                slot.experience = saturated(static_cast<long long>(slot.experience) + std::max(h, 1));
                m.setSlot(piece, slot);
                app_->tips.unlockMemo(70);
            } else {
                app_->tips.unlockMemo(71);
            }
        }
    }

    // Lowering to one below the cap before adding holds the counter at the cap: 200 becomes 199,
    // then 200 again.
    setPartyInt(g, Victories, std::min(partyInt(g, Victories), VictoryCap - 1) + 1);
    setPartyInt(g, TotalVictories, std::min(partyInt(g, TotalVictories), TotalVictoryCap - 1) + 1);
    if (dungeon_ != nullptr) {
        dungeon_->decodeBlueprint();
        dungeon_->findMaskBook();
    }
    if (partyInt(g, partyfields::ShowBattle) == 1) {
        if (quest >= 0 && quest < QuestTable::Count) {
            int const event = app_->quests.records[quest].bossEvent;
            if (event >= 0 && event < EventIdCount) {
                player.eventDone[event] = 1;
            }
        }
        app_->sound.changeBgm(4, 0, true, true);
        if (dungeon_ != nullptr) {
            dungeon_->checkQuestAfterStep(party);
        }
    }
}

void InterfaceVunBattle::onDefeat()
{
    GadgetFilePlayer& player = app_->player;
    GuildParty& g = player.parties[party];
    if (enemyParty == 158) {
        app_->events.play(8965, false, true, false);
    }
    app_->sound.playSe(52);
    app_->logs.append(MessageLogSet::WorldLog, 1, partyHead(player, party), "が敵と遭遇し、敗北しました……。");
    if (instant == 0) {
        app_->sound.changeBgm(0, 0, true, true);
    }
    // Until OpeningDone is set a defeat ends here: motivation and found items are kept and
    // PendingResult stays untouched.
    if (!gameFlag(OpeningDone)) {
        return;
    }
    if (instant != 0) {
        for (GadgetBattleUnitBattleObjectUnit* u : memberUnits()) {
            GuildMember m(player.members[u->unitId]);
            if (m.get(GuildMember::Motivation) > 0) {
                m.set(GuildMember::Motivation, m.get(GuildMember::Motivation) - 30);
            }
        }
    }
    if (dungeon_ != nullptr) {
        std::vector<int>& found = dungeon_->found[party];
        std::vector<int> kept;
        for (int item : found) {
            if (gameRandom(100) <= 50) {
                kept.push_back(item);
            }
        }
        // found refers to the dungeon's own list, so the items that passed their separate draws
        // replace it there, before returnParty runs.
        found = std::move(kept);
        dungeon_->returnParty(party);
    }
    setPartyInt(g, partyfields::PendingResult, 2);
    if (party == 1) {
        app_->events.pushMessage("く、くやしい……", 59, 4, "");
        app_->events.pushMessage("次頑張りましょ", 94, 4, "");
        return;
    }
    // A party without members has nobody to speak: no endless scan.
    bool anyone = false;
    for (int place = 0; place < PartyPlaces; ++place) {
        anyone = anyone || memberOfPlace(place) != 0;
    }
    if (!anyone) {
        return;
    }
    int speaker = 0;
    // Circles over the places until an occupied one draws above 90, which may take several rounds.
    // It can end only because at least one place is known to be occupied.
    for (int place = 0; speaker == 0; place = (place + 1) % PartyPlaces) {
        int const m = memberOfPlace(place);
        if (m != 0 && gameRandom(100) > 90) {
            speaker = m;
        }
    }
    app_->pushRandomVoiceLine(9, speaker, -1);
    bool const close = speaker >= 60 && speaker <= 62;
    app_->events.pushMessage(close ? "ちょっと大丈夫？" : "おろろろ……", 59, 4, "");
}

void InterfaceVunBattle::endBattle()
{
    // A shown battle stays open while the counter runs: each call takes one off and does nothing
    // else, so endBattle has to be called repeatedly. A battle that is not shown closes on the
    // first call.
    if (shown != 0 && closingCounter > 0) {
        --closingCounter;
        return;
    }
    writeBackAfterBattle();
    GadgetFilePlayer& player = app_->player;
    GuildParty& g = player.parties[party];
    // Taken before the mark is cleared, because the choice of music further down still needs it.
    bool const questBoss = partyInt(g, partyfields::ShowBattle) == 1;
    setPartyInt(g, partyfields::ShowBattle, 0);
    ended();
    bool const wasShown = shown != 0;
    if (wasShown) {
        shown = 0;
        player.mainScreenMode() = 1;
    }
    if (!gameFlag(OpeningDone)) {
        return;
    }
    if (wasShown) {
        int const outcome = playerfields::getInt(player, Outcome);
        if (outcome == 1) {
            if (questBoss) {
                app_->sound.changeBgm(4, 0, true, true);
            } else {
                player.gameFlags[BgmRequest] = 1;
            }
            player.mainScreenMode() = 1;
        } else if (outcome == 2) {
            player.mainScreenMode() = 0;
        }
    }
    setPartyInt(g, TurnsFought, 0);
    playerfields::setInt(player, BattleValue, 0);
    player.gameFlags[BossBgmHold] = 0;
    player.gameFlags[BossBgmHeld] = 0;
    // Clears the encounter of every party, not just of the one that fought.
    for (GuildParty& each : player.parties) {
        setPartyInt(each, partyfields::Encounter, 0);
    }
}
