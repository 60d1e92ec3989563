// The main screen's commands on whole parties on the game bench: sweets,
// moving members and parties by long press, development and quests with their
// questions, the menu bar's sub-screens and recruiting, letting the enemy go;
// each refusal's text, speaker and value with the record left as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "GameBench.h"
#include "GameRandom.h"
#include "GuildMember.h"
#include "InterfaceBasePlayer.h"
#include "MainScreenOpen.h"
#include "SceenMain.h"
#include "TitleMenu.h"

using vun2test::GameBench;

namespace {

// The numbers are shared by all checks below. Party 1 is the one that acts, and party 2 is the
// target or the bystander. Members 1, 2 and 7 fill its first three places, so place 3 is the first
// empty one, which the recruiting check relies on.
constexpr int OrderedParty = 1;
constexpr int Other = 2;
constexpr int OrderedMembers[] = {1, 2, 7};
constexpr int Sweets = 2;
constexpr int Weapon = 1400;
constexpr int Material = 5;
constexpr int OrderedQuest = 7;
// A sword and the next of its ladder (a group of 50 climbs in steps of 5).
constexpr int OrderedWornSword = 1401;
// 1401 + 5 = 1406, so the two swords stand on one ladder. Weapon 1400 does not belong to it, and
// its record only serves as the pattern both swords are copied from.
constexpr int OrderedBetterSword = 1406;

// One message reduced to what the checks compare. The defaulted equality covers text, speaker and
// value together, so a right text from the wrong speaker still fails, and whole vectors can be
// compared or searched.
struct Said {
    std::string text;  // lines joined by "<br>"
    int speaker;
    int value;
    bool operator==(Said const&) const = default;
};

// googletest finds this by argument-dependent lookup and uses it to print a failed comparison, so
// it has to stay in the namespace of Said.
void PrintTo(Said const& s, std::ostream* out) { *out << s.text << " (" << s.speaker << ", " << s.value << ")"; }

// Whether `part` stands in `said` in a row (event scripts may say more around it).
bool Includes(std::vector<Said> const& said, std::vector<Said> const& part)
{
    // std::search finds an empty range at the very start, so without the first test an expectation
    // left empty by mistake would match whatever was said.
    return !part.empty() && std::search(said.begin(), said.end(), part.begin(), part.end()) != said.end();
}

// The byte offsets where two player records differ.
std::vector<std::size_t> Differences(GadgetFilePlayer const& a, GadgetFilePlayer const& b)
{
    // The records are compared as raw bytes, so a change in a field nobody thought of shows up
    // too. Offsets are returned instead of a plain yes or no because QuestRefusals has to let one
    // range of bytes change.
    auto const* x = reinterpret_cast<std::uint8_t const*>(&a);
    auto const* y = reinterpret_cast<std::uint8_t const*>(&b);
    std::vector<std::size_t> at;
    for (std::size_t i = 0; i < sizeof(GadgetFilePlayer); ++i) {
        if (x[i] != y[i]) {
            at.push_back(i);
        }
    }
    return at;
}

// googletest builds a new fixture, and with it a new bench, for each TEST_F. The check methods
// called within one TEST_F share that bench, so whatever one leaves behind reaches the next unless
// Reset() restores it.
class MainScreenPartyCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        main = vun2test::OpenMainScreen(bench);
        // A fatal failure in SetUp makes googletest skip the test body, so no check runs with a
        // null main.
        ASSERT_NE(main, nullptr);
        for (int flag : {39, 121, 122, 124, 129, 198}) {
            App().player.gameFlags[flag] = 1;
        }
        App().player.mainScreenMode() = SceenMain::ViewBase;
        FormParties();
        Records();
        // The two frames let the screen take up the rewritten parties and records. Whatever was
        // said up to then is thrown away, so that the first check's TakeSaid() returns only its
        // own messages.
        bench.Run(2);
        TakeSaid();
    }

    GameApplication& App() { return bench.App(); }
    SceenState& State() { return App().sceens[SceenIdMain]; }
    SceenState& Confirm() { return App().sceens[SceenIdConfirm]; }
    // The values of all menus lie in one flat array, Items to a menu, indexed by menu and then by
    // depth. A reference is returned, so the checks use it both to read a choice and to plant one.
    std::int32_t& Value(int menu, int depth) { return State().value[menu * SceenState::Items + depth]; }
    GuildParty& PartyRecord(int p) { return App().player.parties[p]; }
    // The returned object is a view on the player's record, not a copy of it: a set() on the
    // temporary is seen by the next Member(m).get().
    GuildMember Member(int m) { return GuildMember(App().player.members[m]); }
    // Moves only the menu and the depth. The choices made on the way there stay as they were, so a
    // check that depends on them must write Value() itself.
    void Cursor(int menu, int item)
    {
        State().menu = menu;
        State().item = item;
    }
    // The click is planned four frames ahead and exactly four frames are run, so the decide falls
    // in the last of them. The sound checks that ask for bench.Frame() right after a Click()
    // depend on this, and another frame run in here would break them.
    void Click(int x, int y)
    {
        bench.ClickAt(bench.Frame() + 4, x, y);
        bench.Run(4);
    }
    static void Lay(PartsOfMouseTarget& r, int left, int top)
    {
        r.setRect(left, top, left + 40, top + 20);
        r.shown = r.enabled = r.slideIn = 1;
    }
    // The lists' first row, where their panels lay it out.
    static constexpr int FirstRowX = 600;
    static constexpr int FirstRowY = 76;
    // Entry 0 over candidate `index`, as a list's drawing leaves it, for the
    // handlers called without a frame (a frame lays the lists out anew).
    void LayEntry(int id, int index)
    {
        // The entry is laid out but not marked as hovered. A check that calls a handler directly
        // sets hovered itself, while a check that runs a frame gets it from the mouse.
        auto& entry = main->listEntries[0];
        Lay(entry, 400, 200);
        entry.id = id;
        entry.index = index;
    }
    // The handlers choose their target by these marks. One left over from an earlier frame or step
    // would give a directly called handler a second target, so the marks are cleared before a
    // single one is set.
    void Unhover()
    {
        for (auto& r : main->listEntries) r.hovered = 0;
        for (auto& r : main->parties) r.hovered = r.longPressed = 0;
        for (auto& r : main->thumbnail.units) r.hovered = r.longPressed = 0;
        for (auto& r : main->menuBar) r.hovered = 0;
        for (auto& r : main->sweetsButtons) r.hovered = 0;
        for (auto& r : main->viewButtons) r.hovered = 0;
    }

    // Party 1 of three members at list slot 0, party 2 formed and empty at
    // slot 1; neither steps in the world while a test runs.
    void FormParties()
    {
        // Places 0 to 2 get members 1, 2 and 7, and places 3 to 5 get 0, which stands for an empty
        // place.
        GuildParty& g = PartyRecord(OrderedParty);
        for (int place = 0; place < 6; ++place) {
            g.members[place] = place < 3 ? OrderedMembers[place] : 0;
        }
        for (int m : OrderedMembers) {
            InterfaceBasePlayer(App()).setupMemberFromUnit(true, m);
            Member(m).set(GuildMember::InGuild, 1);
        }
        for (int p : {OrderedParty, Other}) {
            GuildParty& party = PartyRecord(p);
            party.inUse = 1;
            party.state = 0;
            // The countdown is far longer than the frames any check runs. The checks that need the
            // party to act in the world write 0 over it after this.
            setPartyInt(party, partyfields::StepCountdown, 100000);
            setPartyInt(party, partyfields::Motivation, 50);
        }
        for (int place = 0; place < 6; ++place) {
            PartyRecord(Other).members[place] = 0;
        }
        // With every other party out of use, only parties 1 and 2 can be chosen as a target. The
        // refusal for want of a party with room needs this: it blocks just these two.
        for (int p = 3; p < GuildPartyCount; ++p) {
            PartyRecord(p).inUse = 0;
        }
        // The world log's line in LettingTheEnemyGoEndsTheShownBattle is expected to begin with
        // this name.
        std::strcpy(playerfields::partyName(App().player, OrderedParty), "テスト隊");
        // Slot 0 gets party 1, slot 1 party 2 and the remaining slots 0. It has to be written on
        // each reset because the long press check swaps the first two.
        for (int slot = 0; slot < mainfields::PartyListCount; ++slot) {
            main->setPartyOrderSlot(slot, slot < 2 ? slot + 1 : 0);
        }
    }
    // The table records the commands read, written here.
    void Records()
    {
        UnitSweetsRecord& s = App().sweets.records[Sweets];
        s.used = 1;
        s.name = "テストプリン";
        // The sweets heal half of each maximum and add 10 to motivation; the expected numbers in
        // the sweets check are worked out from these two values.
        s.restoreShare = 50;
        s.motivation = 10;
        UnitWeaponRecord& w = App().weapons.weapons[Weapon];
        w.used = 1;
        w.kind = 1;
        w.name = "テスト剣";
        w.rank = 0;
        // Only the first place names a real material. The places of -1 and 0 still get a count of
        // 2 below, so a handler that failed to skip them would change stock bytes and be noticed.
        int const materials[7] = {Material, -1, 0, 0, 0, 0, 0};
        for (int k = 0; k < 7; ++k) {
            w.materials[k] = materials[k];
            w.counts[k] = 2;
        }
        App().weapons.kinds[1].used = 1;
        App().weapons.kinds[1].name = "剣";
        // A stock of 10 against a need of 2 leaves 8 after one item is made and 10 after a
        // refusal, so the two outcomes can be told apart.
        SetStock(Material, 10);
        QuestRecord& q = App().quests.records[OrderedQuest];
        q.used = 1;
        q.oneTime = 0;
        q.name = "テスト依頼";
        q.startFloor = 1;
    }
    std::int32_t Stock(int material) { return menufields::materialCount(App().player, material); }
    void SetStock(int material, std::int32_t count)
    {
        // Stock entries lie 8 bytes apart in the player's image and the count takes the first
        // four, so material 5 is written at MaterialsOffset + 40. memcpy writes the integer into
        // the byte image without needing an aligned or typed pointer.
        std::memcpy(App().player.image() + GadgetFilePlayer::MaterialsOffset + 8 * static_cast<std::size_t>(material),
                    &count, sizeof count);
    }

    // What the commands said since the last call, held or still queued.
    std::vector<Said> TakeSaid()
    {
        // Held events come first, from the position the last call reached, then those still in the
        // queue. A handler called directly leaves its messages in the queue, since no frame has
        // run to move them, so both places have to be read.
        std::vector<GadgetEventDetail> entries(bench.HeldEvents().begin() + static_cast<long>(heldSeen),
                                               bench.HeldEvents().end());
        // Without this step a later call would return the same held messages again. The queue is
        // emptied below for the same reason: its entries would otherwise be held in the next frame
        // and counted twice.
        heldSeen = bench.HeldEvents().size();
        auto& queue = App().events.queue;
        entries.insert(entries.end(), queue.begin(), queue.end());
        queue.clear();
        std::vector<Said> said;
        for (auto const& e : entries) {
            // Event scripts queue other commands as well. Only the two that put text before the
            // player count as something said.
            if (e.command != "MSG" && e.command != "SYSTEM") {
                continue;
            }
            std::string text = e.lines[0];
            for (int k = 1; k < 3; ++k) {
                // The first line is taken as it is; the second and third are added only when they
                // hold text, a lone "-" counting as none. Two filled lines become
                // "first<br>second", the form the expectations are written in.
                if (e.lines[k] != "-" && !e.lines[k].empty()) {
                    text += "<br>" + e.lines[k];
                }
            }
            said.push_back({text, e.speaker, e.expression});
        }
        return said;
    }
    // A full copy on the heap, untouched by later changes to the player. It has to be taken after
    // a check's own setup and just before the call, or the setup itself would show up in
    // Differences().
    std::unique_ptr<GadgetFilePlayer> Snapshot() { return std::make_unique<GadgetFilePlayer>(App().player); }

    // Back to the fixture's parties and records, the cursor at the top, no question up.
    void Reset()
    {
        // These frames come before the rewriting, so whatever the world still does in them is
        // overwritten. Storage, game flags, the menus' values and the thumbnail's party are not
        // restored here; a check that depends on them sets them itself.
        bench.Run(15);
        FormParties();
        Records();
        Unhover();
        Cursor(0, 0);
        State().inputOn = 1;
        // A closed mark left over from the last question would be taken by the next handler as the
        // answer to its own.
        Confirm().closed = 0;
        App().player.mainScreenMode() = SceenMain::ViewBase;
        bench.Run(2);
        TakeSaid();
    }

    // The checks, a few to a bench: each begins from Reset().
    void SweetsRaiseMotivationToAtLeast100AndHealByTheirShare();
    void ALongPressSwapsListPlacesOrMovesAMember();
    void MovesThatAreRefusedSayWhyAndChangeNothing();
    void DevelopmentAsksThenFillsASlotWithItsTimeAndLoad();
    void DevelopmentRefusals();
    void TheBonusNameEndsOnAWholeCharacterAndAnEmptyPartyDrawsNobody();
    void AQuestIsAskedAgainAfterANoAndSentAfterAYes();
    void QuestRefusals();
    void OfferABetterSword();
    // The quest listed alone for the thumbnail's party, its row clicked.
    void ClickTheListedQuest();
    void ASentPartyTakesItsUpgradesFirst();
    void NoUpgradeWhileGearIsChosenFromStorage();
    void TheMenuBarOpensItsScreensAndRecruits();
    void LettingTheEnemyGoEndsTheShownBattle();

    GameBench bench;
    // Points to the screen held by the bench, so it is not deleted here and is valid only as long
    // as the bench.
    SceenMain* main = nullptr;
    // How many held events TakeSaid() has already returned. It is an index into the bench's list
    // and relies on that list only growing.
    std::size_t heldSeen = 0;
};

// A region's centre as the last frame laid it out.
int CentreX(PartsOfMouseTarget const& r) { return (r.left + r.right) / 2; }
int CentreY(PartsOfMouseTarget const& r) { return (r.top + r.bottom) / 2; }

void MainScreenPartyCommands::SweetsRaiseMotivationToAtLeast100AndHealByTheirShare()
{
    main->setSweetsSlot(Sweets, 0);
    // The three starting values cover the three outcomes of adding 10 under a floor of 100: 50
    // gives 60 and is lifted to 100, 126 gives 136, and 95 crosses the floor by itself and stays
    // at 105.
    int const motivations[3] = {50, 126, 95};
    for (int k = 0; k < 3; ++k) {
        GuildMember g = Member(OrderedMembers[k]);
        g.set(GuildMember::Motivation, motivations[k]);
        // A count other than 0, so that the 0 expected afterwards must have been written by the
        // sweets.
        g.set(GuildMember::WorkCount, 7);
        // Both current values start near the bottom, which makes the heal visible. With a maximum
        // of 80 the first goes from 1 to 1 + 50 * 80 / 100 = 41.
        g.setCurrent(0, 1);
        g.setCurrent(1, 0);
    }
    Cursor(0, 0);
    bench.Run(1);
    // The bar names the hovered sweets.
    bench.MouseMoveAt(bench.Frame() + 2, CentreX(main->sweetsButtons[0]), CentreY(main->sweetsButtons[0]));
    bench.Run(4);
    EXPECT_EQ(App().infoBar.text, "テストプリン");
    Click(CentreX(main->sweetsButtons[0]), CentreY(main->sweetsButtons[0]));
    EXPECT_EQ(State().menu, SceenMain::MenuSweets);
    EXPECT_EQ(State().item, 1);
    // The menu remembers the slot that was clicked, 0, and not the number of the sweets lying in
    // it, which is 2.
    EXPECT_EQ(Value(SceenMain::MenuSweets, 0), 0);
    EXPECT_TRUE(bench.SoundStarted(bench.Frame(), "SE 16"));
    // The bar's text follows the new menu only in the frame after the click, so one more frame is
    // run before it is read.
    bench.Run(1);
    EXPECT_EQ(App().infoBar.text, "スイーツを与えるパーティーを選択してください。");

    // The maxima are read before the sweets are given and kept in pairs, so member k has its first
    // at 2k and its second at 2k + 1.
    std::vector<int> maxima;
    for (int m : OrderedMembers) {
        maxima.push_back(Member(m).stat(0));
        maxima.push_back(Member(m).stat(1));
    }
    Click(CentreX(main->parties[0]), CentreY(main->parties[0]));
    int const f = bench.Frame();
    EXPECT_TRUE(bench.SoundStarted(f, "SE 31"));
    EXPECT_TRUE(bench.SoundStarted(f, "SE 17"));
    // max(m + 10, 100): 126 keeps its sum.
    int const expected[3] = {100, 136, 105};
    for (int k = 0; k < 3; ++k) {
        GuildMember g = Member(OrderedMembers[k]);
        EXPECT_EQ(g.get(GuildMember::Motivation), expected[k]) << k;
        EXPECT_EQ(g.get(GuildMember::WorkCount), 0);
        int const hp = maxima[2 * static_cast<std::size_t>(k)], mp = maxima[2 * static_cast<std::size_t>(k) + 1];
        EXPECT_EQ(g.current(0), std::min(1 + 50 * hp / 100, hp)) << k;
        EXPECT_EQ(g.current(1), std::min(50 * mp / 100, mp)) << k;
    }
    // The sweets are used up: the slot is empty again and the cursor is back at the top. The
    // refusal below has to put them back first.
    EXPECT_EQ(main->getSweetsSlot(0), 0);
    EXPECT_EQ(State().item, 0);
    EXPECT_TRUE(TakeSaid().empty());

    // An exploring party is refused, nothing changed; no party hovered: taken, nothing.
    main->setSweetsSlot(Sweets, 0);
    PartyRecord(OrderedParty).state = 2;
    Cursor(SceenMain::MenuSweets, 1);
    Value(SceenMain::MenuSweets, 0) = 0;
    Unhover();
    // One snapshot covers both calls that follow, the one with no party hovered and the refused
    // one. Both return true because the decide counts as used even though nothing was given.
    auto const before = Snapshot();
    EXPECT_TRUE(main->giveSweets());
    EXPECT_TRUE(TakeSaid().empty());
    main->parties[0].hovered = 1;
    EXPECT_TRUE(main->giveSweets());
    EXPECT_EQ(TakeSaid(), (std::vector<Said>{{"探索中ね", 94, 1}}));
    EXPECT_TRUE(Differences(*before, App().player).empty());
    EXPECT_EQ(State().item, 1);
}

void MainScreenPartyCommands::ALongPressSwapsListPlacesOrMovesAMember()
{
    // Party at slot 0 dragged onto slot 1: the list places swap, not the members.
    Cursor(0, 0);
    // The regions get their places when a frame lays them out, so a frame is run before their
    // centres are read.
    bench.Run(1);
    int const ax = CentreX(main->parties[0]), ay = CentreY(main->parties[0]);
    int const bx = CentreX(main->parties[1]), by = CentreY(main->parties[1]);
    int const f = bench.Frame();
    // The button goes down at f + 2 and the pointer rests there for 16 frames, long enough to
    // count as a long press on this party, before it moves at f + 18. The release follows two
    // frames later, when the target is already hovered, and the 21 frames run end just past it.
    bench.MouseMoveAt(f + 2, ax, ay);
    bench.MouseButtonAt(f + 2, 1, true, ax, ay);
    bench.MouseMoveAt(f + 18, bx, by);
    bench.MouseButtonAt(f + 20, 1, false, bx, by);
    bench.Run(21);
    EXPECT_EQ(main->partyOrderSlot(0), Other);
    EXPECT_EQ(main->partyOrderSlot(1), OrderedParty);
    EXPECT_EQ(PartyRecord(OrderedParty).members[0], OrderedMembers[0]);
    bench.Run(5);

    // The thumbnail's first member dragged onto party 2 (now at slot 0).
    Cursor(SceenMain::MenuParty, 1);
    Value(SceenMain::MenuParty, 0) = OrderedParty;
    main->thumbnail.party = OrderedParty;
    // The thumbnail is opened by hand rather than by a click, and the next frame lays out its
    // units so that their centres can be read.
    main->thumbnail.shown = main->thumbnail.slideIn = 1;
    bench.Run(1);
    int const ux = CentreX(main->thumbnail.units[0]), uy = CentreY(main->thumbnail.units[0]);
    int const g = bench.Frame();
    bench.MouseMoveAt(g + 2, ux, uy);
    bench.MouseButtonAt(g + 2, 1, true, ux, uy);
    bench.MouseMoveAt(g + 18, ax, ay);
    bench.MouseButtonAt(g + 20, 1, false, ax, ay);
    bench.Run(21);
    EXPECT_EQ(PartyRecord(Other).members[0], OrderedMembers[0]);
    // The place the member left stays empty and the second member keeps place 1: the party is not
    // closed up after a move.
    EXPECT_EQ(PartyRecord(OrderedParty).members[0], 0);
    EXPECT_EQ(PartyRecord(OrderedParty).members[1], OrderedMembers[1]);
    EXPECT_TRUE(TakeSaid().empty());
}

void MainScreenPartyCommands::MovesThatAreRefusedSayWhyAndChangeNothing()
{
    Cursor(SceenMain::MenuParty, 1);
    main->thumbnail.party = OrderedParty;
    struct Case {
        int ownState, otherState, otherInUse, member;
        std::vector<Said> said;
    };
    // State 2 is answered with the exploring text and 3 with the developing one, whichever of the
    // two parties is in it. A target party not in use is refused without a word. Members 59 and 94
    // are refused for who they are, with both parties idle.
    std::vector<Case> const cases = {
        {2, 0, 1, 1, {{"このパーティーは探索中ですね", 59, 1}}},
        {0, 2, 1, 1, {{"このパーティーは探索中ですね", 59, 1}}},
        {3, 0, 1, 1, {{"このパーティーは開発中ですね", 59, 1}}},
        {0, 3, 1, 1, {{"このパーティーは開発中ですね", 59, 1}}},
        {0, 0, 0, 1, {}},
        {0, 0, 1, 59, {{"にげんな", 94, 1}, {"ひー", 59, 4}}},
        {0, 0, 1, 94, {{"私は移籍できないわよ", 94, 1}}},
    };
    for (std::size_t k = 0; k < cases.size(); ++k) {
        Case const& c = cases[k];
        PartyRecord(OrderedParty).state = c.ownState;
        PartyRecord(Other).state = c.otherState;
        PartyRecord(Other).inUse = c.otherInUse;
        // The member is written straight into the first place, because the thumbnail's unit 0,
        // long-pressed below, stands for that place.
        PartyRecord(OrderedParty).members[0] = c.member;
        Unhover();
        main->thumbnail.units[0].longPressed = 1;
        main->parties[1].party = Other;
        main->parties[1].hovered = 1;
        auto const before = Snapshot();
        // A refusal also returns true: the release is used up and no later handler gets it.
        EXPECT_TRUE(main->transferMember()) << k;
        EXPECT_EQ(TakeSaid(), c.said) << k;
        EXPECT_TRUE(Differences(*before, App().player).empty()) << k;
    }
    // A long press on a party released over view button 1: viewed there only.
    Unhover();
    Cursor(0, 0);
    // Views 0, 1 and 2 start with parties 1, 2 and 1. Dropping party 1 on view 1 replaces party 2
    // there and clears the other two places holding party 1, which gives 0, 1, 0.
    std::int32_t const held[3] = {OrderedParty, Other, OrderedParty};
    for (int v = 0; v < 3; ++v) {
        playerfields::setInt(App().player, playerfields::ViewedParties + 4 * static_cast<std::size_t>(v), held[v]);
    }
    main->parties[0].longPressed = 1;
    main->viewButtons[1].hovered = 1;
    EXPECT_TRUE(main->transferMember());
    std::int32_t const viewed[3] = {0, OrderedParty, 0};
    for (int v = 0; v < 3; ++v) {
        EXPECT_EQ(playerfields::getInt(App().player, playerfields::ViewedParties + 4 * static_cast<std::size_t>(v)),
                  viewed[v]);
    }
    // Nothing long-pressed: the next handler's.
    Unhover();
    // False means the handler did not use the input, so the next one in turn may.
    EXPECT_FALSE(main->transferMember());
}

void MainScreenPartyCommands::DevelopmentAsksThenFillsASlotWithItsTimeAndLoad()
{
    App().candidates[0] = {1, Weapon};
    LayEntry(Weapon, 0);
    Cursor(SceenMain::MenuDevelop, 2);
    main->thumbnail.party = OrderedParty;
    for (int i = 0; i < playerfields::StorageCount; ++i) {
        StoredItem e = playerfields::storedItem(App().player, i);
        // Places 0 to 2 are taken and all from 3 on are empty, so the new item must land in place
        // 3, and a second one made by mistake would show in place 4.
        e.item.itemId = i == 3 ? 0 : (i < 3 ? 1 : 0);
        playerfields::setStoredItem(App().player, i, e);
    }
    // With no load before, the time left and the total must both equal the new item's time
    // exactly.
    setPartyInt(PartyRecord(OrderedParty), partyfields::DevelopmentLeft, 0);
    setPartyInt(PartyRecord(OrderedParty), partyfields::DevelopmentTotal, 0);
    std::uint8_t quest999[4];
    // The first four bytes of the stock area, those of material 0, are kept for a comparison after
    // the item is made.
    std::memcpy(quest999, App().player.image() + GadgetFilePlayer::MaterialsOffset, 4);
    bench.Run(1);
    Click(FirstRowX, FirstRowY);
    EXPECT_EQ(State().inputOn, 0);
    EXPECT_EQ(std::string(App().sceens.confirmQuestion), "『テスト剣』を作成しますか？");
    EXPECT_EQ(Confirm().cancelAllowed, 1);
    bench.Run(3);
    ASSERT_EQ(Confirm().active, 1);
    // The world stands while the question is up.
    std::int32_t const cycle = playerfields::getInt(App().player, playerfields::CyclePosition);
    bench.Run(5);
    EXPECT_EQ(playerfields::getInt(App().player, playerfields::CyclePosition), cycle);
    // The question alone reserves nothing: place 3 stays empty until the answer has been taken.
    EXPECT_EQ(playerfields::storedItem(App().player, 3).item.itemId, 0);

    // The confirm screen is answered through its record instead of by a click: 0 is yes, 1 is no,
    // and closeRequest makes it close.
    Confirm().answer = 0;
    Confirm().closeRequest = 1;
    int effect = 0;
    // The frames are run one at a time to find the very frame in which the item appears, since the
    // sound is checked for that frame. If nothing appears within 30, effect stays 0 and the
    // assertion below stops the check.
    for (int k = 0; k < 30 && effect == 0; ++k) {
        bench.Run(1);
        if (playerfields::storedItem(App().player, 3).item.itemId != 0) {
            effect = bench.Frame();
        }
    }
    ASSERT_GT(effect, 0);
    StoredItem const made = playerfields::storedItem(App().player, 3);
    ItemSlot fresh{};
    fresh.itemId = Weapon;
    // The time is base power times frames per step times 18, so a power of 10 at 2 frames per step
    // would give 360. It is worked out for a bare item holding only the id, as the base power is
    // asked for the new item before any bonus.
    int const time = App().weapons.basePower(fresh) * main->world().framesPerStep() * 18;
    EXPECT_EQ(made.item.itemId, Weapon);
    // During development the item's own value holds the time as well, next to the points and the
    // party working on it.
    EXPECT_EQ(made.item.value, time);
    EXPECT_EQ(made.developmentPoints, time);
    EXPECT_EQ(made.developingParty, OrderedParty);
    EXPECT_EQ(partyInt(PartyRecord(OrderedParty), partyfields::DevelopmentLeft), time);
    EXPECT_EQ(partyInt(PartyRecord(OrderedParty), partyfields::DevelopmentTotal), time);
    EXPECT_EQ(PartyRecord(OrderedParty).state, 3);
    EXPECT_EQ(Stock(Material), 8);
    // Places of -1 and 0 touch no stock (material 0 shares quest 999's bytes).
    EXPECT_EQ(std::memcmp(quest999, App().player.image() + GadgetFilePlayer::MaterialsOffset, 4), 0);
    EXPECT_EQ(PlayerProgress::memoUnlocked(App().player, 69), 1);
    EXPECT_TRUE(bench.SoundStarted(effect, "SE 27"));
    EXPECT_EQ(State().inputOn, 1);
    // The cursor stays on the recipe list, so the player can order another item at once.
    EXPECT_EQ(State().item, 2);
    bench.Run(3);
    EXPECT_EQ(playerfields::storedItem(App().player, 4).item.itemId, 0) << "made once";
}

void MainScreenPartyCommands::DevelopmentRefusals()
{
    App().candidates[0] = {1, Weapon};
    LayEntry(Weapon, 0);
    main->thumbnail.party = OrderedParty;
    // Puts the screen in the state right after a question closed with a yes: input off, the
    // confirm closed, its answer 0 and the recipe hovered. Called like this, developItem() takes
    // the answer instead of asking, and no frame has to run.
    auto answerYes = [&] {
        Cursor(SceenMain::MenuDevelop, 2);
        State().inputOn = 0;
        Confirm().closed = 1;
        Confirm().answer = 0;
        main->listEntries[0].hovered = 1;
        return main->developItem();
    };
    // Full storage.
    for (int i = 0; i < playerfields::StorageCount; ++i) {
        StoredItem e = playerfields::storedItem(App().player, i);
        e.item.itemId = 1;
        playerfields::setStoredItem(App().player, i, e);
    }
    auto before = Snapshot();
    EXPECT_FALSE(answerYes());
    EXPECT_EQ(TakeSaid(), (std::vector<Said>{{"倉庫に空きがないわ", 94, 1}}));
    EXPECT_TRUE(Differences(*before, App().player).empty());
    // Even a refused answer has to turn input on again, or the main screen would stay blocked.
    EXPECT_EQ(State().inputOn, 1);

    // Beyond the party's power while it already develops: the slot stays empty.
    StoredItem e = playerfields::storedItem(App().player, 5);
    e.item.itemId = 0;
    playerfields::setStoredItem(App().player, 5, e);
    // The load already waiting is sixty times the party's power, so the new item goes over the
    // limit; a power of 5 would mean 300 left. The same recipe is accepted further down with no
    // load, which shows that the load is what refuses it here.
    setPartyInt(PartyRecord(OrderedParty), partyfields::DevelopmentLeft, 60 * InterfaceBasePlayer(App()).partyDevelopPower(OrderedParty));
    EXPECT_FALSE(answerYes());
    EXPECT_TRUE(Includes(TakeSaid(), {{"このパーティーに、<br>これ以上の開発は無理みたい", 94, 1}}));
    EXPECT_EQ(playerfields::storedItem(App().player, 5).item.itemId, 0);
    EXPECT_EQ(PlayerProgress::memoUnlocked(App().player, 68), 1);
    // Refused means nothing is charged: the stock is still 10 and the party is not set to
    // developing.
    EXPECT_EQ(Stock(Material), 10);
    EXPECT_EQ(PartyRecord(OrderedParty).state, 0);

    // Load 0: accepted however long it takes.
    setPartyInt(PartyRecord(OrderedParty), partyfields::DevelopmentLeft, 0);
    EXPECT_FALSE(answerYes());
    // Place 5 was the only free one, so the item has to be here. The handler returns false on
    // success too, so its result does not tell whether something was made.
    EXPECT_EQ(playerfields::storedItem(App().player, 5).item.itemId, Weapon);

    // No answer yet, a "no", a masked recipe: nothing made.
    e.item.itemId = 0;
    // A free place is made again and the party set back to idle. Otherwise the next three calls
    // could fail for full storage or a busy party instead of for their own reason.
    playerfields::setStoredItem(App().player, 6, e);
    PartyRecord(OrderedParty).state = 0;
    Cursor(SceenMain::MenuDevelop, 2);
    Confirm().closed = 0;
    Confirm().answer = 1;
    // This one snapshot is compared after all three calls: a question still open, a question
    // closed with a no, and a yes to a candidate marked 3.
    before = Snapshot();
    State().inputOn = 0;
    Confirm().active = 1;
    EXPECT_FALSE(main->developItem());
    Confirm().active = 0;
    Confirm().closed = 1;
    EXPECT_FALSE(main->developItem());
    App().candidates[0] = {3, Weapon};
    Confirm().closed = 1;
    Confirm().answer = 0;
    EXPECT_FALSE(main->developItem());
    EXPECT_TRUE(Differences(*before, App().player).empty());

    // An exploring party: told, back to the top.
    PartyRecord(OrderedParty).state = 2;
    Cursor(SceenMain::MenuDevelop, 2);
    EXPECT_TRUE(main->developItem());
    EXPECT_TRUE(Includes(TakeSaid(), {{"このパーティーは探索中ですね", 59, 1}}));
    EXPECT_EQ(State().item, 0);

    // Only in its own group; below depth 2 it hands the group back.
    Cursor(SceenMain::MenuParty, 2);
    EXPECT_FALSE(main->developItem());
    EXPECT_EQ(State().menu, SceenMain::MenuParty);
    // At depth 1 the group is given back to the party menu and false is returned, so the handlers
    // after this one see the party menu. At depth 2 of a foreign group the menu is left alone.
    Cursor(SceenMain::MenuDevelop, 1);
    EXPECT_FALSE(main->developItem());
    EXPECT_EQ(State().menu, SceenMain::MenuParty);
}

void MainScreenPartyCommands::TheBonusNameEndsOnAWholeCharacterAndAnEmptyPartyDrawsNobody()
{
    // 1 + 2 x 12 bytes, and the kind's 2: cut to 21, not into a character.
    App().battleUnits.units[OrderedMembers[0]].secondName = "aながいながいながいなま";
    App().battleUnits.units[OrderedMembers[0]].values[3] = 77;
    GuildParty& g = PartyRecord(OrderedParty);
    // With a single member left, the name can only be built from that member's second name,
    // whatever is drawn.
    g.members[1] = g.members[2] = 0;
    StoredItem entry{};
    entry.item.itemId = Weapon;
    std::vector<int> bounds;
    // The log receives the bound of each random draw. It points to a local vector, so it has to be
    // taken off again before that vector goes away.
    setGameRandomLog(&bounds);
    main->nameDevelopedItem(g, entry);
    setGameRandomLog(nullptr);
    EXPECT_EQ(std::string(entry.item.ownName), std::string("aながいながいながいな"));
    // One single-byte character and ten of two bytes make 21. One byte more would keep half of the
    // next character, so the cut falls in front of it.
    EXPECT_EQ(std::strlen(entry.item.ownName), 21u);
    EXPECT_EQ(entry.item.ownNameFlag, 1);
    EXPECT_EQ(entry.item.enhancement, 1);
    ASSERT_GE(bounds.size(), 2u);
    // The last draw is among 4 and all earlier ones are among 100. An added or reordered draw
    // would shift the random sequence for everything after it, so the order is checked too.
    EXPECT_EQ(bounds.back(), 4);
    for (std::size_t k = 0; k + 1 < bounds.size(); ++k) {
        EXPECT_EQ(bounds[k], 100);
    }
    EXPECT_EQ(Member(OrderedMembers[0]).get(GuildMember::WorkCount), 1);

    // A party without members: no draw and no name.
    g.members[0] = 0;
    StoredItem empty{};
    empty.item.itemId = Weapon;
    bounds.clear();
    setGameRandomLog(&bounds);
    main->nameDevelopedItem(g, empty);
    setGameRandomLog(nullptr);
    EXPECT_TRUE(bounds.empty());
    EXPECT_EQ(empty.item.ownNameFlag, 0);
}

void MainScreenPartyCommands::ClickTheListedQuest()
{
    main->questList[0] = {1, OrderedQuest};
    LayEntry(OrderedQuest, 0);
    Cursor(SceenMain::MenuQuest, 2);
    main->thumbnail.party = OrderedParty;
    // The frame puts the list's first row in its real place; the click then ends in the frame of
    // its decide, so callers can read bench.Frame() for the sound.
    bench.Run(1);
    Click(FirstRowX, FirstRowY);
}

void MainScreenPartyCommands::AQuestIsAskedAgainAfterANoAndSentAfterAYes()
{
    ClickTheListedQuest();
    int const f = bench.Frame();
    EXPECT_EQ(State().item, 3);
    // The chosen quest is kept in the menu's value. That is why, after a no, a decide anywhere can
    // ask about it again without the row being clicked a second time.
    EXPECT_EQ(Value(SceenMain::MenuQuest, 2), OrderedQuest);
    EXPECT_TRUE(bench.SoundStarted(f, "SE 16"));
    bench.Run(4);
    ASSERT_EQ(Confirm().active, 1);
    EXPECT_EQ(std::string(App().sceens.confirmQuestion), "『テスト依頼』に挑戦しますか？");
    EXPECT_EQ(State().inputOn, 0);

    // Closes the open question with the given answer and runs until the main screen turns input
    // back on, 30 frames at most. It ends in the very frame the answer was taken, which the sound
    // check at the end depends on.
    auto answer = [&](int a) {
        Confirm().answer = a;
        Confirm().closeRequest = 1;
        for (int k = 0; k < 30 && State().inputOn == 0; ++k) {
            bench.Run(1);
        }
    };
    answer(1);
    EXPECT_EQ(State().item, 3);
    EXPECT_EQ(PartyRecord(OrderedParty).state, 0);
    // Any decide asks again.
    Click(400, 300);
    bench.Run(3);
    ASSERT_EQ(Confirm().active, 1);
    answer(0);
    EXPECT_EQ(PartyRecord(OrderedParty).state, 2);
    EXPECT_EQ(State().item, 1);
    EXPECT_EQ(State().menu, SceenMain::MenuParty);
    EXPECT_TRUE(bench.SoundStarted(bench.Frame(), "SE 17"));
}

// The first member wears the fixture's sword (worth 0) in slot 0; storage
// slot 0 holds a finished one of its ladder worth 11, the only stored item.
void MainScreenPartyCommands::OfferABetterSword()
{
    // Storage is emptied first so that an upgrade can only come from place 0.
    for (int i = 0; i < playerfields::StorageCount; ++i) {
        playerfields::setStoredItem(App().player, i, StoredItem{});
    }
    ItemSlot worn{};
    worn.itemId = OrderedWornSword;
    Member(OrderedMembers[0]).setSlot(0, worn);
    StoredItem better{};
    better.item.itemId = OrderedBetterSword;
    // An enhancement of 1 marks the stored sword as finished; the worn one is left at 0.
    better.item.enhancement = 1;
    playerfields::setStoredItem(App().player, 0, better);
    for (int id : {OrderedWornSword, OrderedBetterSword}) {
        // Both swords get the same record, so only their place on the ladder and the enhancement
        // set them apart. The pattern is the one Records() writes, so this has to run after it.
        App().weapons.weapons[id] = App().weapons.weapons[Weapon];
    }
}

void MainScreenPartyCommands::ASentPartyTakesItsUpgradesFirst()
{
    OfferABetterSword();
    ClickTheListedQuest();
    bench.Run(4);
    ASSERT_EQ(Confirm().active, 1);
    // Asked, nothing changes yet.
    EXPECT_EQ(Member(OrderedMembers[0]).slot(0).itemId, OrderedWornSword);
    Confirm().answer = 0;
    Confirm().closeRequest = 1;
    int answered = 0;
    // The last frame run is remembered because the sound of the exchange is expected in the frame
    // that took the answer.
    for (int k = 0; k < 30 && State().inputOn == 0; ++k) {
        bench.Run(1);
        answered = bench.Frame();
    }
    EXPECT_EQ(PartyRecord(OrderedParty).state, 2);
    EXPECT_EQ(Member(OrderedMembers[0]).slot(0).itemId, OrderedBetterSword);
    // The exchange is a swap: the worn sword goes to the storage place the better one came from,
    // so nothing is lost.
    EXPECT_EQ(playerfields::storedItem(App().player, 0).item.itemId, OrderedWornSword);
    EXPECT_TRUE(bench.SoundStarted(answered, "SE 36"));
}

// A party setting out again on its own takes no gear from storage while the
// player is choosing a member's gear from it, whichever party that member is
// in (the list shows storage places); with the cursor at the top it does.
void MainScreenPartyCommands::NoUpgradeWhileGearIsChosenFromStorage()
{
    // Both rounds start from the same state and differ only in the cursor, so a different result
    // can only come from the open gear list.
    for (bool choosing : {true, false}) {
        Reset();
        OfferABetterSword();
        // The world runs, through the menus too (the option), no departure
        // pausing it; the party rests at the guild, due to set out again.
        App().player.gameFlags[196] = 1;
        App().system.option208 = 1;
        main->world().pauseByte = 0;
        GuildParty& g = PartyRecord(OrderedParty);
        g.floor = 0;
        // This overrides the long countdown from FormParties(), which would keep the party from
        // acting within the few frames run here.
        setPartyInt(g, partyfields::StepCountdown, 0);
        setPartyInt(g, partyfields::RestCountdown, 0);
        setPartyInt(g, partyfields::Retry, 1);
        setPartyInt(g, partyfields::RetryQuest, OrderedQuest);
        for (int m : OrderedMembers) {
            // Both current values are raised to their maximum so that the party has nothing left
            // to recover before it leaves.
            Member(m).setCurrent(0, Member(m).stat(0));
            Member(m).setCurrent(1, Member(m).stat(1));
        }
        if (choosing) {
            // Party 2's member's equipment change list (slot 0) is open.
            PartyRecord(Other).members[0] = 3;
            Cursor(SceenMain::MenuParty, 4);
            Value(SceenMain::MenuParty, 0) = Other;
            Value(SceenMain::MenuParty, 1) = 3;
            Value(SceenMain::MenuParty, 2) = 11;
            Value(SceenMain::MenuParty, 3) = 4;
        }
        for (int k = 0; k < 10 && g.state != 2; ++k) {
            bench.Run(1);
        }
        // The party leaves in both rounds. Choosing gear holds back only the exchange, not the
        // departure.
        EXPECT_EQ(g.state, 2) << choosing;
        EXPECT_EQ(Member(OrderedMembers[0]).slot(0).itemId, choosing ? OrderedWornSword : OrderedBetterSword) << choosing;
    }
}

void MainScreenPartyCommands::QuestRefusals()
{
    main->questList[0] = {1, OrderedQuest};
    LayEntry(OrderedQuest, 0);
    main->thumbnail.party = OrderedParty;
    struct Case {
        int state;
        bool members;
        std::vector<Said> said;
    };
    // The first row is an idle party without members; the others have their three members and are
    // refused for their state alone: 2 exploring, 3 developing, 1 resting.
    std::vector<Case> const cases = {
        {0, false, {{"このパーティーには誰もいませんね", 59, 1}}},
        {2, true, {{"このパーティーは探索中ですね", 59, 1}}},
        {3, true, {{"このパーティーは開発中ですね", 59, 1}}},
        {1, true, {{"このパーティーは休憩中ですね", 59, 1}}},
    };
    for (std::size_t k = 0; k < cases.size(); ++k) {
        Case const& c = cases[k];
        PartyRecord(OrderedParty).state = c.state;
        for (int place = 0; place < 3; ++place) {
            PartyRecord(OrderedParty).members[place] = c.members ? OrderedMembers[place] : 0;
        }
        Cursor(SceenMain::MenuQuest, 2);
        main->listEntries[0].hovered = 1;
        auto const before = Snapshot();
        EXPECT_TRUE(main->takeQuest()) << k;
        // Includes() is used because an event may add lines of its own around the refusal.
        EXPECT_TRUE(Includes(TakeSaid(), c.said)) << k;
        // The resting party's event marks itself played: nothing else.
        for (std::size_t at : Differences(*before, App().player)) {
            EXPECT_TRUE(at >= offsetof(GadgetFilePlayer, eventDone) &&
                        at < offsetof(GadgetFilePlayer, eventDone) + EventIdCount)
                << k << " at " << at;
        }
        EXPECT_EQ(State().item, 2);
        // Input stays on because the refusal comes before any question is put.
        EXPECT_EQ(State().inputOn, 1);
    }
    // A quest whose start floor is outside the dungeon is refused before the
    // question, not asked and then silently not taken.
    PartyRecord(OrderedParty).state = 0;
    for (int place = 0; place < 3; ++place) {
        PartyRecord(OrderedParty).members[place] = OrderedMembers[place];
    }
    App().quests.records[OrderedQuest].startFloor = 0;
    auto const before = Snapshot();
    // The entry is still hovered and the cursor still at depth 2 from the loop's last round, so
    // only the start floor of 0 can be the reason.
    EXPECT_TRUE(main->takeQuest());
    EXPECT_EQ(TakeSaid(), (std::vector<Said>{{"この依頼は今は受けられませんね", 59, 1}}));
    EXPECT_TRUE(Differences(*before, App().player).empty());
    EXPECT_EQ(State().item, 2);
    EXPECT_EQ(Confirm().openRequest, 0);
    // A cleared quest's entry does nothing.
    main->questList[0] = {4, OrderedQuest};
    EXPECT_TRUE(main->takeQuest());
    EXPECT_TRUE(TakeSaid().empty());
    // Only in its own group: the orders menu's decides are not eaten.
    Cursor(SceenMain::MenuOrders, 2);
    EXPECT_FALSE(main->takeQuest());
    EXPECT_EQ(State().menu, SceenMain::MenuOrders);
    Cursor(SceenMain::MenuQuest, 1);
    EXPECT_FALSE(main->takeQuest());
    EXPECT_EQ(State().menu, SceenMain::MenuParty);
}

void MainScreenPartyCommands::TheMenuBarOpensItsScreensAndRecruits()
{
    Cursor(0, 0);
    // Exactly one button is hovered for each call, and the handler runs without a frame. The
    // requests it makes are therefore not carried out, and the checks reset openRequest and raise
    // closed by hand to play the sub-screen's part.
    auto press = [&](int button) {
        Unhover();
        main->menuBar[static_cast<std::size_t>(button)].hovered = 1;
        return main->menuBarClick();
    };
    SceenState& history = App().sceens[SceenIdVunHistory];
    EXPECT_FALSE(press(1));
    EXPECT_EQ(history.openRequest, 1);
    EXPECT_EQ(State().inputOn, 0);
    EXPECT_EQ(PlayerProgress::memoUnlocked(App().player, 61), 1);
    history.openRequest = 0;
    // The same button handler works in two steps. The first call asks for the screen and turns
    // input off; a later one that finds the screen closed clears that mark and turns input on
    // again, without opening it a second time.
    history.closed = 1;
    EXPECT_FALSE(press(1));
    EXPECT_EQ(history.closed, 0);
    EXPECT_EQ(State().inputOn, 1);
    EXPECT_EQ(main->world().reevaluationTimer, 1.0);

    EXPECT_FALSE(press(2));
    EXPECT_EQ(App().sceens[SceenIdMemo].openRequest, 1);
    // Unlike the other sub-screens tried here, this one is opened without turning the main
    // screen's input off.
    EXPECT_EQ(State().inputOn, 1);

    SceenState& setting = App().sceens[SceenIdVunPartySetting];
    EXPECT_FALSE(press(5));
    EXPECT_EQ(setting.openRequest, 1);
    EXPECT_EQ(State().inputOn, 0);
    setting.openRequest = 0;
    setting.closed = 1;
    EXPECT_FALSE(press(5));
    EXPECT_EQ(setting.closed, 0);
    EXPECT_EQ(State().inputOn, 1);
    // Not in the dungeon view, nor below the top.
    App().player.mainScreenMode() = SceenMain::ViewDungeon;
    EXPECT_FALSE(press(5));
    EXPECT_EQ(setting.openRequest, 0);
    App().player.mainScreenMode() = SceenMain::ViewBase;
    Cursor(SceenMain::MenuParty, 1);
    EXPECT_FALSE(press(5));
    EXPECT_EQ(setting.openRequest, 0);
    Cursor(0, 0);

    // Recruiting: the screen asked, then its choice joins party 1's first empty place.
    constexpr int Unit = 30;
    SceenState& seal = App().sceens[SceenIdVunSeal];
    EXPECT_FALSE(press(8));
    EXPECT_EQ(seal.openRequest, 1);
    EXPECT_EQ(State().inputOn, 0);
    TakeSaid();
    seal.openRequest = 0;
    seal.closed = 1;
    App().sceens.recruitChosen = Unit;
    // The timer is still 1.0 from the history screen's return. It is moved away so that the 1.0
    // expected below must come from the recruiting.
    main->world().reevaluationTimer = 30;
    EXPECT_FALSE(press(8));
    EXPECT_EQ(State().inputOn, 1);
    EXPECT_EQ(seal.closed, 0);
    std::string const name = App().battleUnits.units[Unit].name;
    EXPECT_EQ(TakeSaid(), (std::vector<Said>{{"きてくださーい！", 59, 2}, {name + "<br>を勧誘しました。", 0, 0}}));
    // Places 0 to 2 are taken, so the newcomer gets place 3, and the next one below place 4.
    EXPECT_EQ(PartyRecord(OrderedParty).members[3], Unit);
    EXPECT_EQ(Member(Unit).get(GuildMember::InGuild), 1);
    EXPECT_EQ(Member(Unit).current(0), Member(Unit).stat(0));
    EXPECT_EQ(Member(Unit).current(1), Member(Unit).stat(1));
    EXPECT_EQ(main->world().reevaluationTimer, 1.0);

    // Unit 9 joins as it was: its level kept.
    Member(9).set(GuildMember::Level, 77);
    seal.closed = 1;
    App().sceens.recruitChosen = 9;
    press(8);
    TakeSaid();
    EXPECT_EQ(PartyRecord(OrderedParty).members[4], 9);
    EXPECT_EQ(Member(9).get(GuildMember::Level), 77);

    // None chosen, or a choice outside the members: nobody joins.
    for (int chosen : {0, -1, 130, 500}) {
        seal.closed = 1;
        App().sceens.recruitChosen = chosen;
        auto const before = Snapshot();
        EXPECT_FALSE(press(8)) << chosen;
        EXPECT_TRUE(TakeSaid().empty());
        EXPECT_TRUE(Differences(*before, App().player).empty()) << chosen;
    }
    // No party with room.
    PartyRecord(OrderedParty).state = 2;
    PartyRecord(Other).inUse = 0;
    seal.closed = 1;
    App().sceens.recruitChosen = 31;
    auto const before = Snapshot();
    EXPECT_TRUE(press(8));
    EXPECT_EQ(TakeSaid(), (std::vector<Said>{{"勧誘先がありませんね", 59, 1}}));
    EXPECT_TRUE(Differences(*before, App().player).empty());
}

void MainScreenPartyCommands::LettingTheEnemyGoEndsTheShownBattle()
{
    GuildParty& g = PartyRecord(OrderedParty);
    setPartyInt(g, partyfields::StepCountdown, 0);
    g.floor = 3;
    setPartyInt(g, partyfields::Encounter, 2);
    main->world().battleParty = OrderedParty;
    main->world().battleActive = 1;
    main->world().beginBattle(OrderedParty);
    App().player.mainScreenMode() = SceenMain::ViewBattle;
    main->battle().shown = 1;
    Cursor(0, 0);
    Unhover();
    // Not waiting for orders: every decide eaten, nothing done.
    main->battle().phase = InterfaceVunBattle::PhaseActing;
    // Button 8 is the one that recruits in the base view; in the battle view it lets the enemy go.
    main->menuBar[8].hovered = 1;
    auto const before = Snapshot();
    EXPECT_TRUE(main->letEnemyGo());
    EXPECT_TRUE(Differences(*before, App().player).empty());
    // Waiting, the button not hovered: the next handler's.
    main->battle().phase = InterfaceVunBattle::PhaseTurnBegun;
    main->menuBar[8].hovered = 0;
    EXPECT_FALSE(main->letEnemyGo());
    main->menuBar[8].hovered = 1;
    // An outcome other than 0 is planted so that its clearing can be seen.
    playerfields::setInt(App().player, mainfields::BattleOutcome, 2);
    EXPECT_TRUE(main->letEnemyGo());
    EXPECT_EQ(partyInt(g, partyfields::Encounter), 0);
    EXPECT_EQ(App().player.gameFlags[147], 1);
    EXPECT_EQ(main->battle().shown, 0);
    EXPECT_EQ(playerfields::getInt(App().player, mainfields::BattleOutcome), 0);
    EXPECT_EQ(main->world().battleActive, 0);
    EXPECT_EQ(App().player.mainScreenMode(), SceenMain::ViewDungeon);
    // The newest line stands at index 0, with the party's name as its head and the text as its
    // tail.
    MessageLogLine const& line = App().logs.logs[MessageLogSet::WorldLog].lines[0];
    EXPECT_EQ(line.head, "テスト隊");
    EXPECT_EQ(line.tail, "は敵を見逃してやった。");
}

// An ASSERT that fails inside a check ends only that check; the body goes on with Reset() and the
// next one. The resets are needed: the sweets check leaves party 1 exploring, and the long press
// check leaves the list swapped and member 1 in party 2.
TEST_F(MainScreenPartyCommands, SweetsAndMovesByLongPress)
{
    SweetsRaiseMotivationToAtLeast100AndHealByTheirShare();
    Reset();
    ALongPressSwapsListPlacesOrMovesAMember();
    Reset();
    MovesThatAreRefusedSayWhyAndChangeNothing();
}

TEST_F(MainScreenPartyCommands, DevelopmentWithItsQuestionRefusalsAndBonusName)
{
    DevelopmentAsksThenFillsASlotWithItsTimeAndLoad();
    // The first check leaves party 1 developing with a stock of 8, while the refusals expect an
    // idle party and a stock of 10.
    Reset();
    DevelopmentRefusals();
    Reset();
    TheBonusNameEndsOnAWholeCharacterAndAnEmptyPartyDrawsNobody();
}

TEST_F(MainScreenPartyCommands, QuestsWithTheirQuestionAndRefusals)
{
    AQuestIsAskedAgainAfterANoAndSentAfterAYes();
    Reset();
    QuestRefusals();
}

TEST_F(MainScreenPartyCommands, ASentPartyTakesItsUpgradesUnlessGearIsBeingChosen)
{
    ASentPartyTakesItsUpgradesFirst();
    // No Reset() is needed in between, because this check calls it at the start of each of its
    // rounds.
    NoUpgradeWhileGearIsChosenFromStorage();
}

TEST_F(MainScreenPartyCommands, TheMenuBarAndLettingTheEnemyGo)
{
    TheMenuBarOpensItsScreensAndRecruits();
    // The menu bar check ends with party 1 exploring and party 2 out of use, which the battle
    // check must not inherit.
    Reset();
    LettingTheEnemyGoEndsTheShownBattle();
}

}  // namespace
