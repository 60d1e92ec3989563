// The demo data set as the build makes it: every table loads from the folder
// and from data.dat with every source row accepted, and holds the ids the
// game's code names.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>

#include "FilesSupport.h"
#include "TableReader.h"
#include "WorldTables.h"

namespace {

namespace fs = std::filesystem;

// Both load tests lean on this list: the folder test copies these files and no others, and
// AllSourceRows() sums their rows. Each name must exist in the source folder and under data/event
// of the build. A table that load() reads but the list lacks would push the loaded count above the
// expected one.
char const* const WorldTableFiles[] = {
    "character.txt", "stage.txt", "stagedetail.txt", "stagemap.txt", "dungeon.txt", "party.txt", "quest.txt",
    "unitseal.txt", "unitsetting.txt", "unitskill.txt", "unitskilltarget.txt", "unitskilleffect.txt",
    "unitsweets.txt", "unit_VUN.txt", "unit_VUN_enemyparty.txt", "unitweapon_kb.txt", "unitweapon.txt",
    "unitweapon_material.txt", "event.txt", "tips.txt", "history.txt", "historyParty.txt", "font.txt", "imagenumber.txt", "image.txt", "imageobject.txt",
    "imagemaptipset.txt", "imageicon.txt", "imagemaptile.txt",
};

// Record lines of a UTF-8 source: comments begin with TAB.
int SourceRows(char const* name)
{
    // Reads the source, not the built table, so the count is independent of the build step it
    // checks. EXPECT is used because an ASSERT macro cannot return from a function with an int
    // result; a file that does not open reports a failure and then counts 0 rows.
    std::ifstream in(fs::path(VUN2_TABLE_SOURCES) / name);
    EXPECT_TRUE(in.good()) << name;
    int rows = 0;
    for (std::string line; std::getline(in, line);) {
        // The empty test must come first, since line[0] is looked at only for a line with text.
        // The lines "1<TAB>A", "" and "<TAB>note" count as one row.
        if (!line.empty() && line[0] != '\t') {
            ++rows;
        }
    }
    return rows;
}

// The tests use relative paths such as data.dat and data/event, so they depend on the base fixture
// to make the scratch folder the current one. A test prepares its files first and calls
// world_->load() after that.
class DemoData : public filestest::ScratchFolder {
protected:
    // data.dat of the build, alone in the scratch folder, read under key.
    static void UseArchive(char const* key)
    {
        // copy_file without options throws when the target exists, so a test can call UseArchive()
        // once only.
        fs::copy_file(fs::path(VUN2_DEMO_DIR) / "data.dat", "data.dat");
        // Extension and key are stored before any table is opened, because they decide how
        // data.dat is found and read.
        ovkit::StoreArchiveExtension("dat");
        ovkit::StoreArchiveKey(key);
        ovkit::SetStreamFunctions(nullptr);
    }

    // GoogleTest builds a new fixture for each test, so no rows of one load are left over in the
    // next.
    std::unique_ptr<WorldTables> world_ = std::make_unique<WorldTables>();
};

// Every event a party's way can tell is a script: the story events the
// recruiting rules wait for stand on floors, and the quests' own events exist.
void ExpectStoryPlays(WorldTables const& w)
{
    // A set, so an event that stands on several floors is held once and count(id) == 1 below
    // simply means "on at least one floor".
    std::set<int> told;
    for (DungeonFloor const& floor : w.dungeon.floors) {
        // Event 0 means that the floor has none; it is neither looked up nor collected.
        if (floor.event != 0) {
            EXPECT_FALSE(w.events.entries(floor.event).empty()) << "floor event " << floor.event;
            told.insert(floor.event);
        }
    }
    for (int id : {6, 13, 16, 18, 19, 20, 22, 23, 26, 30, 34, 36, 38, 457, 476, 488, 493, 498, 502, 301}) {
        EXPECT_EQ(told.count(id), 1u) << "story event " << id << " on no floor";
    }
    for (QuestRecord const& q : w.quests.records) {
        // Id 0 stands for "no event" and passes without a lookup; any other id must lead to at
        // least one entry.
        for (int id : {q.departEvent, q.completeEvent, q.bossEvent}) {
            EXPECT_TRUE(id == 0 || !w.events.entries(id).empty()) << "quest " << q.id << " event " << id;
        }
    }
    // The opening starts the world and the quests; flag 39 comes later in the story.
    std::set<int> flags;
    // Slot 0 is left out because 0 means no event in the floor and quest records.
    for (int id = 1; id < EventTable::SlotCount; ++id) {
        for (GadgetEventDetail const& entry : w.events.entries(id)) {
            // Only commands that raise a flag count: SETFLG with number 39 and flag 1 adds 39 to
            // the set, while the same command with flag 0 adds nothing.
            if (entry.command == "SETFLG" && entry.flag == 1) {
                flags.insert(entry.number);
            }
        }
    }
    // This shows that some event raises the flag, not which event does so or when.
    for (int flag : {196, 39, 121, 122, 129}) {
        EXPECT_EQ(flags.count(flag), 1u) << "flag " << flag;
    }
}

// Every memo the rules name opens a conversation; achievement 0 waits for a
// historic party with a unit that has not joined at the start.
void ExpectProgressTables(WorldTables const& w)
{
    for (int id : {1, 2, 3, 6, 7, 8, 9, 12, 14, 15, 16, 17, 29, 30, 31, 38, 39, 40, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51,
                   55, 59, 60, 61, 62, 68, 69, 70, 71, 73, 74, 75, 99}) {
        // The id is the index into the array, as in the other tables checked here.
        TipsRecord const& memo = w.tips.records[id];
        EXPECT_EQ(memo.used, 1) << "memo " << id;
        EXPECT_EQ(memo.value, 1) << "memo " << id;
        EXPECT_FALSE(w.events.entries(memo.event).empty()) << "memo " << id;
    }
    HistoryRecord const& first = w.history.records[0];
    // ASSERT, because first.party becomes an index two lines on. It leaves only this function; the
    // caller still goes on to the picture tables.
    ASSERT_EQ(first.used, 1);
    EXPECT_EQ(first.kind, 3);
    HistoryPartyRecord const& party = w.history.parties[first.party];
    ASSERT_EQ(party.used, 1);
    // Parties 1 and 16 are the guild at the start.
    std::set<int> joined;
    // The history check below depends on who is in these two parties, so a change to their members
    // in party.txt can break it.
    for (int id : {1, 16}) {
        joined.insert(std::begin(w.parties.records[id].members), std::end(w.parties.records[id].members));
    }
    // One unit outside the starting guild is enough. With units 1, 2 and 30, unit 30 would satisfy
    // the check if neither party lists it; 0 marks an empty place and does not count.
    EXPECT_TRUE(std::any_of(std::begin(party.units), std::end(party.units),
                            [&](int unit) { return unit != 0 && joined.count(unit) == 0; }));
    // Each of the five kinds needs at least one record in use; unused slots are passed over
    // whatever kind they hold.
    for (int kind = 1; kind <= 5; ++kind) {
        EXPECT_TRUE(std::any_of(std::begin(w.history.records), std::end(w.history.records),
                                [kind](HistoryRecord const& r) { return r.used != 0 && r.kind == kind; }))
            << "achievement kind " << kind;
    }
}

// Works on the loaded rows alone: rectangles, sheet numbers and font sizes are compared, and no
// picture or font is created.
void ExpectPictureTables(DrawContext const& d)
{
    for (int id : {1, 22, 23, 30, 33, 35, 36, 37, 43, 44, 45, 46, 50, 51, 53, 56, 57, 70, 71, 72, 73, 74, 75, 106, 107,
                   108, 113, 120, 121, 122, 123, 127, 128, 131, 150, 157, 158, 159, 180, 300, 301, 302, 321}) {
        SheetPicture const& r = d.images.images[id];
        EXPECT_EQ(r.used, 1) << "image " << id;
        // The loader keeps a row even when no sheet has its number, as DrawContextTest shows with
        // sheet 12, so a wrong number in the data is caught only by a check like this.
        EXPECT_LT(r.sheet, ImageTable::SheetCount) << "image " << id;
    }
    for (int id : {128, 180, 321}) {
        EXPECT_EQ(d.images.images[id].width, 800) << "image " << id;
        EXPECT_EQ(d.images.images[id].height, 600) << "image " << id;
    }
    EXPECT_EQ(d.images.images[131].width, 700);
    EXPECT_EQ(d.images.images[72].width, 170);
    EXPECT_EQ(d.images.images[72].height, 170);
    // Icons have to fill their table without a gap, and they start at id 0, whereas id 0 of the
    // image table is not kept.
    for (int id = 0; id < ImageTable::IconCount; ++id) {
        EXPECT_EQ(d.images.icons[id].used, 1) << "icon " << id;
        EXPECT_LT(d.images.icons[id].sheet, ImageTable::IconSheetCount) << "icon " << id;
    }
    for (int id : {2, 3}) {
        EXPECT_EQ(d.images.numberSheets[id].count, 10) << "number sheet " << id;
    }
    for (int id : {1, 3, 9, 10, 11, 16, 17, 19, 20, 24, 25, 26, 27, 28, 29}) {
        // A font entry without a row keeps size 0, so a size above 0 shows that the row was
        // loaded.
        EXPECT_GT(d.fonts.entries[id].size, 0) << "font " << id;
    }
}

// Both load tests end here, which holds the folder and the archive to the same content. After its
// own ids it runs the story, progress and picture checks and then the floors.
void ExpectFixedIds(WorldTables const& w)
{
    for (int id : {1, 2, 7, 8, 59, 60, 61, 62, 94, 98, 123, 181, 250, 292, 323, 325, 326, 327, 328, 329, 330, 331}) {
        EXPECT_EQ(w.characters.records[id].used, 1) << "character " << id;
    }
    // A unit and its character share one id, so both tables must be filled from 1 to 129.
    for (int id = 1; id < 130; ++id) {
        EXPECT_EQ(w.battleUnits.units[id].used, 1) << "unit " << id;
        EXPECT_EQ(w.characters.records[id].used, 1) << "character " << id;
    }
    for (int id : {239, 325, 360}) {
        EXPECT_EQ(w.battleUnits.units[id].used, 1) << "enemy unit " << id;
    }
    for (int id = 1; id < 25; ++id) {
        EXPECT_NE(w.parties.records[id].name, "") << "party " << id;
    }
    // The places matter, not just the membership: members[0] is compared separately from
    // members[1].
    EXPECT_EQ(w.parties.records[1].enabled, 1);
    EXPECT_EQ(w.parties.records[1].members[0], 59);
    EXPECT_EQ(w.parties.records[1].members[1], 94);
    EXPECT_EQ(w.parties.records[16].members[0], 1);
    EXPECT_EQ(w.parties.records[16].members[1], 2);
    EXPECT_EQ(w.parties.records[16].members[2], 7);
    for (int id : {1, 3, 4, 6, 8, 17, 20, 22, 37, 38, 39, 40, 43, 45, 54, 76, 77, 78, 93, 95}) {
        QuestRecord const& q = w.quests.records[id];
        EXPECT_EQ(q.used, 1) << "quest " << id;
        EXPECT_EQ(q.value20, q.startFloor) << "quest " << id;
    }
    for (int id : {38, 158, 159}) {
        EXPECT_EQ(w.battleUnits.enemyParties[id].used, 1) << "enemy party " << id;
    }
    for (int id = 1; id <= 5; ++id) {
        EXPECT_EQ(w.stages.details[id].used, 1) << "stage detail " << id;
    }
    for (int id : {4, 6, 9, 10, 11, 41, 96, 98}) {
        // The first index selects the setting table and the second is the row's id; table 1 holds
        // the classes and table 4 the orders checked below.
        EXPECT_EQ(w.settings.tables[1][id].used, 1) << "class " << id;
    }
    // The ids are kept as text so that id and name fit one array of strings; std::stoi turns them
    // back into an index. Order 7 is the one under which a party walks home in DungeonStepTest.
    char const* const orders[][2] = {{"0", "マイペース"}, {"1", "どんどん先へ"}, {"2", "ゆっくり探索"}, {"7", "帰還して"}};
    for (auto const& order : orders) {
        UnitSettingRecord const& r = w.settings.tables[4][std::stoi(order[0])];
        EXPECT_EQ(r.used, 1) << order[0];
        EXPECT_EQ(r.name, order[1]);
    }
    // Id 99 has to stay free in all five setting tables, so a source row with that id fails here.
    for (int kind = 0; kind < 5; ++kind) {
        EXPECT_EQ(w.settings.tables[kind][99].used, 0) << "setting table " << kind;
    }
    // Skill 0 is a real record, the plain attack, unlike item 0 and kind 0 below, which must stay
    // unused.
    UnitSkillRecord const& attack = w.skills.skills[0];
    EXPECT_EQ(attack.used, 1);
    EXPECT_GE(attack.pattern, 1);
    EXPECT_GE(attack.attackCount, 1);
    for (int id : {303, 362, 462, 721, 724, 815, 833, 846, 849, 864}) {
        EXPECT_EQ(w.skills.skills[id].used, 1) << "skill " << id;
    }
    for (int id : {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 16, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31}) {
        EXPECT_EQ(w.skills.targets[id].used, 1) << "skill target " << id;
    }
    for (int id = 1; id <= 8; ++id) {
        EXPECT_EQ(w.skills.effects[id].used, 1) << "skill effect " << id;
    }
    EXPECT_EQ(w.weapons.weapons[0].used, 0);
    EXPECT_EQ(w.weapons.kinds[0].used, 0);
    for (int id : {51, 200, 800, 201, 801, 1151, 951, 206, 806, 1156, 956, 211, 811, 1161, 961, 216, 816, 1166, 966, 221, 821,
                   1171, 971, 1021, 1221, 1350, 1400}) {
        UnitWeaponRecord const& item = w.weapons.weapons[id];
        EXPECT_EQ(item.used, 1) << "item " << id;
        // An item is usable only if its kind exists too. Kind 0 was checked to be unused, so an
        // item left at kind 0 fails here.
        EXPECT_EQ(w.weapons.kinds[item.kind].used, 1) << "kind of item " << id;
        EXPECT_LT(item.ability, 450) << "item " << id;
        EXPECT_LT(item.masteredAbility, 450) << "item " << id;
    }
    // The four starting tiers fit the four equipment places.
    int const tiers[4] = {201, 801, 1151, 951};
    for (int place = 0; place < 4; ++place) {
        // Goes from the item to its kind and from there to the place. For place 1 the kind of item
        // 801 must have places[1] set.
        EXPECT_EQ(w.weapons.kinds[w.weapons.weapons[tiers[place]].kind].places[place], 1) << tiers[place];
    }
    for (int id = 1; id <= 3; ++id) {
        EXPECT_EQ(w.weapons.materials[id].used, 1) << "material " << id;
    }
    for (int id : {5560, 8959, 8966, 8967, 8968, 8980, 8952, 8953, 8954, 8955, 8956, 5565, 5571, 8975, 8532, 5573, 301,
                   8531, 8533, 8534, 8535, 8536, 5559, 5567, 8540, 8545, 8974, 8977, 8978, 8979, 8981, 8595, 8538,
                   5563, 5566, 8539, 8583, 8584, 8984, 8957, 8970, 8971, 8985, 8958, 8961, 8962, 8963, 8964, 8965,
                   8982, 8983}) {
        EXPECT_FALSE(w.events.entries(id).empty()) << "event " << id;
    }
    ExpectStoryPlays(w);
    ExpectProgressTables(w);
    ExpectPictureTables(w.draw);
    for (int k = 0; k < DungeonTable::FloorCount; ++k) {
        DungeonFloor const& floor = w.dungeon.floors[k];
        EXPECT_EQ(floor.used, 1) << "floor " << k;
        // The map generator makes any smaller floor as three cells, so a size below 3 in the data
        // would not be the size the player sees.
        EXPECT_GE(floor.size, 3) << "floor " << k;
        if (k > 0) {
            // A floor may be smaller than the one before it by one cell at most: 20 after 21
            // passes, 19 after 21 fails. The test on k keeps floor 0 from reading a floor before
            // it.
            EXPECT_GE(floor.size, w.dungeon.floors[k - 1].size - 1) << "floor " << k;
        }
    }
}

// The figure load() must return. As load() counts the rows it accepted, a single refused row makes
// the two differ.
int AllSourceRows()
{
    int rows = 0;
    for (char const* name : WorldTableFiles) {
        rows += SourceRows(name);
    }
    return rows;
}

TEST_F(DemoData, LoadsFromTheFolderWithEveryRow)
{
    // The folders must exist before the copying, since copy_file does not create the parents of
    // its target.
    fs::create_directories("data/event");
    for (char const* name : WorldTableFiles) {
        fs::copy_file(fs::path(VUN2_DEMO_DIR) / "data" / "event" / name, fs::path("data/event") / name);
    }
    EXPECT_EQ(world_->load(), AllSourceRows());
    ExpectFixedIds(*world_);
}

// No data folder is made here, so the rows can come only from data.dat.
TEST_F(DemoData, LoadsFromTheArchiveWithEveryRow)
{
    UseArchive(VUN2_ARCHIVE_KEY);
    EXPECT_EQ(world_->load(), AllSourceRows());
    ExpectFixedIds(*world_);
}

// Every table the build makes, those whose loaders come later included: each
// source row is a row of the reader in the archive.
TEST_F(DemoData, EveryTableOfTheArchiveReadsEverySourceRow)
{
    UseArchive(VUN2_ARCHIVE_KEY);
    int tables = 0;
    // Walks the source folder instead of WorldTableFiles, which also brings in tables that load()
    // does not read yet.
    for (auto const& entry : fs::directory_iterator(VUN2_TABLE_SOURCES)) {
        std::string const name = entry.path().filename().string();
        // The archive is asked for its entries by this path with backslashes, whatever form the
        // paths on disk have.
        std::string const path = "data\\event\\" + name;
        TableFile file(path.c_str());
        EXPECT_TRUE(file.isOpen()) << name;
        int rows = 0;
        for (TableRow row; file.next(&row);) {
            ++rows;
        }
        EXPECT_EQ(rows, SourceRows(name.c_str())) << name;
        ++tables;
    }
    // Without a lower bound an almost empty source folder would pass with hardly any comparison.
    // WorldTableFiles has 29 names, so at least three further tables are expected.
    EXPECT_GE(tables, 32);
}

// The build carries no table whose source is gone.
TEST_F(DemoData, TheBuildHoldsTheTablesOfTheSourcesOnly)
{
    // Gathers bare file names in a set, so the order in which a folder is listed has no influence
    // and a name on one side only makes the sets differ.
    auto names = [](fs::path const& folder) {
        std::set<std::string> found;
        for (auto const& entry : fs::directory_iterator(folder)) {
            found.insert(entry.path().filename().string());
        }
        return found;
    };
    EXPECT_EQ(names(fs::path(VUN2_DEMO_DIR) / "data" / "event"), names(VUN2_TABLE_SOURCES));
}

// The archive is the same as in the loading test and only the key differs. The result has to be a
// plain count of 0 rows, not an exception or a few garbled rows.
TEST_F(DemoData, TheArchiveUnderAnotherKeyReadsNothing)
{
    UseArchive("AnotherKeyString0123456789abcdefghij");
    EXPECT_EQ(world_->load(), 0);
}

}  // namespace
