// The scripted opening of a new game: the prologue party's two battles, the
// story between them and the guild handed to the player.
#include "SceenMain.h"

#include "GameApplication.h"
#include "InterfaceBasePlayer.h"

namespace {

// The party rules' special case for the prologue party reads the same field.
static_assert(mainfields::OpeningStep == playerfields::OpeningStep);

constexpr int PrologueParty = 16;
constexpr int PrologueClasses[] = {4, 9, 98};
constexpr int FirstEnemyParty = 158;
constexpr int SecondEnemyParty = 159;
constexpr int LastStep = 7;
constexpr int ShopNameRequest = 146;

// One prologue member as a step leaves it: level, class, skills and their
// levels, the bonus points of parameter 1 (-1 keeps them) and 5.
struct PrologueMember {
    int id;
    int level;
    int classId;
    int skills[4];
    int skillLevels[4];
    int points1;
    int points5;
};

constexpr PrologueMember Veterans[] = {
    {7, 893, 98, {721, 462, 833, 846}, {9, 9, 9, 9}, -1, 893 - 40},
    {1, 890, 4, {362, 815, 833, 846}, {1, 9, 9, 9}, 890 - 40, 890 - 240},
    {2, 777, 9, {303, 724, 833, 846}, {1, 9, 9, 9}, -1, 777 - 40},
};
constexpr PrologueMember Beginners[] = {
    {7, 1, 0, {0, 0, 0, 0}, {9, 9, 9, 9}, -1, 0},
    {1, 1, 0, {0, 0, 0, 0}, {0, 0, 0, 0}, -1, 0},
    {2, 1, 9, {0, 0, 0, 0}, {9, 9, 9, 9}, -1, 0},
};
constexpr int VeteranItems[] = {821, 1221, 1021};  // equipment slots 1-3

void setPrologueMember(InterfaceBasePlayer& rules, PrologueMember const& m, bool equip)
{
    GuildMember g = rules.member(m.id);
    g.set(GuildMember::Level, m.level);
    g.set(GuildMember::ClassId, m.classId);
    for (int place = 0; place < GuildMember::SkillPlaces; ++place) {
        g.setSkill(place, m.skills[place], m.skillLevels[place]);
    }
    if (equip) {
        for (int j = 1; j < GuildMember::SlotCount; ++j) {
            ItemSlot slot;
            InterfaceBasePlayer::clearItemSlot(slot);
            slot.itemId = VeteranItems[j - 1];
            g.setSlot(j, slot);
        }
    }
    if (m.points1 >= 0) {
        g.setStatPoints(1, m.points1);
    }
    g.setStatPoints(5, m.points5);
    // HP and MP are filled to the maxima the recompute has just found.
    rules.setupMemberFromUnit(false, m.id);
    g.setCurrent(0, g.stat(0));
    g.setCurrent(1, g.stat(1));
}

}  // namespace

// A shown battle of the prologue party, never skipped; the world's
// battle-pending byte stays set until the battle closes.
void SceenMain::startOpeningBattle(int enemyParty)
{
    setPartyInt(app_->player.parties[PrologueParty], partyfields::Encounter, enemyParty);
    battle_.party = PrologueParty;
    battle_.instant = 0;
    world_->battleActive = 1;
    battle_.beginBattle();
}

bool SceenMain::runOpening()
{
    GameApplication& app = *app_;
    std::int32_t const step = playerfields::getInt(app.player, mainfields::OpeningStep);
    if (step < 0 || step > LastStep) {
        return false;
    }
    auto next = [&app, step] { playerfields::setInt(app.player, mainfields::OpeningStep, step + 1); };
    auto unlockClasses = [&app](bool unlocked) {
        for (int c : PrologueClasses) {
            playerfields::setClassUnlocked(app.player, c, unlocked);
        }
    };
    openingWaitLength = OpeningWaitLength;
    InterfaceBasePlayer rules(app);
    switch (step) {
    case 0:
        battle_.party = PrologueParty;
        rules.resetParty(true, PrologueParty);
        unlockClasses(true);
        for (PrologueMember const& m : Veterans) {
            setPrologueMember(rules, m, true);
        }
        startOpeningBattle(FirstEnemyParty);
        next();
        return true;
    case 1:
        if (battle_.shown == 0) {
            next();
        }
        return true;
    case 2:
        app.events.play(8959, true, true, false);
        next();
        return true;
    case 3:
        unlockClasses(false);
        for (PrologueMember const& m : Beginners) {
            setPrologueMember(rules, m, false);
        }
        startOpeningBattle(SecondEnemyParty);
        next();
        return true;
    case 4:
        openingWait = OpeningWaitLength;
        if (battle_.shown == 0) {
            bool const won = playerfields::getInt(app.player, mainfields::BattleOutcome) == 1;
            app.events.play(won ? 8966 : 8967, true, true, false);
            next();
        }
        return true;
    case 5:
        next();
        return true;
    case 6:
        if (openingWait > 0) {
            --openingWait;
        } else {
            app.events.play(8968, true, true, false);
            next();
        }
        return true;
    default:
        handOverGuild();
        return true;
    }
}

void SceenMain::handOverGuild()
{
    GameApplication& app = *app_;
    app.player.mainScreenMode() = ViewBase;
    // The parties leave the guild; their statuses stay as they are.
    for (int p = 1; p <= mainfields::PartyListCount; ++p) {
        GuildParty& party = app.player.parties[p];
        for (std::size_t offset : {partyfields::Members, partyfields::Members + 4, partyfields::Members + 8,
                                   partyfields::Members + 12, partyfields::Members + 16, partyfields::Members + 20,
                                   partyfields::Members + 24, partyfields::Floor, partyfields::CellX, partyfields::CellY,
                                   partyfields::Quest, partyfields::InUse}) {
            setPartyInt(party, offset, 0);
        }
    }
    playerfields::setInt(app.player, mainfields::OpeningStep, LastStep + 1);
    for (int slot = 0; slot < mainfields::PartyListCount; ++slot) {
        if (partyOrderSlot(slot) == 0) {
            setPartyOrderSlot(slot, slot + 1);
        }
    }
    app.player.gameFlags[ShopNameRequest] = 1;
}
