// Commands on whole parties: moving members and parties, sweets, development,
// quests, letting the enemy go, and the menu bar of the base and dungeon views.
#include "SceenMain.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Formatted.h"
#include "GameApplication.h"
#include "GameRandom.h"
#include "InterfaceBasePlayer.h"

namespace {

// These states gate the commands below. An exploring party may not receive members, sweets,
// recipes or a quest, a developing one may not trade members or leave on a quest, and a resting
// one is refused a quest. The numbers are compared with and stored in the party's own state field,
// so they must stay in step with it.
constexpr int PartyExploring = 2;
constexpr int PartyResting = 1;
constexpr int PartyDeveloping = 3;
// Entries of the visible page of a candidate list.
constexpr int PageEntries = 9;
// Units that join as they are, without a fresh set-up.
constexpr int KeptUnits[] = {9, 24, 62, 63, 76};
// Passes of the bonus member draw: without an end, a party whose members all
// lose every draw would hold the frame for ever.
constexpr int DrawPasses = 100;


// A party has six places and 0 marks an empty one, so members {5, 0, 7, 0, 0, 0} count as 2. Gaps
// are normal, because moving a member out leaves a 0 behind without closing up the rest.
int memberCount(GuildParty const& p)
{
    int count = 0;
    for (int place = 0; place < 6; ++place) {
        count += partyfields::placeMember(p, place) != 0 ? 1 : 0;
    }
    return count;
}

}  // namespace

// Gives the row on the visible page, not the position in the whole list; callers go through the
// row's index or id to reach the candidate. A row must be shown as well as hovered, so a hidden
// row is passed over, and -1 means no row qualifies.
int SceenMain::firstHoveredEntry() const
{
    for (int k = 0; k < PageEntries; ++k) {
        auto const& r = listEntries[static_cast<std::size_t>(k)];
        if (r.hovered != 0 && r.shown != 0) {
            return k;
        }
    }
    return -1;
}

// Works across frames and is meant to be called again until the window closes. The first call
// fills in the question and requests the window, later ones return QuestionPending, and the call
// that finds the window closed returns its answer. Both callers treat 0 as the yes and act on
// nothing else.
int SceenMain::askPartyQuestion(std::string const& question)
{
    SceenState& confirm = app_->sceens[SceenIdConfirm];
    SceenState& s = state();
    // The close is tested first and its mark is taken down at once, so one answer is delivered
    // once and the next question starts afresh. Input, held off while the question was pending,
    // comes back here.
    if (confirm.closed != 0) {
        confirm.closed = 0;
        s.inputOn = 1;
        return confirm.answer;
    }
    s.inputOn = 0;
    // Asked once: the events come again every frame until the answer.
    if (confirm.openRequest == 0 && confirm.active == 0) {
        std::snprintf(app_->sceens.confirmQuestion, sizeof app_->sceens.confirmQuestion, "%s", question.c_str());
        confirm.openRequest = 1;
        confirm.cancelAllowed = 1;
        confirm.confirmPending = 0;
        confirm.firstSound = -1;
        confirm.secondSound = -1;
    }
    return QuestionPending;
}

// A drag is read from two marks: the region with longPressed is the source and the hovered one is
// the target. Thumbnail members are tried first, and only at item 1; then a listed party can be
// dropped on another list place or on a view button. Without a source the result is false, while a
// source dropped on nothing still gives true.
bool SceenMain::transferMember()
{
    SceenState& s = state();
    if (s.item != 0 && s.item != 1) {
        return false;
    }
    if (s.item == 1) {
        int from = -1;
        for (int i = 0; i < 6; ++i) {
            if (thumbnail.units[static_cast<std::size_t>(i)].longPressed != 0) {
                from = i;
                break;
            }
        }
        if (from >= 0) {
            moveThumbnailMember(from);
            return true;
        }
    }
    int pressed = -1;
    for (int k = 0; k < mainfields::PartyListCount; ++k) {
        if (parties[static_cast<std::size_t>(k)].longPressed != 0) {
            pressed = k;
            break;
        }
    }
    if (pressed < 0) {
        return false;
    }
    for (int j = 0; j < mainfields::PartyListCount; ++j) {
        if (j != pressed && parties[static_cast<std::size_t>(j)].hovered != 0) {
            // The target's party is held before it is overwritten, so the two list places trade.
            // With party 3 at place 0 and party 5 at place 2, dragging 0 onto 2 leaves 5 at place
            // 0 and 3 at place 2. Only the order changes, not the parties themselves.
            int const held = partyOrderSlot(j);
            setPartyOrderSlot(j, partyOrderSlot(pressed));
            setPartyOrderSlot(pressed, held);
            if (app_->events.flag(8532) != 0) {
                app_->events.play(8978, true, true, false);
            }
            return true;
        }
    }
    for (int v = 0; v < ViewButtons; ++v) {
        if (viewButtons[static_cast<std::size_t>(v)].hovered == 0) {
            continue;
        }
        int const party = partyOrderSlot(pressed);
        // A party is kept in one view at a time: the hovered button receives it, and another
        // button that already held it is set to 0. If views hold {3, 5} and party 3 is dropped on
        // the second, they become {0, 3}.
        for (int other = 0; other < ViewButtons; ++other) {
            std::size_t const at = playerfields::ViewedParties + 4 * static_cast<std::size_t>(other);
            if (other == v) {
                playerfields::setInt(app_->player, at, party);
            } else if (playerfields::getInt(app_->player, at) == party) {
                playerfields::setInt(app_->player, at, 0);
            }
        }
        break;
    }
    return true;
}

// A drop on another thumbnail place trades the two places, empty ones included, and ends there.
// Otherwise the first hovered party in the list is the destination, and the state checks, the
// formed check and the fixed members are gone through before anything is written.
void SceenMain::moveThumbnailMember(int from)
{
    GuildParty* own = guildParty(thumbnail.party);
    if (own == nullptr) {
        return;
    }
    for (int j = 0; j < 6; ++j) {
        if (j != from && thumbnail.units[static_cast<std::size_t>(j)].hovered != 0) {
            std::swap(own->members[from], own->members[j]);
            return;
        }
    }
    SceenMainMouseTargetParty const* region = nullptr;
    for (auto const& r : parties) {
        if (r.hovered != 0) {
            region = &r;
            break;
        }
    }
    if (region == nullptr) {
        return;
    }
    GuildParty* to = guildParty(region->party);
    int const member = partyfields::placeMember(*own, from);
    if (partyExploring(own) || partyExploring(to)) {
        say("このパーティーは探索中ですね", 59, 1);
    } else if (own->state == PartyDeveloping || (to != nullptr && to->state == PartyDeveloping)) {
        // The destination can be null here, so its state is read only behind the null test. The
        // partyFormed test in the next branch stands before the first unguarded use of the
        // destination and therefore has to turn a null party away.
        say("このパーティーは開発中ですね", 59, 1);
    } else if (!partyFormed(to) || member == 0) {
        return;
    } else if (member == 59) {
        // Members 59 and 94 are bound to their party: each attempt is answered with spoken lines
        // and both parties stay as they were.
        say("にげんな", 94, 1);
        say("ひー", 59, 4);
    } else if (member == 94) {
        say("私は移籍できないわよ", 94, 1);
    } else {
        // The member takes the first empty place, and the old place is cleared only once one is
        // found. With a full destination the loop runs out and the member stays where it was, so
        // nobody is lost or doubled.
        for (int place = 0; place < 6; ++place) {
            if (to->members[place] == 0) {
                to->members[place] = member;
                own->members[from] = 0;
                if (app_->events.flag(5571) != 0) {
                    app_->events.play(8979, true, true, false);
                }
                return;
            }
        }
    }
}

// Two steps share this method: at item 0 a sweets button is chosen, at item 1 the party that gets
// it. The slot number travels between them in value(MenuSweets, 0). False leaves the click unused,
// while refusals in the second step return true and keep the sweets.
bool SceenMain::giveSweets()
{
    SceenState& s = state();
    auto hoveredSweets = [&] {
        for (int k = 0; k < SweetsButtons; ++k) {
            if (sweetsButtons[static_cast<std::size_t>(k)].hovered != 0 && getSweetsSlot(k) != 0) {
                return k;
            }
        }
        return -1;
    };
    // A sweets button also works while another menu is open. The menu is then switched and the
    // item reset to 0, so the next block handles this same click as a first choice instead of
    // needing a second one.
    if (s.item > 0 && s.menu != MenuSweets) {
        if (hoveredSweets() < 0) {
            return false;
        }
        s.menu = MenuSweets;
        s.item = 0;
    }
    if (s.item == 0) {
        s.menu = MenuSweets;
        int const slot = hoveredSweets();
        if (slot < 0) {
            return false;
        }
        value(MenuSweets, 0) = slot;
        app_->moveCursor(s, 0, 0, 1, 0, 16);
        return true;
    }
    if (s.item != 1) {
        return false;
    }
    GuildParty* party = nullptr;
    bool found = false;
    for (auto const& r : parties) {
        if (r.hovered != 0) {
            party = guildParty(r.party);
            found = true;
            break;
        }
    }
    if (!found) {
        return true;
    }
    int const slot = value(MenuSweets, 0);
    int const sweets = getSweetsSlot(slot);
    // The slot is read again from the stored number, so it is checked again before it indexes the
    // sweets table.
    if (party == nullptr || sweets <= 0 || sweets >= UnitSweetsTable::Count) {
        return true;
    }
    if (party->state == PartyExploring) {
        say("探索中ね", 94, 1);
        return true;
    }
    if (memberCount(*party) == 0) {
        return true;
    }
    UnitSweetsRecord const& treat = app_->sweets.records[sweets];
    app_->sound.playSe(31);
    for (int place = 0; place < 6; ++place) {
        int const m = partyfields::placeMember(*party, place);
        if (m == 0) {
            continue;
        }
        GuildMember g(app_->player.members[m]);
        // This count grows by one per finished recipe bonus in nameDevelopedItem, and sweets set
        // it back to 0.
        g.set(GuildMember::WorkCount, 0);
        g.set(GuildMember::Motivation, std::max<std::int32_t>(g.get(GuildMember::Motivation) + treat.motivation, 100));
        for (int stat = 0; stat < 2; ++stat) {
            // The gain is a percentage of the full stat, worked out in 64 bits so that the product
            // cannot overflow. With a share of 30 and a stat of 250 it is 75; a current value of
            // 200 would reach 275 and is held at 250.
            long long const gain = static_cast<long long>(treat.restoreShare) * g.stat(stat) / 100;
            g.setCurrent(stat, static_cast<std::int32_t>(std::min<long long>(g.current(stat) + gain, g.stat(stat))));
        }
    }
    // The slot is emptied only after the members have been treated, so each earlier return leaves
    // the sweets in place.
    setSweetsSlot(0, slot);
    app_->moveCursor(s, 0, 0, -1, 0, 17);
    return true;
}

bool SceenMain::showSweetsAndRecipeInfo()
{
    SceenState const& s = state();
    // The text is cleared before anything is looked up, so it disappears as soon as nothing
    // fitting is hovered. The result tells whether a new text was set.
    setInfo("");
    if (s.item == 0) {
        for (int k = 0; k < SweetsButtons; ++k) {
            int const sweets = getSweetsSlot(k);
            if (sweetsButtons[static_cast<std::size_t>(k)].hovered != 0 && sweets > 0 &&
                sweets < UnitSweetsTable::Count) {
                setInfo(app_->sweets.records[sweets].name);
                return true;
            }
        }
        return false;
    }
    if (s.menu == MenuSweets && s.item == 1) {
        setInfo("スイーツを与えるパーティーを選択してください。");
        return true;
    }
    if (s.menu == MenuDevelop && s.item >= 2) {
        int const entry = firstHoveredEntry();
        if (entry < 0) {
            return false;
        }
        // Only the id is filled in, so the tooltip describes the plain item without enhancement or
        // own name.
        ItemSlot slot{};
        slot.itemId = listEntries[static_cast<std::size_t>(entry)].id;
        setInfo(equipmentTooltipText(slot));
        return true;
    }
    return false;
}

bool SceenMain::atPartyList(int menu)
{
    SceenState& s = state();
    if (s.menu != menu) {
        return false;
    }
    // Below the list the party panel takes the decide: it is group 1's.
    if (s.item < 2) {
        s.menu = MenuParty;
        return false;
    }
    return true;
}

// The order of checks matters: party and recipe are validated, then the question is asked, and
// storage space and the party's workload are looked at only after a yes. The calls that wait for
// an answer pass through the same checks again, so nothing before the answer may change stored
// data apart from the refusal of an exploring party.
bool SceenMain::developItem()
{
    SceenState& s = state();
    if (!atPartyList(MenuDevelop)) {
        return false;
    }
    int const p = thumbnail.party;
    GuildParty* party = guildParty(p);
    if (partyExploring(party)) {
        say("このパーティーは探索中ですね", 59, 1);
        s.item = 0;
        return true;
    }
    if (s.item != 2 || party == nullptr) {
        return false;
    }
    int const entry = firstHoveredEntry();
    if (entry < 0) {
        return false;
    }
    // The hovered row leads to a candidate and the candidate to a weapon. Each number is checked
    // before it indexes the next table, and only candidates in state 1 can be made.
    int const index = listEntries[static_cast<std::size_t>(entry)].index;
    if (index < 0 || index >= GameApplication::CandidateCount || app_->candidates[index].state != 1) {
        return false;
    }
    int const weapon = app_->candidates[index].id;
    if (weapon <= 0 || weapon >= UnitWeaponTable::WeaponCount) {
        return false;
    }
    UnitWeaponRecord const& item = app_->weapons.weapons[weapon];
    int const answer = askPartyQuestion(formatted("『%s』を作成しますか？", item.name.c_str()));
    if (answer != 0) {
        return false;
    }
    int free = -1;
    for (int i = 0; i < playerfields::StorageCount && free < 0; ++i) {
        if (playerfields::storedItem(app_->player, i).item.itemId == 0) {
            free = i;
        }
    }
    if (free < 0) {
        say("倉庫に空きがないわ", 94, 1);
        return false;
    }
    app_->events.play(8540, true, true, false);
    // This is a working copy: storage changes only through setStoredItem, so each path that should
    // keep its edits has to write the entry back.
    StoredItem entryItem = playerfields::storedItem(app_->player, free);
    InterfaceBasePlayer::clearItemSlot(entryItem.item);
    entryItem.item.itemId = weapon;
    InterfaceBasePlayer rules(*app_);
    // The id must already be in the slot, because the base power is taken from it. With a base
    // power of 10 and 60 frames per step the time is 10 * 60 * 18 = 10800.
    long long const time =
        static_cast<long long>(app_->weapons.basePower(entryItem.item)) * world_->framesPerStep() * 18;
    long long const load = partyInt(*party, partyfields::DevelopmentLeft);
    // The limit applies only on top of work already waiting; a party with nothing left may start a
    // recipe of whatever length. With 5000 left, a time of 2000 and a power of 100, 7000 exceeds
    // 6000 and the recipe is refused before party or materials are touched.
    if (load > 0 && load + time > 60LL * rules.partyDevelopPower(p)) {
        InterfaceBasePlayer::clearItemSlot(entryItem.item);
        playerfields::setStoredItem(app_->player, free, entryItem);
        say("このパーティーに、<br>これ以上の開発は無理みたい", 94, 1);
        app_->tips.unlockMemo(68);
        return false;
    }
    auto const t = static_cast<std::int32_t>(std::min<long long>(time, INT32_MAX));
    entryItem.item.value = t;
    entryItem.developmentPoints = t;
    entryItem.developingParty = p;
    // Adds to what the party already has, so several recipes can queue up. The sum is formed in 64
    // bits and held at INT32_MAX rather than wrapping to a negative time.
    auto grow = [&](std::size_t field) {
        long long const sum = static_cast<long long>(partyInt(*party, field)) + t;
        setPartyInt(*party, field, static_cast<std::int32_t>(std::min<long long>(sum, INT32_MAX)));
    };
    grow(partyfields::DevelopmentLeft);
    grow(partyfields::DevelopmentTotal);
    party->state = PartyDeveloping;
    app_->tips.unlockMemo(69);
    for (int k = 0; k < 7; ++k) {
        // Places without a material hold 0 or -1.
        int const material = item.materials[k];
        if (material > 0 && material < GadgetFilePlayer::MaterialCount) {
            menufields::setMaterialCount(app_->player, material,
                                         std::max(0, menufields::materialCount(app_->player, material) - item.counts[k]));
        }
    }
    app_->sound.playSe(27);
    int last = -1;
    // The recipes are listed again after the materials have been taken, so the list and its last
    // position follow the new counts.
    menuLists_.listDevelopRecipes(last, -1);
    valueMaximum(MenuDevelop, 2) = last;
    // The bonus edits the copy by reference and must therefore come before the entry is stored.
    if (gameRandom(100) < rules.partyDevelopSuccessBonus(p)) {
        nameDevelopedItem(*party, entryItem);
    }
    playerfields::setStoredItem(app_->player, free, entryItem);
    return false;
}

// Each member's work count goes up first, whether or not a name is drawn. Then one member is
// picked to lend the item a name, a mark and one enhancement; an empty party or a draw without a
// winner leaves the item plain.
void SceenMain::nameDevelopedItem(GuildParty& party, StoredItem& entry)
{
    for (int place = 0; place < 6; ++place) {
        int const m = partyfields::placeMember(party, place);
        if (m != 0) {
            GuildMember g(app_->player.members[m]);
            g.set(GuildMember::WorkCount, g.get(GuildMember::WorkCount) + 1);
        }
    }
    if (memberCount(party) == 0) {
        return;
    }
    int chosen = 0;
    // Places are tried in order and the first winning draw ends both loops, so earlier places have
    // the better chance. A pass without a winner starts again from place 0.
    for (int pass = 0; pass < DrawPasses && chosen == 0; ++pass) {
        for (int place = 0; place < 6 && chosen == 0; ++place) {
            int const m = partyfields::placeMember(party, place);
            if (m != 0 && gameRandom(100) > 80) {
                chosen = m;
            }
        }
    }
    if (chosen == 0) {
        return;
    }
    UnitRecord const& unit = app_->battleUnits.units[chosen];
    UnitWeaponRecord const& item = app_->weapons.item(entry.item.itemId);
    std::string const name = unit.secondName + app_->weapons.kindOf(item).name;
    // The own name holds 22 bytes: a longer one ends on a whole character.
    std::size_t const keep = wholeCharacters(name.data(), name.size(), sizeof entry.item.ownName - 1);
    // Clearing the whole field first leaves a terminating zero behind the copied bytes, since at
    // most one byte less than the field is kept.
    std::memset(entry.item.ownName, 0, sizeof entry.item.ownName);
    std::memcpy(entry.item.ownName, name.data(), keep);
    entry.item.ownNameFlag = 1;
    // The cap keeps the index at 3 or below even if the draw returns its upper bound.
    entry.item.inheritMark = unit.values[std::min(gameRandom(4), 3)];
    entry.item.enhancement += 1;
}

// Item 2 picks a quest from the list and item 3 asks for confirmation and sends the party. The
// quest id is passed between them in value(MenuQuest, 2), so the second step does not depend on
// what is hovered by then.
bool SceenMain::takeQuest()
{
    SceenState& s = state();
    if (!atPartyList(MenuQuest)) {
        return false;
    }
    int const p = thumbnail.party;
    GuildParty* party = guildParty(p);
    if (s.item == 2) {
        int const entry = firstHoveredEntry();
        if (entry < 0) {
            return true;
        }
        int const index = listEntries[static_cast<std::size_t>(entry)].index;
        if (index < 0 || index >= static_cast<int>(questList.size())) {
            return true;
        }
        MainCandidate const& candidate = questList[static_cast<std::size_t>(index)];
        // Quest id 0 gets through here but is turned away by canTakeQuest, which starts at 1.
        if (candidate.state == 4 || candidate.id < 0 || candidate.id >= QuestTable::Count || !partyFormed(party)) {
            return true;
        }
        int const quest = candidate.id;
        if (memberCount(*party) == 0) {
            say("このパーティーには誰もいませんね", 59, 1);
        } else if (party->state == PartyExploring) {
            say("このパーティーは探索中ですね", 59, 1);
        } else if (party->state == PartyDeveloping) {
            say("このパーティーは開発中ですね", 59, 1);
        } else if (party->state == PartyResting) {
            say("このパーティーは休憩中ですね", 59, 1);
            app_->events.play(8545, true, true, false);
        } else if (quest == 1 && !InterfaceBasePlayer(*app_).partyMeetsQuestMembers(p, quest)) {
            app_->events.play(8981, true, true, false);
        } else if (!canTakeQuest(p, quest)) {
            // Asked and answered yes, the departure would refuse it silently.
            say("この依頼は今は受けられませんね", 59, 1);
        } else {
            app_->moveCursor(s, 0, 0, 1, 0, 16);
            value(MenuQuest, 2) = quest;
            s.inputOn = 0;
        }
        return true;
    }
    if (s.item != 3) {
        return true;
    }
    int const quest = value(MenuQuest, 2);
    // The stored id is checked again before the table is read; a bad one gives the input back,
    // which the first step had switched off.
    if (quest < 0 || quest >= QuestTable::Count) {
        s.inputOn = 1;
        return true;
    }
    int const answer =
        askPartyQuestion(formatted("『%s』に挑戦しますか？", app_->quests.records[quest].name.c_str()));
    if (answer == 0) {
        world_->sendOrderedParty(p, quest);
        app_->moveCursor(s, 0, 0, -2, 0, 17);
        s.menu = MenuParty;
    }
    return true;
}

bool SceenMain::canTakeQuest(int party, int quest) const
{
    if (party < 1 || party >= GuildPartyCount || quest < 1 || quest >= QuestTable::Count) {
        return false;
    }
    QuestRecord const& q = app_->quests.records[quest];
    if (q.oneTime != 0 && playerfields::questCleared(app_->player, quest)) {
        return false;
    }
    // Party 1 may leave on quests only once story flag 39 is set.
    if (party == 1 && !storyFlag(39)) {
        return false;
    }
    return q.startFloor >= 1 && q.startFloor < MainWorld::FloorCount;
}

// Acts only at the beginning of a turn and on menu button 8, the button that recruits in the base
// view. The units are written back to the party first, and if that fails the battle goes on
// unchanged.
bool SceenMain::letEnemyGo()
{
    if (battle_.phase != InterfaceVunBattle::PhaseTurnBegun) {
        return true;
    }
    if (state().item != 0 || menuBar[8].hovered == 0) {
        return false;
    }
    if (!battle_.writeBackPartyUnits()) {
        return true;
    }
    int const p = battle_.party;
    if (p >= 0 && p < GuildPartyCount) {
        char const* name = playerfields::partyName(app_->player, p);
        // The name's length is bounded by its field, because a name may fill it without a
        // terminating zero.
        app_->logs.append(MessageLogSet::WorldLog, 1, std::string(name, strnlen(name, playerfields::PartyNameBytes)),
                          "は敵を見逃してやった。");
        setPartyInt(app_->player.parties[p], partyfields::Encounter, 0);
    }
    app_->player.gameFlags[147] = 1;
    battle_.shown = 0;
    playerfields::setInt(app_->player, mainfields::BattleOutcome, 0);
    world_->battleActive = 0;
    app_->player.mainScreenMode() = ViewDungeon;
    return true;
}

// Buttons 1, 5 and 8 open a window and come back here when it closes: a set closed mark means the
// window has finished, so its result is applied and input returns. Otherwise the window is
// requested and input is held off.
bool SceenMain::menuBarClick()
{
    SceenState& s = state();
    if (s.item > 0) {
        return false;
    }
    int button = -1;
    for (int k = 0; k < MenuBarButtons; ++k) {
        if (menuBar[static_cast<std::size_t>(k)].hovered != 0) {
            button = k;
            break;
        }
    }
    bool const base = mode() == ViewBase;
    switch (button) {
    case 0:
        systemMenu();
        break;
    case 1: {
        SceenState& history = app_->sceens[SceenIdVunHistory];
        if (history.closed != 0) {
            history.closed = 0;
            s.inputOn = 1;
            world_->reevaluationTimer = 1.0;
        } else {
            s.inputOn = 0;
            history.openRequest = 1;
            InterfaceBasePlayer(*app_).checkAchievements();
            app_->tips.unlockMemo(61);
        }
        break;
    }
    case 2:
        app_->sceens[SceenIdMemo].openRequest = 1;
        break;
    case 5:
        if (base) {
            SceenState& setting = app_->sceens[SceenIdVunPartySetting];
            if (setting.closed != 0) {
                setting.closed = 0;
                s.inputOn = 1;
                // Edited party names reach the table only when the settings window has closed.
                InterfaceBasePlayer(*app_).applyPartyNamesToTable();
            } else {
                s.inputOn = 0;
                setting.openRequest = 1;
            }
        }
        break;
    case 7:
        toggleInfo();
        break;
    case 8:
        return base && recruit();
    default:
        break;
    }
    return false;
}

// The first call opens the window; the call after it closes seats the chosen unit. A free place is
// looked for before the member is changed, so a full guild leaves the unit untouched.
bool SceenMain::recruit()
{
    SceenState& s = state();
    SceenState& seal = app_->sceens[SceenIdVunSeal];
    if (seal.closed == 0) {
        s.inputOn = 0;
        seal.openRequest = 1;
        checkAchievements(*app_);
        recountExperienceBonus(*app_);
        return false;
    }
    seal.closed = 0;
    s.inputOn = 1;
    int const unit = app_->sceens.recruitChosen;
    // A chosen id outside the members joins nobody.
    if (unit <= 0 || unit >= GuildMemberCount) {
        return false;
    }
    bool found = false;
    int party = 0, place = 0;
    findFreePartySlot(found, party, place);
    if (!found) {
        say("勧誘先がありませんね", 59, 1);
        return true;
    }
    say("きてくださーい！", 59, 2);
    app_->events.pushMessage(formatted("%s<br>を勧誘しました。", app_->battleUnits.units[unit].name.c_str()), 0, 0, "");
    InterfaceBasePlayer rules(*app_);
    if (std::find(std::begin(KeptUnits), std::end(KeptUnits), unit) == std::end(KeptUnits)) {
        rules.setupMemberFromUnit(true, unit);
        rules.prepareJoiningMember(unit);
    }
    GuildMember g(app_->player.members[unit]);
    g.set(GuildMember::InGuild, 1);
    app_->player.parties[party].members[place] = unit;
    world_->reevaluationTimer = 1.0;
    // The current values are filled after this last set-up, so they match the full stats it
    // leaves.
    rules.setupMemberFromUnit(false, unit);
    g.setCurrent(0, g.stat(0));
    g.setCurrent(1, g.stat(1));
    return false;
}
