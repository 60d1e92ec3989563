// The battle controller's set-up pieces: formations, sides, the battle music
// and the player's order changes.
#include "InterfaceVunBattle.h"

#include "GameApplication.h"
#include "GameRandom.h"
#include "GuildMember.h"
#include "InterfaceBasePlayer.h"

namespace {

constexpr int ActionSlots = 6;  // 0 attack, 1 unused, 2-5 skill places 1-4
constexpr int BossBgmHold = 153;
constexpr int PortraitSlide = 10;

int wrapPlace(int v, int count) { return ((v % count) + count) % count; }

}  // namespace

InterfaceVunBattle::InterfaceVunBattle() = default;
InterfaceVunBattle::~InterfaceVunBattle() = default;

void InterfaceVunBattle::setup(int screenId, GameApplication* application)
{
    InterfaceBase::setup(screenId, application);
    shown = 0;
    rules_ = std::make_unique<InterfaceBasePlayer>(*application);
    entryBgmChosen = 0;
}

bool InterfaceVunBattle::gameFlag(int n) const { return app_->player.gameFlags[n] != 0; }

int InterfaceVunBattle::memberOfPlace(int place) const
{
    if (party < 0 || party >= GuildPartyCount || place < 0 || place >= PartyPlaces) {
        return 0;
    }
    return partyfields::placeMember(app_->player.parties[party], place);
}

int InterfaceVunBattle::nextFormationCell(int cell)
{
    // The middle of a row first, then its sides, then the next row.
    static constexpr int Next[BattleSide::Cells] = {2, 0, 4, 5, 3, 7, 8, 6, 1};
    return cell >= 0 && cell < BattleSide::Cells ? Next[cell] : 0;
}

int InterfaceVunBattle::startCell(int rowType)
{
    switch (rowType) {
    case 0:
        return 1;
    case 1:
        return 4;
    case 2:
        return 7;
    default:
        return 0;
    }
}

int InterfaceVunBattle::placeOnFormation(int side, int slot, int rowType)
{
    BattleSide& s = sides[side == PartySide ? PartySide : EnemySide];
    int cell = startCell(rowType);
    for (int tried = 0; tried < BattleSide::Cells; ++tried) {
        int& entry = s.formation[static_cast<std::size_t>(formationIndex(cell))];
        if (entry == -1) {
            entry = slot;
            return cell;
        }
        cell = nextFormationCell(cell);
    }
    return -1;
}

void InterfaceVunBattle::clearSide(int side) { sides[side == PartySide ? PartySide : EnemySide].clear(); }

void InterfaceVunBattle::playBattleBgm(int floor, int enemyPartyId)
{
    EnemyPartyRecord const* record = enemyPartyId >= 1 && enemyPartyId < GadgetBattleUnit::EnemyPartyCount
                                         ? &app_->battleUnits.enemyParties[enemyPartyId]
                                         : nullptr;
    int const own = record != nullptr ? record->bgm : 0;
    battleBgm = own != 0 ? own : floor > 40 ? 14 : 8;
    app_->sound.loadBgm(battleBgm);
    if (record != nullptr && record->nextBgm != 0) {
        app_->sound.loadBgm(record->nextBgm);
    }
}

void InterfaceVunBattle::chooseBattleBgm()
{
    if (boss == 0) {
        app_->sound.changeBgm(battleBgm, 0, true, true);
        return;
    }
    // A boss keeps what plays until the first action phase, and for good
    // once a script holds the music or the enemies rallied.
    if (turnStarted != 0 && !gameFlag(BossBgmHold) && rallied == 0 && enemyParty >= 1 &&
        enemyParty < GadgetBattleUnit::EnemyPartyCount) {
        app_->sound.changeBgm(app_->battleUnits.enemyParties[enemyParty].bgm, 0, true, true);
    }
}

void InterfaceVunBattle::replyToOrder(int memberStep, int actionStep)
{
    if (memberStep != 0) {
        app_->sound.playSe(memberStep < 1 ? 34 : 33);
        // A party without members keeps its place: nothing to move to.
        for (int tried = 0; tried < PartyPlaces; ++tried) {
            selectedSlot = wrapPlace(selectedSlot + memberStep, PartyPlaces);
            if (memberOfPlace(selectedSlot) != 0) {
                break;
            }
        }
        slidePortraits(memberStep, party, selectedSlot);
        for (int place = 0; place < PartyPlaces; ++place) {
            int const m = memberOfPlace(place);
            if (m == 0) {
                continue;
            }
            GuildMember member(app_->player.members[m]);
            if (member.get(GuildMember::AcknowledgedAction) != member.get(GuildMember::ChosenAction)) {
                member.set(GuildMember::AcknowledgedAction, member.get(GuildMember::ChosenAction));
                // Drawn only to keep the sequence of draws.
                gameRandom(3);
            }
        }
        return;
    }
    if (actionStep == 0 || actionStep == -2) {
        return;
    }
    if (shown != 0) {
        app_->sound.playSe(16);
    }
    int const m = memberOfPlace(selectedSlot);
    if (m == 0) {
        return;
    }
    GuildMember member(app_->player.members[m]);
    std::size_t const field = instant != 0 ? GuildMember::InstantAction : GuildMember::ChosenAction;
    int slot = member.get(field);
    // Any step reaches the attack within two rounds of the six places.
    int chosen = 0;
    for (int tried = 0; tried < 2 * ActionSlots; ++tried) {
        slot = wrapPlace(slot + actionStep, ActionSlots);
        if (slot == 0) {
            break;
        }
        if (slot == 1) {
            continue;
        }
        int const skill = member.skill(slot - 2);
        if (skill == 0 || skill == -1) {
            continue;
        }
        bool const defined = skill > 0 && skill < UnitSkillTable::SkillCount && app_->skills.skills[skill].used != 0;
        if (!defined || app_->skills.skills[skill].type != 0) {
            chosen = slot;
            break;
        }
    }
    member.set(field, chosen);
}

void InterfaceVunBattle::slidePortraits(int step, int partyId, int slot)
{
    if (partyId < 0 || partyId >= GuildPartyCount || slot < 0 || slot >= PartyPlaces) {
        return;
    }
    GuildParty const& g = app_->player.parties[partyId];
    int const selected = partyfields::placeMember(g, slot);
    if (selected == 0) {
        return;
    }
    GuildMember focus(app_->player.members[selected]);
    focus.set(GuildMember::PortraitFocus, PortraitSlide);
    if (step == 0) {
        return;
    }
    // The portraits leave toward the side the selection moved from.
    std::size_t const incoming = step < 0 ? GuildMember::PortraitRight : GuildMember::PortraitLeft;
    std::size_t const outgoing = step < 0 ? GuildMember::PortraitLeft : GuildMember::PortraitRight;
    focus.set(incoming, PortraitSlide);
    for (int place = 0; place < PartyPlaces; ++place) {
        int const m = partyfields::placeMember(g, place);
        if (m == 0) {
            continue;
        }
        GuildMember member(app_->player.members[m]);
        if (member.get(outgoing) > 0) {
            member.set(incoming, member.get(outgoing));
            member.set(outgoing, 0);
        }
    }
}
