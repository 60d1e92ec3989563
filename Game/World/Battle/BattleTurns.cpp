// The battle's turns: the turn start, the action phase, the units' actions,
// and the two ways a battle is stepped (at once, or one shown frame at a time).
#include <algorithm>
#include <climits>
#include <string>

#include "BattleField.h"
#include "Formatted.h"
#include "GameApplication.h"
#include "GameRandom.h"
#include "GuildMember.h"
#include "InterfaceBasePlayer.h"
#include "InterfaceVunBattle.h"
#include "WorldMath.h"

namespace {

using namespace battlefields;
using Unit = GadgetBattleUnitBattleObjectUnit;

// Runs a battle through its turns, with two drivers over one core. stepUnits() checks the outcome,
// opens a new round when nobody is left to act, and otherwise waits or lets one unit act.
// beginRound() counts the turn and runs down effects and statuses; beginTurn() then queues the
// standing units and chooses their actions. runInstantBattle() loops over these at once, while
// stepAnimated() takes one step a frame and adds the opening, the outcome wait and the closing.
// Blows, heals and poison share one damage context, which must be reset and filled before each
// use.
constexpr int MaxInstantTurn = 15;  // the instant loop runs while the turn number is below it
constexpr int StartGauge = 1000;
constexpr int TurnSe = 47;
constexpr int ActionPhaseSe = 44;
constexpr int OpeningSe = 45;
constexpr int VictoryJingleSe = 51;
constexpr int JingleAt = 90;  // outcome-wait frame on which a victory's jingle plays
constexpr int LeftCtrl = 29;
constexpr int RightCtrl = 157;
constexpr int LongPress = 30;

// Unit values the turn rules test.
constexpr int Paralysed = 1;
constexpr int Asleep = 4;
constexpr int Poisoned = 5;
constexpr int Sealed = 7;
constexpr int ExtraAction = 32;
constexpr int SelfHeal = 39;
constexpr int MpRegeneration = 46;
constexpr int PartyMpRegeneration = 47;
// Party effects with a fixed use.
constexpr int MpEffect = 27;
constexpr int LongEffect = 28;  // runs three times as long

}  // namespace

void InterfaceVunBattle::battleLine(int colourKind, std::string const& head, std::string const& tail)
{
    app_->logs.append(MessageLogSet::BattleLog, colourKind, head, tail);
}

// 0 means undecided, 1 a victory and 2 a defeat; the value is kept in the player record.
int InterfaceVunBattle::outcome() const { return playerfields::getInt(app_->player, Outcome); }

void InterfaceVunBattle::runInstantBattle(int)
{
    if (outcome() != 0) {
        return;
    }
    // beginRound counts the turn as well: an instant battle fights turns 2, 4 ... 16.
    while (outcome() == 0 && turnNumber < MaxInstantTurn) {
        ++turnNumber;
        beginRound();
        beginTurn();
        // One call lets one unit act. The loop ends as soon as the queue is empty, before
        // stepUnits() would open a further round by itself.
        do {
            // beginTurn() set the wait for a shown battle; without this the calls would only count
            // it down.
            waitCounter = 0;
            stepUnits();
        } while (outcome() == 0 && !acting.empty());
    }
    switch (outcome()) {
    case 1:
        onVictory();
        endBattle();
        break;
    case 2:
        onDefeat();
        endBattle();
        break;
    // Still undecided when the turns ran out: the battle is logged as a draw, with neither handler
    // called.
    default: {
        char const* name = playerfields::partyName(app_->player, party);
        // The length is bounded because a name may fill its field without a closing zero.
        app_->logs.append(MessageLogSet::WorldLog, 1, std::string(name, strnlen(name, playerfields::PartyNameBytes)),
                          "が敵と交戦し、引き分けました。");
        endBattle();
        break;
    }
    }
    app_->tips.unlockMemo(40);
}

void InterfaceVunBattle::stepAnimated()
{
    if (shown == 0) {
        return;
    }
    if (quietCounter > 0) {
        --quietCounter;
    }
    // Effects age before the checks below, so they also run out during the opening and the entry
    // slide.
    particles.age();
    popups.age();
    if (startSePlayed == 0) {
        app_->sound.playSe(OpeningSe);
        startSePlayed = 1;
    }
    // With an openingLength of 60 the music is chosen while the counter stands at 45.
    if (openingCounter == static_cast<int>(openingLength * 0.75)) {
        chooseBattleBgm();
        entryBgmChosen = 1;
    }
    if (openingCounter <= 0) {
        // Once the entry choice is made, the outcome and closing phases choose no more, so music
        // stopped for the jingle stays off.
        if (entryBgmChosen == 0 || phase == PhaseTurnBegun || phase == PhaseActing) {
            chooseBattleBgm();
        }
        app_->player.mainScreenMode() = 2;
    }
    // The turns, the background and the outcome wait all stand still until the entry slide is
    // over.
    if (entrySlideCounter > 0) {
        return;
    }
    driftBattleBackground(app_->timers);
    if (phase == PhaseActing) {
        stepUnits();
    }
    // Not an else of the acting test: when stepUnits() has just decided the battle, the wait
    // begins to count in this same frame.
    if (phase == PhaseOutcomeWait) {
        // The handlers run in the frame after the wait reached 0, so that the
        // view sees the finished wait once and takes its still.
        if (outcomeWaitCounter > 0) {
            --outcomeWaitCounter;
            // The wait has to start at 91 or more for this frame to come.
            if (outcomeWaitCounter == JingleAt && outcome() == 1) {
                app_->sound.changeBgm(0, 0, true, true);
                if (partyInt(app_->player.parties[party], partyfields::ShowBattle) != 1) {
                    app_->sound.playSe(VictoryJingleSe);
                }
            }
        } else {
            // stepUnits() enters the wait only with a decided outcome, so what is not a victory
            // here is a defeat.
            if (outcome() == 1) {
                onVictory();
            } else {
                onDefeat();
            }
            phase = PhaseClosing;
            closingCounter = closingLength;
        }
    } else if (phase == PhaseClosing) {
        // Reached from the frame after the handlers on, and again on each further frame that stays
        // in this phase.
        endBattle();
    }
}

void InterfaceVunBattle::beginRound()
{
    ++turnNumber;
    phase = PhaseTurnBegun;
    GuildParty& g = app_->player.parties[party];
    int const fought = partyInt(g, TurnsFought);
    // Stops at INT_MAX instead of overflowing.
    setPartyInt(g, TurnsFought, fought < INT_MAX ? fought + 1 : fought);
    if (instant == 0) {
        if (quietCounter <= 0) {
            app_->sound.playSe(TurnSe);
        }
        battleLine(0, formatted("ターン%d！", turnNumber), "");
    }
    damage.turnNumber = turnNumber;
    damage.partyIndex = party;
    damage.turnsFought = partyInt(g, TurnsFought);

    for (int side : {PartySide, EnemySide}) {
        BattleSide& s = sides[static_cast<std::size_t>(side)];
        // Both bonuses are built anew from the members standing this round, so a fallen member's
        // share is gone.
        s.criticalBonus = 0;
        s.evasionBonus = 0;
        for (int k = 0; k < BattleSide::EffectCount; ++k) {
            std::size_t const e = static_cast<std::size_t>(k);
            if (s.effectTurns[e] <= 0) {
                continue;
            }
            char const* name = app_->skills.targets[k].name.c_str();
            // The count falls at the start of a round: 2 becomes 1 and the effect goes on, 1
            // becomes 0 and its strength is cleared too.
            if (--s.effectTurns[e] < 1) {
                s.effectTurns[e] = 0;
                s.effectStrength[e] = 0;
                battleLine(0,
                           side == PartySide ? formatted("味方パーティーの『%s』効果が消滅……！", name)
                                             : formatted("敵パーティーの『%s』効果が消滅……！", name),
                           "");
            } else {
                battleLine(0,
                           side == PartySide ? formatted("味方パーティーの『%s』効果は持続中！(%d)", name, s.effectTurns[e])
                                             : formatted("敵パーティーの『%s』効果は持続中！(%d)", name, s.effectTurns[e]),
                           "");
            }
        }
    }

    BattleSide& party0 = sides[PartySide];
    for (int slot : units) {
        Unit* u = unit(slot);
        if (u == nullptr || u->onField == 0 || u->down != 0) {
            continue;
        }
        if (u->isParty()) {
            UnitSettingRecord const& c = app_->settings.memberClass(memberOf(*u));
            // The best member counts, not the sum: 5 and 8 give 8.
            party0.criticalBonus = std::max(party0.criticalBonus, c.partyCritical);
            party0.evasionBonus = std::max(party0.evasionBonus, c.partyEvasion);
            int const regeneration = u->value(PartyMpRegeneration);
            // An equal strength does not renew the turns. The effect runs from 10 down to its end,
            // where the loop above clears its strength, and is then set again in the same round.
            if (regeneration > 0 && regeneration > party0.effectStrength[MpEffect]) {
                party0.effectStrength[MpEffect] = regeneration;
                party0.effectTurns[MpEffect] = 10;
            }
        }
        // In an instant battle timed statuses last to its end.
        if (instant == 0) {
            for (int k = 0; k < Unit::StatusCount; ++k) {
                int const v = u->values[k];
                if (v <= 0) {
                    continue;
                }
                u->values[k] = v - 1;
                char const* name = app_->skills.effects[k].name.c_str();
                battleLine(1, u->name,
                           v - 1 == 0 ? formatted("の『%s』が消滅！", name) : formatted("の『%s』が持続中！(%d)", name, v - 1));
            }
        }
        // Tested after the countdown, so a value that has just reached 0 does no more harm.
        if (u->value(Poisoned) > 0) {
            damage.resetContext();
            damage.attacker = u;
            damage.defender = u;
            // Nothing is lost by clearing the skill, because beginTurn() has the action chosen
            // afresh.
            u->skill = 0;
            u->skillLevel = 0;
            // The damage is 3 percent of the maximum: 1000 HP lose 30.
            damage.fixedAmount = cutToInt(u->maximumHp * 0.03);
            damage.fixed = 1;
            damage.particles = 0;
            damage.soundEffect = 0;
            damage.resolve();
            // Poisoned to 0 HP, the unit falls like any other.
            checkUnitDown(*u);
        }
    }
    checkBattleEvents();
}

bool InterfaceVunBattle::playOnce(int event)
{
    // An id outside the event table never reaches play().
    return event >= 1 && event < EventIdCount && app_->events.play(event, true, true, false);
}

bool InterfaceVunBattle::checkBattleEvents()
{
    if (enemyParty == 38) {
        return playOnce(8958);
    }
    if (enemyParty == 158) {
        // Turns 1, 3, 5 and 7 ask for events 8961, 8962, 8963 and 8964, by integer division. The
        // even rounds of an instant battle ask for none.
        return turnNumber >= 1 && turnNumber <= 7 && turnNumber % 2 == 1 && playOnce(8961 + turnNumber / 2);
    }
    // The remaining enemy parties have an event only on the first turn of a shown battle.
    if (turnNumber != 1 || instant != 0 || enemyParty < 1 || enemyParty >= GadgetBattleUnit::EnemyPartyCount) {
        return false;
    }
    for (int id : app_->battleUnits.enemyParties[enemyParty].units) {
        // The search ends at the first event that really plays; one that does not lets the later
        // units be tried.
        if ((id == 239 && playOnce(8982)) || (id == 360 && playOnce(8983))) {
            return true;
        }
    }
    return false;
}

void InterfaceVunBattle::beginTurn()
{
    if (instant == 0 && quietCounter <= 0) {
        app_->sound.playSe(ActionPhaseSe);
    }
    turnStarted = 1;
    acting.clear();
    std::vector<int> kept;
    for (int slot : units) {
        Unit* u = unit(slot);
        if (u == nullptr || u->onField == 0 || u->down != 0) {
            continue;
        }
        // Units that are down or off the field leave the list here, so later rounds no longer
        // visit them.
        kept.push_back(slot);
        acting.push_back(slot);
        u->gauge = StartGauge;
        // Actions are chosen for all units before anyone acts, so MP and statuses can differ by
        // the time the action comes; actUnit() therefore tests them again.
        chooseAction(*u);
    }
    units = std::move(kept);
    phase = PhaseActing;
    waitCounter = actionWait;
    refreshUnitBonuses();
}

int InterfaceVunBattle::skillCost(Unit const& u) const
{
    return u.skill > 0 ? app_->skills.scaledPower(u.level, u.skill, u.skillLevel) : 0;
}

void InterfaceVunBattle::chooseAction(Unit& u)
{
    u.skill = 0;
    u.skillLevel = 0;
    if (!u.isParty()) {
        // About one turn in five. An enemy without a skill makes no draw, which leaves the
        // generator where it is.
        if (u.enemySkill > 0 && gameRandom(100) < 20) {
            u.skill = u.enemySkill;
        }
        return;
    }
    int const m = memberOf(u);
    if (m == 0) {
        return;
    }
    GuildMember member(app_->player.members[m]);
    int place = 0;
    if (instant == 0) {
        place = member.get(GuildMember::ChosenAction);
    } else {
        // replyToOrder() below is not handed the unit, so its slot is selected beforehand.
        selectedSlot = u.partySlot;
        // Above half MP the first skill of type 1 to 3 becomes the action, stored as 2 plus its
        // index. If there is none, the action stored earlier stays.
        if (u.mp > u.maximumMp * 0.5) {
            for (int i = 0; i < GuildMember::SkillPlaces; ++i) {
                UnitSkillRecord const* record = app_->skills.definedSkill(member.skill(i));
                if (record != nullptr && record->type >= 1 && record->type <= 3) {
                    member.set(GuildMember::InstantAction, 2 + i);
                    break;
                }
            }
        } else if (gameRandom(12) > 0) {
            int steps = 0;
            do {
                replyToOrder(0, 1);
                // The limit is drawn again on each pass, so long runs of replies are rare.
                ++steps;
            } while (steps < gameRandom(12));
        }
        place = member.get(GuildMember::InstantAction);
    }
    // A place naming no defined skill is the plain attack.
    if (place >= 2 && place <= 5 && app_->skills.definedSkill(member.skill(place - 2)) != nullptr) {
        u.skill = member.skill(place - 2);
        u.skillLevel = member.skillLevel(place - 2);
    }
    int const cost = skillCost(u);
    // Judged before the MP recovery below, so what is gained now cannot pay for this turn's
    // choice.
    if (cost > 0 && u.mp - cost < 0) {
        u.skill = 0;
        u.skillLevel = 0;
    }

    UnitSettingRecord const& c = app_->settings.memberClass(m);
    BattleSide const& own = sides[PartySide];
    double r = std::max(u.value(MpRegeneration), 0);
    r += own.effectTurns[MpEffect] > 0 ? own.effectStrength[MpEffect] : 0;
    r += c.mpRegeneration > 0 ? c.mpRegeneration : 0;
    // The base is 5 percent of the maximum, raised by r percent of itself: with 200 maximum MP, r
    // = 0 gives 10 and r = 100 gives 20. At least 1 is gained, up to the maximum.
    double const rate = r <= 0 ? 0.05 : (r / 100 + 1) * 0.05;
    u.mp += std::max(cutToInt(rate * u.maximumMp), 1);
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp does
    // not allow.
    u.mp = std::clamp(u.mp, 0.0, static_cast<double>(std::max(u.maximumMp, 0)));
}

void InterfaceVunBattle::stepUnits()
{
    updateOutcome();
    if (outcome() != 0) {
        phase = PhaseOutcomeWait;
        return;
    }
    if (acting.empty()) {
        // A shown battle comes here once its queue is empty; the phase changes, and stepAnimated()
        // takes no unit steps until beginTurn() sets the acting phase again.
        beginRound();
        return;
    }
    InputState const& input = app_->input;
    // Holding a control key or button, or a long press, cuts the pause between actions.
    if (ovkit::CheckKeyPressed(LeftCtrl) != 0 || ovkit::CheckKeyPressed(RightCtrl) != 0 || input.isButtonHeld(false) ||
        input.longPress > LongPress) {
        waitCounter = 0;
    }
    if (waitCounter > 0) {
        --waitCounter;
        return;
    }
    checkEnemyRally();
    // Each pass runs from the front: every gauge falls by at least 100, so
    // some unit acts within ten passes.
    Unit* actor = nullptr;
    while (actor == nullptr && !acting.empty()) {
        // The index moves on only when nothing was erased, since erasing brings the next unit to
        // the same place. A pass breaks off at the first unit to act, so those behind it keep
        // their gauge.
        for (std::size_t i = 0; i < acting.size();) {
            Unit* u = unit(acting[i]);
            if (u == nullptr || u->down != 0 || u->onField == 0) {
                acting.erase(acting.begin() + static_cast<std::ptrdiff_t>(i));
                continue;
            }
            // A speed of 2 takes 100 to 300 off the gauge. The sum is made in 64 bits and bounded
            // below, so that a very high speed cannot overflow it.
            long long const drop = 100LL + gameRandom(cutToInt(unitSpeed(*u) * 100));
            u->gauge = static_cast<std::int32_t>(std::max<long long>(u->gauge - drop, INT_MIN));
            if (u->gauge <= 0) {
                // Taking the unit out of the queue limits it to this one place in the turn.
                acting.erase(acting.begin() + static_cast<std::ptrdiff_t>(i));
                actor = u;
                break;
            }
            ++i;
        }
    }
    if (actor == nullptr) {
        return;
    }
    actUnit(*actor);
    if (outcome() != 0) {
        return;
    }
    int const extra = actor->value(ExtraAction);
    if (extra >= 1 && gameRandom(100) < extra) {
        battleLine(1, actor->name, "の追加行動！");
        // The same skill is used again, and for a party unit its MP cost is tested and taken a
        // second time.
        actUnit(*actor);
        if (outcome() != 0) {
            return;
        }
    }
    if (instant == 0) {
        waitCounter = actionWait;
    }
}

void InterfaceVunBattle::healFixed(Unit& by, Unit& healed, int amount)
{
    // This overwrites the shared context, so a caller must finish its heals before it fills the
    // context for a blow.
    damage.resetContext();
    damage.attacker = &by;
    damage.defender = &healed;
    damage.fixedAmount = amount;
    damage.fixed = 1;
    damage.mode = 1;
    damage.log = 0;
    damage.soundEffect = 0;
    damage.particleKind = 0;
    damage.resolve();
}

void InterfaceVunBattle::hitTarget(Unit& target)
{
    damage.defender = &target;
    damage.resolve();
    // The fall is handled before the outcome is judged, so that the last unit's fall can decide
    // the battle at once.
    checkUnitDown(target);
    updateOutcome();
}

void InterfaceVunBattle::actUnit(Unit& u)
{
    bool const shownBattle = instant == 0;
    if (u.value(Sealed) > 0) {
        if (shownBattle) {
            battleLine(1, u.name, "はスキルを使えない！");
        }
        u.skill = 0;
        u.skillLevel = 0;
    }
    // Drawn for each action, paralysed or not, so the generator moves on equally in both cases.
    int const a = gameRandom(100);
    if (u.value(Paralysed) > 0 && a < 25) {
        if (shownBattle) {
            battleLine(1, u.name, "は動けない！");
        }
        return;
    }
    // Like paralysis this returns before any MP is paid and before the class and self heals.
    if (u.value(Asleep) >= 1) {
        if (shownBattle) {
            battleLine(1, u.name, "は眠っている！");
        }
        return;
    }

    bool supported = false;
    int const m = memberOf(u);
    if (u.isParty() && u.skill != 0) {
        int const cost = skillCost(u);
        UnitSkillRecord const* record = app_->skills.definedSkill(u.skill);
        // A skill that costs 0 takes neither branch: it is kept and nothing is paid.
        if (cost > 0 && cost <= u.mp) {
            app_->tips.unlockMemo(46);
            if (record != nullptr && record->type == 1) {
                int const e = record->effectIndex;
                BattleSide& own = sides[PartySide];
                // An effect outside the table cannot be raised: cancelled like a running one.
                if (e < 0 || e >= BattleSide::EffectCount || own.effectTurns[static_cast<std::size_t>(e)] > 0) {
                    battleLine(1, u.name, "はサポートスキル使用をキャンセル！");
                    // No MP is taken for a cancelled support skill, and the unit goes on to a
                    // plain attack.
                    u.skill = 0;
                    u.skillLevel = 0;
                } else {
                    std::size_t const k = static_cast<std::size_t>(e);
                    battleLine(1, u.name,
                               formatted("は%sを仕掛けた！", app_->skills.skillName(u.skill, u.skillLevel).c_str()));
                    own.effectStrength[k] = app_->skills.valueAtLevel(u.skill, u.skillLevel);
                    // Skill level 7 gives 7 / 3 + 1 = 3 turns plus a draw of 0 to 2, so 3 to 5;
                    // the long effect gets 9 to 15. beginRound() takes the first one off before
                    // the next turn.
                    int turns = gameRandom(2) + u.skillLevel / 3 + 1;
                    own.effectTurns[k] = e == LongEffect ? turns * 3 : turns;
                    battleLine(0, formatted("パーティーに『%s』効果が付与！", app_->skills.targets[e].name.c_str()), "");
                    app_->tips.unlockMemo(47);
                    refreshUnitBonuses();
                    u.mp -= cost;
                    supported = true;
                }
            } else {
                u.mp -= cost;
            }
        } else if (cost > u.mp) {
            u.skill = 0;
            u.skillLevel = 0;
        }
    }

    if (m != 0) {
        int const heal = app_->settings.memberClass(m).partyHeal;
        // The class heal also comes with a support skill, which is why the return for it stands
        // below.
        if (heal > 0) {
            for (int slot : sides[PartySide].formation) {
                Unit* healed = unit(slot);
                if (healed != nullptr && healed->onField != 0 && healed->down == 0) {
                    healFixed(u, *healed, heal);
                }
            }
        }
    }
    if (supported) {
        return;
    }

    UnitSkillRecord const* skill = app_->skills.definedSkill(u.skill);
    if (skill != nullptr) {
        battleLine(1, u.name, formatted("は%sを放った！", app_->skills.skillName(u.skill, u.skillLevel).c_str()));
    } else if (m != 0) {
        ItemSlot const weapon = GuildMember(app_->player.members[m]).slot(0);
        battleLine(1, u.name,
                   weapon.itemId != 0 ? formatted("は%sで攻撃！", app_->weapons.slotName(weapon).c_str())
                                      : std::string("は殴りかかった！"));
    } else if (!u.isParty()) {
        battleLine(1, u.name,
                   u.attackName.empty() ? std::string("の攻撃！") : formatted("は%sで攻撃！", u.attackName.c_str()));
    }

    if (int const self = u.value(SelfHeal); self > 0) {
        healFixed(u, u, self);
    }

    // Must follow the heals, which leave their fixed amount and heal mode in the shared context.
    damage.resetContext();
    damage.attacker = &u;
    // Only the party has these bonuses: its critical bonus helps its own blows, its evasion bonus
    // works against the enemy's. A bonus of 5 adds 0.05.
    if (u.isParty()) {
        damage.criticalBase += sides[PartySide].criticalBonus / 100.0;
    } else {
        damage.evasionBase += sides[PartySide].evasionBonus / 100.0;
    }
    // Without a skill, record 0 supplies the pattern and the attack count of the plain attack.
    UnitSkillRecord const& how = skill != nullptr ? *skill : app_->skills.skills[0];
    int const pattern = how.pattern;
    int const count = how.attackCount;
    damage.log = shownBattle ? 1 : 0;
    damage.quiet = quietCounter > 0 ? 1 : 0;
    damage.partyIndex = party;

    // Pattern 3 strikes each standing unit of the other side once and stops as soon as the battle
    // is decided.
    if (pattern == 3) {
        BattleSide const& other = sides[u.isParty() ? EnemySide : PartySide];
        for (int cell = 0; cell < BattleSide::Cells && outcome() == 0; ++cell) {
            Unit* target = unit(other.formation[static_cast<std::size_t>(formationIndex(cell))]);
            if (target != nullptr && target->down == 0 && target->hp > 0) {
                hitTarget(*target);
            }
        }
        return;
    }
    int targets = 1;
    int hits = 1;
    // Patterns 0 and 1 put all their hits on one target, while pattern 2 chooses a target anew for
    // each single hit. Other values strike once.
    if (pattern == 0 || pattern == 1) {
        hits = count;
    } else if (pattern == 2) {
        targets = count;
    }
    for (int t = 0; t < targets && outcome() == 0; ++t) {
        int const slot = chooseSkillTarget(u);
        Unit* target = unit(slot);
        if (target == nullptr) {
            continue;
        }
        for (int h = 0; h < hits && outcome() == 0; ++h) {
            hitTarget(*target);
        }
    }
}

bool InterfaceVunBattle::writeBackPartyUnits()
{
    // Done before the party number is checked, so the units are written back even when that number
    // is out of range.
    writeBackAfterBattle();
    if (party < 0 || party >= GuildPartyCount) {
        return false;
    }
    GuildParty const& g = app_->player.parties[party];
    int const met = partyInt(g, partyfields::Encounter);
    // An encounter outside the table counts as no boss, so the result then rests on ShowBattle
    // alone.
    bool const bossParty =
        met >= 1 && met < GadgetBattleUnit::EnemyPartyCount && app_->battleUnits.enemyParties[met].boss != 0;
    return partyInt(g, partyfields::ShowBattle) == 0 && !bossParty;
}
