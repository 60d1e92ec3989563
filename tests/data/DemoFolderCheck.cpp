/*
 * Checks that a demo data folder hangs together and returns what is wrong as a list of Fault
 * records, going on after a fault instead of stopping at it. CheckDemoFolder enters the folder,
 * sets up the engine's archive access and runs one Checker. The Checker first looks at the raw
 * lines of the tables, then loads the tables into maps by row id, and the later checks follow ids
 * from one map to another, so they need loadTables before them. Pictures and sounds are read
 * through ReadStream and judged by their headers alone, without decoding them.
 */
#include "DemoFolderCheck.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <utility>

#include "OvArchive_.h"
#include "OvFile.h"
#include "TableReader.h"

namespace demodata {

// The file's bytes through the engine's streams (archive first, then the
// folder); empty when it is not found.
std::string ReadStream(std::string const& path)
{
    // A handle of 0 means the stream did not open. The caller gets the same empty string for a
    // file of no bytes, so checkLines opens the stream itself to tell the two apart.
    ovkit::STREAM_HANDLE const stream = ovkit::StreamOpen(path.c_str(), 0, 1, 0);
    std::string bytes;
    if (stream == 0) {
        return bytes;
    }
    char buffer[65536];
    // The loop ends on the first read that gives nothing. Appending by count keeps zero bytes in
    // binary files and takes only the filled part of a short last block.
    for (std::size_t got; (got = ovkit::StreamRead(buffer, 1, sizeof buffer, stream)) > 0;) {
        bytes.append(buffer, got);
    }
    ovkit::StreamClose(stream);
    return bytes;
}

// The format must hold exactly one int conversion. With "resource\\se\\se%02d.ogg" and 7 it gives
// se07.ogg. A result longer than 95 characters would be cut by snprintf, so long paths need a
// larger buffer.
std::string Format(char const* format, int n)
{
    char text[96];
    std::snprintf(text, sizeof text, format, n);
    return text;
}

// A negative row stands for a fault of the whole file and is left out of the text. Row 0 is a real
// row and is printed.
std::string Fault::text() const
{
    return where + (row >= 0 ? " " + std::to_string(row) : std::string()) + ": " + what;
}

namespace {

// Width and height from a PNG's header; 0 x 0 when it is none.
struct Size {
    // A width of 0 is the sign for no usable picture that the callers test.
    int w = 0;
    int h = 0;
};

Size PngSize(std::string const& bytes)
{
    static char const signature[] = "\x89PNG\r\n\x1A\n";
    // The length test must come first: 24 bytes are the signature (8), the chunk length (4), the
    // chunk type (4), the width (4) and the height (4). Without it the compare at 12 could throw
    // and the reads at 16 and 20 could run past the end.
    if (bytes.size() < 24 || bytes.compare(0, 8, signature, 8) != 0 || bytes.compare(12, 4, "IHDR") != 0) {
        return {};
    }
    auto big = [&](std::size_t at) {
        std::uint32_t v = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            // PNG numbers have their highest byte first: 00 00 03 20 gives 800. The cast to an
            // unsigned byte keeps bytes from 0x80 on from being sign-extended into the higher
            // bits.
            v = v << 8 | static_cast<std::uint8_t>(bytes[at + k]);
        }
        // A size that does not fit an int becomes 0, so it fails the later checks instead of
        // turning negative.
        return v > INT_MAX ? 0 : static_cast<int>(v);
    };
    return {big(16), big(20)};
}

// An Ogg Vorbis stream's rate and its samples per channel (the last page's
// granule position); rate 0 when it is none.
struct Tune {
    // A rate of 0 is what callers test for no tune; samples has no meaning then.
    int rate = 0;
    std::int64_t samples = 0;
};

Tune OggTune(std::string const& bytes)
{
    Tune tune;
    // Byte 1 and "vorbis" open the identification header. The rate lies 12 bytes after its start,
    // behind the 7 bytes of the mark, 4 of version and 1 of channel count, which is why 16 bytes
    // must be there.
    std::size_t const header = bytes.find("\x01vorbis", 0, 7);
    // The last page is found from the end of the file. Its granule position fills bytes 6 to 13 of
    // the page header, hence the test for 14 bytes.
    std::size_t const last = bytes.rfind("OggS");
    if (bytes.compare(0, 4, "OggS") != 0 || header == std::string::npos || header + 16 > bytes.size() ||
        last == std::string::npos || last + 14 > bytes.size()) {
        return tune;
    }
    // Ogg and Vorbis numbers have their lowest byte first, so the loop starts at the highest one:
    // 44 AC 00 00 gives 44100.
    auto little = [&](std::size_t at, int count) {
        std::uint64_t v = 0;
        for (int k = count - 1; k >= 0; --k) {
            v = v << 8 | static_cast<std::uint8_t>(bytes[at + k]);
        }
        return v;
    };
    tune.rate = static_cast<int>(little(header + 12, 4));
    tune.samples = static_cast<std::int64_t>(little(last + 6, 8));
    return tune;
}

using Rows = std::map<int, TableRow>;

// Holds the loaded tables and the faults for a single run. A check adds to faults and carries on,
// so one run shows as many problems as it can reach.
class Checker {
public:
    std::vector<Fault> faults;

    void run()
    {
        // Works on raw bytes and needs no loaded table. The checks after loadTables look ids up in
        // its maps, and against empty maps nearly every reference would be told as a fault.
        checkLines();
        loadTables();
        checkUnitsAndParties();
        checkQuestsAndFloors();
        checkEvents();
        checkClassesSkillsItems();
        checkProgress();
        checkImageTables();
        checkCharacters();
        checkFixedSheets();
        checkSounds();
    }

private:
    // Every table the build packs.
    static constexpr char const* TableNames[] = {
        "bgm.txt", "character.txt", "dungeon.txt", "event.txt", "font.txt", "history.txt", "historyParty.txt",
        "image.txt", "imageicon.txt", "imagemaptile.txt", "imagemaptipset.txt", "imagenumber.txt", "imageobject.txt",
        "party.txt", "quest.txt", "stage.txt", "stagedetail.txt", "stagemap.txt", "tips.txt", "unit_VUN.txt",
        "unit_VUN_enemyparty.txt", "unitseal.txt", "unitsetting.txt", "unitskill.txt", "unitskilleffect.txt",
        "unitskilltarget.txt", "unitsweets.txt", "unitweapon.txt", "unitweapon_kb.txt", "unitweapon_material.txt",
        "voicerandom.txt", "voicefooter.txt",
    };

    void fault(std::string where, int row, std::string what)
    {
        faults.push_back({std::move(where), row, std::move(what)});
    }

    // Table paths are written with backslashes and relative to the demo folder, so they resolve
    // only while that folder is the working directory.
    static std::string Path(char const* table) { return std::string("data\\event\\") + table; }

    // CR LF lines of at most 255 bytes: the reader cuts a longer one, and a
    // line end without its CR runs two lines together.
    void checkLines()
    {
        for (char const* table : TableNames) {
            // Opened once just to see whether the table is there, since ReadStream gives an empty
            // string for a missing table and an empty one alike.
            ovkit::STREAM_HANDLE const stream = ovkit::StreamOpen(Path(table).c_str(), 0, 1, 0);
            if (stream == 0) {
                fault(table, -1, "missing");
                continue;
            }
            ovkit::StreamClose(stream);
            std::string const bytes = ReadStream(Path(table));
            // For these faults the row is the line number in the file, counted from 1, not a row
            // id.
            int line = 1;
            for (std::size_t start = 0; start < bytes.size(); ++line) {
                std::size_t end = bytes.find('\n', start);
                if (end == std::string::npos) {
                    end = bytes.size();
                }
                std::size_t length = end - start;
                // A length of 0 must be tested before looking one byte back: on the first line
                // that byte would lie before the text, on a later one it is the previous line's
                // LF. A last line without any LF is accepted.
                if (end < bytes.size() && (length == 0 || bytes[end - 1] != '\r')) {
                    fault(table, line, "line ends without CR LF");
                } else if (end < bytes.size()) {
                    // The CR does not count towards the limit: 255 bytes with CR LF behind them
                    // measure 256 here and come down to 255, which passes.
                    --length;
                }
                if (length > 255) {
                    fault(table, line, "line of " + std::to_string(length) + " bytes, more than 255");
                }
                // After a last line without LF this lies one past the size, which ends the loop as
                // well.
                start = end + 1;
            }
        }
    }

    // Rows are keyed by id, so a later row replaces an earlier one of the same id. Tables whose
    // ids repeat by design must be read another way, as loadTables does for events and settings.
    static Rows Load(char const* table)
    {
        Rows rows;
        TableFile file(Path(table).c_str());
        for (TableRow row; file.next(&row);) {
            rows[row.id] = row;
        }
        return rows;
    }

    void loadTables()
    {
        characters_ = Load("character.txt");
        units_ = Load("unit_VUN.txt");
        enemyParties_ = Load("unit_VUN_enemyparty.txt");
        parties_ = Load("party.txt");
        quests_ = Load("quest.txt");
        dungeon_ = Load("dungeon.txt");
        materials_ = Load("unitweapon_material.txt");
        weapons_ = Load("unitweapon.txt");
        kinds_ = Load("unitweapon_kb.txt");
        skills_ = Load("unitskill.txt");
        targets_ = Load("unitskilltarget.txt");
        effects_ = Load("unitskilleffect.txt");
        icons_ = Load("imageicon.txt");
        bgm_ = Load("bgm.txt");
        stageDetails_ = Load("stagedetail.txt");
        // An event is a run of rows sharing one id, so they are gathered in a list in file order.
        // Load would keep only the last row of each event.
        TableFile events("data\\event\\event.txt");
        for (TableRow row; events.next(&row);) {
            events_[row.id].push_back(row);
        }
        TableFile settings("data\\event\\unitsetting.txt");
        for (TableRow row; settings.next(&row);) {
            // The same id in column 1 can occur under several kinds, so the key is the pair of
            // kind and id.
            settings_[{row.id, row.integer(1)}] = row;
        }
    }

    // A nonzero id in column of row names a row of target.
    void expect(char const* table, TableRow const& row, std::size_t column, Rows const& target, char const* what)
    {
        // An id of 0 means no reference and passes. A negative id counts as a reference and is
        // reported, so a column that uses values below 1 for empty places needs a test before the
        // call.
        int const id = row.integer(column);
        if (id != 0 && target.count(id) == 0) {
            // The inner parentheses make a std::string first; two plain character pointers could
            // not be added.
            fault(table, row.id, what + (" " + std::to_string(id)) + " (column " + std::to_string(column) + ") is missing");
        }
    }
    bool hasEvent(int id) const { return events_.count(id) == 1; }
    // Does for events what expect does for the other tables; events_ holds lists of rows and is
    // therefore no Rows to hand to expect.
    void expectEvent(char const* table, TableRow const& row, std::size_t column)
    {
        int const id = row.integer(column);
        if (id != 0 && !hasEvent(id)) {
            fault(table, row.id, "event " + std::to_string(id) + " (column " + std::to_string(column) + ") is missing");
        }
    }
    void expectExpression(char const* table, int row, int speaker, int expression)
    {
        if (expression < 1 || expression > 4) {
            fault(table, row, "speaker " + std::to_string(speaker) + " with expression " + std::to_string(expression) +
                                  ", no face (1-4)");
        }
    }
    void expectIcon(char const* table, TableRow const& row, std::size_t column)
    {
        // Unlike in expect, 0 is no empty mark here: it is an ordinary icon that must have a row.
        int const id = row.integer(column);
        if (id < 0 || id >= 450 || icons_.count(id) == 0) {
            fault(table, row.id, "icon " + std::to_string(id) + " (column " + std::to_string(column) + ") is no icon below 450");
        }
    }

    void checkUnitsAndParties()
    {
        for (auto const& [id, row] : units_) {
            expect("unit_VUN.txt", row, 1, characters_, "character");
            expect("unit_VUN.txt", row, 27, skills_, "skill");
        }
        for (auto const& [id, row] : parties_) {
            for (std::size_t c = 3; c <= 8; ++c) {
                expect("party.txt", row, c, units_, "unit");
            }
        }
        for (auto const& [id, row] : enemyParties_) {
            for (std::size_t c = 1; c <= 9; ++c) {
                expect("unit_VUN_enemyparty.txt", row, c, units_, "unit");
            }
            for (std::size_t c : {19, 20}) {
                // BGM columns go through namedBgm, which also lets 0 pass but limits the ids to
                // 1-99.
                namedBgm(row.integer(c), "unit_VUN_enemyparty.txt", id);
            }
            expectEvent("unit_VUN_enemyparty.txt", row, 21);
        }
        for (auto const& [id, row] : Load("historyParty.txt")) {
            for (std::size_t c = 1; c <= 12; ++c) {
                expect("historyParty.txt", row, c, units_, "unit");
            }
        }
        // Read row by row instead of through Load, so that rows sharing an id are each checked.
        TableFile voices("data\\event\\voicerandom.txt");
        for (TableRow row; voices.next(&row);) {
            // For ids 2 and 9 the key is looked up directly, so a 0 does not pass as an empty
            // reference the way it would in expect.
            if ((row.id == 2 || row.id == 9) && units_.count(row.integer(1)) == 0) {
                fault("voicerandom.txt", row.id, "member key " + std::to_string(row.integer(1)) + " is no unit");
            }
            // The line's value is its speaker's expression: outside 1-4 the
            // speaker shows no face, and the other side's face stands beside
            // its name.
            expectExpression("voicerandom.txt", row.id, row.integer(1), row.integer(3));
        }
    }

    void checkQuestsAndFloors()
    {
        for (auto const& [id, row] : quests_) {
            for (std::size_t c : {6, 7, 8}) {
                expectEvent("quest.txt", row, c);
            }
            // The departure tells which quest by its name: the event text has
            // no quest placeholder, so the name is written in.
            int const departure = row.integer(6);
            // hasEvent must come before at(), which throws for an unknown id. An event that is
            // missing has already been reported by expectEvent above.
            if (departure != 0 && hasEvent(departure) && !Says(events_.at(departure), row.text(1))) {
                fault("event.txt", departure, "does not name quest " + std::to_string(id) + " (quest column 6)");
            }
            expect("quest.txt", row, 11, parties_, "party");
            expect("quest.txt", row, 12, parties_, "party");
            expect("quest.txt", row, 13, quests_, "quest");
            expect("quest.txt", row, 14, quests_, "quest");
            expect("quest.txt", row, 16, materials_, "material");
            expect("quest.txt", row, 18, enemyParties_, "enemy party");
            // The start floor stands in columns 2 and 20 of a quest row; whoever changes one must
            // change the other.
            if (row.integer(20) != row.integer(2)) {
                fault("quest.txt", id, "column 20 differs from the start floor");
            }
        }
        for (auto const& [id, row] : dungeon_) {
            expectEvent("dungeon.txt", row, 2);
            for (std::size_t c = 3; c <= 16; ++c) {
                expect("dungeon.txt", row, c, enemyParties_, "enemy party");
            }
            expect("dungeon.txt", row, 17, quests_, "quest");
        }
        // Tables that a single check needs are loaded on the spot instead of being kept as
        // members.
        for (auto const& [id, row] : Load("tips.txt")) {
            expectEvent("tips.txt", row, 2);
        }
        for (auto const& [id, row] : stageDetails_) {
            namedBgm(row.integer(6), "stagedetail.txt", id);
        }
        for (auto const& [id, row] : Load("stagemap.txt")) {
            for (std::size_t c = 1; c <= 40; ++c) {
                expect("stagemap.txt", row, c, stageDetails_, "stage detail");
            }
        }
    }

    // Whether a message of the event holds the words.
    static bool Says(std::vector<TableRow> const& entries, std::string const& words)
    {
        // Looks at each message row alone, so words split over two rows are not found, and text of
        // other commands does not count.
        return std::any_of(entries.begin(), entries.end(), [&](TableRow const& row) {
            return row.text(2) == "MSG" && row.text(9).find(words) != std::string::npos;
        });
    }

    // Test scripts (9000 on) name a missing picture on purpose.
    static bool TestScript(int id) { return id >= 9000; }

    void checkEvents()
    {
        // Events the game plays at a fixed moment, and words that would tell
        // of another: 8540 plays when a development starts, long before the
        // item is made.
        struct Moment {
            int event;
            char const* words;
        };
        // A further fixed-moment event is added as another entry here. An event that the data does
        // not hold is skipped, not reported.
        for (Moment const m : {Moment{8540, "できあがりました"}}) {
            if (hasEvent(m.event) && Says(events_.at(m.event), m.words)) {
                fault("event.txt", m.event, "tells of another moment than the one it plays at");
            }
        }
        // A quest's number tells a player nothing; its name does.
        std::string const quest = "依頼";
        for (auto const& [id, entries] : events_) {
            for (TableRow const& row : entries) {
                std::string const& text = row.text(9);
                // Visits each place where the word occurs, as a later one may be the one with a
                // digit behind it. "依頼12" is a fault, "依頼 12" is not, and the size test covers a
                // word that ends the text.
                for (std::size_t at = text.find(quest); at != std::string::npos; at = text.find(quest, at + 1)) {
                    std::size_t const next = at + quest.size();
                    if (row.text(2) == "MSG" && next < text.size() && text[next] >= '0' && text[next] <= '9') {
                        fault("event.txt", id, "names a quest by its number");
                    }
                }
            }
        }
        for (auto const& [id, entries] : events_) {
            for (TableRow const& row : entries) {
                std::string const& command = row.text(2);
                std::string const& operand = row.text(3);
                int const speaker = row.integer(6);
                // Speaker 0 means nobody speaks. A negative speaker is reported here and then left
                // out of the expression check below, which asks for a speaker above 0.
                if (speaker != 0 && characters_.count(speaker) == 0) {
                    fault("event.txt", id, "speaker " + std::to_string(speaker) + " is no character");
                }
                if (command == "MSG" && speaker > 0 && !TestScript(id)) {
                    expectExpression("event.txt", id, speaker, row.integer(7));
                }
                // An operand of "-" names no tune, and is kept from being read as a number.
                if (command == "BGM" && operand != "-") {
                    namedBgm(readTableInteger(operand), "event.txt", id);
                } else if (command == "SE") {
                    // The range matches the files se01 to se60 that checkSounds asks for; both
                    // must change together.
                    int const n = readTableInteger(operand);
                    if (n < 1 || n > 60) {
                        fault("event.txt", id, "SE " + operand + " is outside 1-60");
                    }
                } else if ((command == "BG" || command == "TITLEQUICK") && operand != "-" && !TestScript(id)) {
                    // A width of 0 covers a picture that is not there and a file that is no PNG.
                    if (PngSize(ReadStream(operand)).w == 0) {
                        fault("event.txt", id, command + " picture " + operand + " is missing");
                    }
                } else if (command == "SETFLG" || command == "IFFLG") {
                    if (row.integer(4) < 0 || row.integer(4) >= 1000) {
                        fault("event.txt", id, "flag " + std::to_string(row.integer(4)) + " is outside 0-999");
                    }
                }
            }
        }
    }

    void checkClassesSkillsItems()
    {
        // The rows of kind 1 are copied out under their plain id, since expect takes a Rows and
        // settings_ is keyed by pairs.
        Rows classes;
        for (auto const& [key, row] : settings_) {
            if (key.first == 1) {
                classes[key.second] = row;
            }
        }
        for (auto const& [key, row] : settings_) {
            if (key.first < 1 || key.first > 5 || key.second < 0 || key.second > 98) {
                fault("unitsetting.txt", key.second, "kind " + std::to_string(key.first) + " id outside the table");
            }
            int const event = row.integer(13);
            if (event != 0 && !hasEvent(event)) {
                fault("unitsetting.txt", key.second, "class event " + std::to_string(event) + " is missing");
            }
        }
        // The skill list shows names only: two skills of one name read as one
        // skill listed twice.
        std::map<std::string, int> named;
        for (auto const& [id, row] : skills_) {
            // emplace leaves an existing entry alone, so the first skill of a name stays in the
            // map and each later one is reported against it.
            auto const [first, fresh] = named.emplace(row.text(2), id);
            if (!fresh) {
                fault("unitskill.txt", id, "name also names skill " + std::to_string(first->second));
            }
            expect("unitskill.txt", row, 14, targets_, "skill target");
            for (std::size_t c = 5; c <= 9; ++c) {
                expect("unitskill.txt", row, c, classes, "class");
            }
            expect("unitskill.txt", row, 22, effects_, "status");
            expectIcon("unitskill.txt", row, 23);
        }
        for (auto const& [id, row] : weapons_) {
            // Looked up directly because every weapon needs a kind: a kind of 0 passes only if the
            // kind table has a row 0.
            if (kinds_.count(row.integer(1)) == 0) {
                fault("unitweapon.txt", id, "weapon kind " + std::to_string(row.integer(1)) + " is missing");
            }
            expectIcon("unitweapon.txt", row, 8);
            expectIcon("unitweapon.txt", row, 9);
            // A place below 1 is a hole in the recipe.
            for (std::size_t c = 10; c <= 22; c += 2) {
                // The material ids stand in every second column from 10 to 22, seven places in
                // all. The test keeps negative holes from expect, which would report them as
                // missing.
                if (row.integer(c) > 0) {
                    expect("unitweapon.txt", row, c, materials_, "material");
                }
            }
            expect("unitweapon.txt", row, 24, quests_, "quest");
        }
        for (auto const& [id, row] : materials_) {
            expectIcon("unitweapon_material.txt", row, 5);
            expect("unitweapon_material.txt", row, 7, quests_, "quest");
        }
        for (auto const& [id, row] : Load("unitsweets.txt")) {
            expectIcon("unitsweets.txt", row, 1);
            expect("unitsweets.txt", row, 6, quests_, "quest");
        }
    }

    // Achievements: kind 3 names a historic party whose first unit stands
    // for it; kinds 4 and 5 count stages 1-5.
    void checkProgress()
    {
        Rows const historic = Load("historyParty.txt");
        for (auto const& [id, row] : Load("history.txt")) {
            int const kind = row.integer(5);
            int const threshold = row.integer(4);
            if (kind < 1 || kind > 5) {
                fault("history.txt", id, "kind " + std::to_string(kind) + " is outside 1-5");
            } else if (kind == 3) {
                // Column 3 names the party. Its first unit is looked up among the characters here,
                // while checkUnitsAndParties looks the same column up among the units, so a
                // leader's id has to exist in both tables.
                auto const party = historic.find(row.integer(3));
                if (party == historic.end()) {
                    fault("history.txt", id, "historic party " + std::to_string(row.integer(3)) + " is missing");
                } else if (characters_.count(party->second.integer(1)) == 0) {
                    fault("history.txt", id, "leader " + std::to_string(party->second.integer(1)) + " is no character");
                }
            } else if (kind >= 4 && (threshold < 1 || threshold > 5)) {
                fault("history.txt", id, "stage " + std::to_string(threshold) + " is outside 1-5");
            }
        }
    }

    // Reads each picture once and remembers its size. A failed read is remembered too, so many
    // rows on one missing sheet give a single fault.
    Size sheet(std::string const& path)
    {
        auto const known = sheets_.find(path);
        if (known != sheets_.end()) {
            return known->second;
        }
        Size const size = PngSize(ReadStream(path));
        if (size.w == 0) {
            fault(path, -1, "missing or no PNG");
        }
        return sheets_[path] = size;
    }

    // The rectangle lies inside the sheet (a missing sheet is told once).
    void expectInside(char const* table, int id, std::string const& path, std::int64_t x, std::int64_t y, std::int64_t w,
                      std::int64_t h)
    {
        // Sums are taken in 64 bits, so large table values cannot overflow. At x 760 a width of 48
        // reaches 808 and is a fault on a sheet 800 wide, while a width of 40 ends exactly at the
        // edge and passes.
        Size const s = sheet(path);
        if (s.w != 0 && (x < 0 || y < 0 || w <= 0 || h <= 0 || x + w > s.w || y + h > s.h)) {
            char text[200];
            std::snprintf(text, sizeof text, "%lld x %lld at (%lld, %lld) is cut past the %d x %d sheet ",
                          static_cast<long long>(w), static_cast<long long>(h), static_cast<long long>(x),
                          static_cast<long long>(y), s.w, s.h);
            // The path is added outside the fixed buffer, so its length cannot cut the message.
            fault(table, id, text + path);
        }
    }

    void checkImageTables()
    {
        struct Table {
            char const* file;
            char const* sheet;
            int sheets;
        };
        // The last number is how many sheets there are, counted from 00: 10 allows 00 to 09, and
        // 11 for the icons allows 00 to 10.
        for (Table const& t : {Table{"image.txt", "resource\\cg\\imagearchive_%02d.png", 10},
                               Table{"imageobject.txt", "resource\\cg\\imageobject_%02d.png", 10},
                               Table{"imageicon.txt", "resource\\icon\\iconlist_%02d.png", 11}}) {
            for (auto const& [id, row] : Load(t.file)) {
                if (row.integer(5) < 0 || row.integer(5) >= t.sheets) {
                    fault(t.file, id, "sheet " + std::to_string(row.integer(5)) + " is outside the sheets");
                    // A sheet number out of range is told once as such; going on would also report
                    // the file it would lead to as missing.
                    continue;
                }
                expectInside(t.file, id, Format(t.sheet, row.integer(5)), row.integer(1), row.integer(2), row.integer(3),
                             row.integer(4));
            }
        }
        // This loop and the next hold the icon table to exactly the ids 0-449: one finds gaps, the
        // other rows beyond the end.
        for (int id = 0; id < 450; ++id) {
            if (icons_.count(id) == 0) {
                fault("imageicon.txt", id, "icon missing");
            }
        }
        for (auto const& [id, row] : icons_) {
            if (id >= 450) {
                fault("imageicon.txt", id, "icon id of 450 or more");
            }
        }
        struct Tiles {
            char const* file;
            char const* sheet;
            int height;
        };
        for (Tiles const& t : {Tiles{"imagemaptipset.txt", "resource\\cg\\imagemaptipset_%02d.png", 128},
                               Tiles{"imagemaptile.txt", "resource\\cg\\imagemaptile_%02d.png", 64}}) {
            for (auto const& [id, row] : Load(t.file)) {
                // Columns and rows of tiles count from 1. Column 3, row 2 of a tile set 128 high
                // starts at (96, 128). Widening to 64 bits before the subtraction keeps extreme
                // values from overflowing.
                expectInside(t.file, id, Format(t.sheet, row.integer(3)), (std::int64_t{row.integer(1)} - 1) * 48,
                             (std::int64_t{row.integer(2)} - 1) * t.height, 48, t.height);
            }
        }
        for (auto const& [id, row] : Load("imagenumber.txt")) {
            // The row's own id picks the sheet, and the whole area of cells is checked from the
            // corner: column 2 wide, and column 1 times column 3 high.
            expectInside("imagenumber.txt", id, Format("resource\\cg\\imagenumber_%02d.png", id), 0, 0, row.integer(2),
                         std::int64_t{row.integer(1)} * row.integer(3));
        }
    }

    // The walking figure, the portrait with its 3 x 5 parts and the four small pictures.
    void checkCharacters()
    {
        for (auto const& [id, row] : characters_) {
            // The sheet must hold 3 by 4 figures of the size in columns 7 and 8.
            expectInside("character.txt", id, Format("resource\\charadot\\dot%03d.png", id), 0, 0, 3 * std::int64_t{row.integer(7)},
                         4 * std::int64_t{row.integer(8)});
            // The parts stand to the right of a 700 x 700 portrait. Parts of 100 x 120 need 1000 x
            // 700, because five rows make only 600; at a height of 150 the five rows need 750.
            expectInside("character.txt", id, Format("resource\\chara_t\\t%03d.png", id), 0, 0,
                         700 + 3 * std::int64_t{row.integer(17)},
                         std::max<std::int64_t>(700, 5 * std::int64_t{row.integer(18)}));
            for (int k = 1; k <= 4; ++k) {
                // Format fills in one number only, so the picture's number is appended by hand, as
                // in s001_2.png. The call is made for the fault it records; the size is not used.
                sheet(Format("resource\\chara_s\\s%03d", id) + "_" + std::to_string(k) + ".png");
            }
        }
    }

    void checkFixedSheets()
    {
        // The least size a sheet must have, measured from its top left corner. A larger sheet
        // passes.
        struct Division {
            std::string path;
            int w, h;
        };
        // Products give cells times cell size, so 89 * 25 asks for 89 rows of 25 pixels. A size of
        // 1 x 1 asks only that the file is there and is a PNG.
        std::vector<Division> divisions = {
            {"resource\\cg\\sysmsglist_01.png", 400, 89 * 25}, {"resource\\cg\\sysmsglist_04.png", 600, 8 * 300},
            {"resource\\cg\\explode_01.png", 25 * 64, 64},     {"resource\\cg\\alphabet_01.png", 26, 26 * 25},
            {"resource\\cg\\radar1.png", 8 * 8, 8},            {"resource\\cg\\radar2.png", 8 * 6, 6},
            {"resource\\cg\\damage_type.png", 80, 2 * 32},     {"resource\\cg\\rp.png", 11 * 13, 36},
            {"resource\\bg\\loading.png", 800, 600},           {"resource\\bg\\nowloading.png", 800, 600},
            {"resource\\map\\map_01.png", 640, 1280},          {"resource\\cg\\shadow.png", 1, 1},
        };
        for (int n = 1; n <= 11; ++n) {
            divisions.push_back({Format("resource\\cg\\maptile%d.png", n), 48, 14 * 16});
        }
        for (int n = 1; n <= 4; ++n) {
            divisions.push_back({Format("resource\\cg\\maptiletipss%d.png", n), 48, 16});
        }
        // Each pair is a name pattern and the last number of its series, which starts at 1 without
        // gaps.
        for (auto [format, last] : {std::pair{"resource\\cg\\effect\\effect%02d.png", 19},
                                    std::pair{"resource\\cg\\menu\\menu%d.png", 37},
                                    std::pair{"resource\\cg\\light%d.png", 5},
                                    std::pair{"resource\\cg\\object\\object%d.png", 29}}) {
            for (int n = 1; n <= last; ++n) {
                divisions.push_back({Format(format, n), 1, 1});
            }
        }
        for (Division const& d : divisions) {
            expectInside(d.path.c_str(), -1, d.path, 0, 0, d.w, d.h);
        }
        std::string const opening = ReadStream("resource\\bg\\op.jpg");
        // A JPEG starts with FF D8. The casts are needed because a plain char may be signed, and
        // 0xFF would then compare as -1.
        if (opening.size() < 4 || static_cast<unsigned char>(opening[0]) != 0xFF ||
            static_cast<unsigned char>(opening[1]) != 0xD8) {
            fault("resource\\bg\\op.jpg", -1, "missing or no JPEG");
        }
    }

    // A BGM id some row or the code names: a row of bgm.txt and its file.
    void namedBgm(int id, char const* table, int row)
    {
        // 0 stands for no tune and passes without a fault.
        if (id == 0) {
            return;
        }
        if (id < 1 || id > 99 || bgm_.count(id) == 0) {
            fault(table, row, "BGM " + std::to_string(id) + " is no row of bgm.txt");
        } else {
            namedBgm_.insert(id);
        }
    }

    void checkSounds()
    {
        for (int n = 1; n <= 60; ++n) {
            std::string const path = Format("resource\\se\\se%02d.ogg", n);
            if (OggTune(ReadStream(path)).rate == 0) {
                fault(path, -1, "missing or no Ogg Vorbis");
            }
        }
        // The title, battles, results, the roll, the base view's pair and the dungeon's bands.
        for (int id : {4, 8, 9, 10, 14, 21, 22, 23, 24, 31, 32, 33, 34, 35, 36}) {
            // Row -1 keeps a row number out of the message, as these ids come from a list and not
            // from a table.
            namedBgm(id, "the game's code", -1);
        }
        std::map<int, std::int64_t> lengths;
        for (auto const& [id, row] : bgm_) {
            std::string const path = Format("bgm\\bgm%03d.ogg", id);
            Tune const tune = OggTune(ReadStream(path));
            if (tune.rate == 0) {
                fault(path, -1, "missing or no Ogg Vorbis (bgm.txt row " + std::to_string(id) + ")");
                continue;
            }
            // Column 2 tells the unit of column 1: 0 means samples, anything else milliseconds.
            // 1500 ms at 44100 Hz gives 66150 samples. The product is taken in 64 bits because a
            // minute, 60000 * 44100, is already more than an int holds.
            std::int64_t const loop =
                row.integer(2) == 0 ? row.integer(1) : static_cast<std::int64_t>(row.integer(1)) * tune.rate / 1000;
            // A loop point equal to the sample count is a fault too, since nothing would be left
            // to play after it.
            if (loop < 0 || loop >= tune.samples) {
                fault("bgm.txt", id, "loop point " + std::to_string(loop) + " is past the " +
                                         std::to_string(tune.samples) + " samples of " + path);
            }
            // Only tunes that could be read get here, so a length is present just for those.
            lengths[id] = tune.samples;
        }
        // The counts are tested first, so a tune already reported as missing brings no second
        // fault and the lookups below add no empty entries. Lengths are compared in samples, not
        // in seconds.
        if (lengths.count(22) == 1 && lengths.count(23) == 1 && lengths[22] != lengths[23]) {
            fault("bgm.txt", 23, "BGM 22 and 23 differ in length");
        }
    }

    // Filled once by loadTables and only read by the checks after it.
    Rows characters_, units_, enemyParties_, parties_, quests_, dungeon_, materials_, weapons_, kinds_, skills_,
        targets_, effects_, icons_, bgm_, stageDetails_;
    std::map<int, std::vector<TableRow>> events_;
    std::map<std::pair<int, int>, TableRow> settings_;
    // Sizes by path, kept by sheet(); an entry of width 0 marks a picture whose fault has been
    // recorded.
    std::map<std::string, Size> sheets_;
    std::set<int> namedBgm_;
};

}  // namespace

// The working directory belongs to the whole process, so nothing else that uses relative paths may
// run during the call. The directory is put back at the end, while the archive extension and key
// stay as set here.
std::vector<Fault> CheckDemoFolder(std::string const& folder, char const* archiveKey)
{
    char cwd[4096];
    // The present directory is fetched first, and if that fails the folder is not entered, as
    // there would be no way back.
    if (::getcwd(cwd, sizeof cwd) == nullptr || ::chdir(folder.c_str()) != 0) {
        return {{folder, -1, "cannot be entered"}};
    }
    // The extension and the key have to be in place before the Checker opens its first stream,
    // because streams look in the archive before the folder.
    ovkit::StoreArchiveExtension("dat");
    ovkit::StoreArchiveKey(archiveKey);
    ovkit::SetStreamFunctions(nullptr);
    Checker checker;
    checker.run();
    if (::chdir(cwd) != 0) {
        // Failing to return is added to the list, so the faults found so far still reach the
        // caller.
        checker.faults.push_back({cwd, -1, "cannot be entered again"});
    }
    return checker.faults;
}

}  // namespace demodata
