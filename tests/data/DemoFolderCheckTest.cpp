// The whole check of a built demo folder: the folder the build makes has no
// fault, and a copy broken in one place (a dangling id, a picture cut past its
// sheet, a missing file, a long line) fails with a fault naming that place.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "DemoFolderCheck.h"
#include "FilesSupport.h"
#include "PictureWriters.h"

namespace {

using demodata::Fault;

// Each fault starts with a newline and an indent, so the result can be streamed straight after an
// assertion's message. An empty list gives an empty string.
std::string Listed(std::vector<Fault> const& faults)
{
    std::string text;
    for (Fault const& f : faults) {
        text += "\n  " + f.text();
    }
    return text;
}

// The fixture for all the tests here. Root() is the scratch folder that stands for the demo folder
// under check.
class DemoFolderCheck : public filestest::ScratchFolder {
protected:
    // Must return void, since ASSERT_EQ leaves a failing function with a bare return. That return
    // ends only this helper, not the test that called it.
    void Link(char const* archive)
    {
        // The link's target has to be an absolute path, because a relative one would be resolved
        // from the scratch folder that holds the link.
        ASSERT_EQ(::symlink((std::string(VUN2_DEMO_DIR) + "/" + archive).c_str(), (Root() + "/" + archive).c_str()), 0);
    }
};

TEST_F(DemoFolderCheck, TheBuiltFolderHasNoFault)
{
    for (char const* archive : {"data.dat", "resource.dat", "bgm.dat"}) {
        Link(archive);
    }
    std::vector<Fault> const faults = demodata::CheckDemoFolder(Root(), VUN2_ARCHIVE_KEY);
    EXPECT_TRUE(faults.empty()) << Listed(faults);
}

// The entry at a path of names in the tree, or nullptr.
ova::Entry* Find(ova::Entry& root, std::vector<std::string> const& path)
{
    // An empty path returns the root itself, which is how a file at the top of an archive, such as
    // bgm012.ogg, is reached through Remove.
    ova::Entry* at = &root;
    for (std::string const& name : path) {
        auto const child = std::find_if(at->children.begin(), at->children.end(),
                                        [&](ova::Entry const& e) { return e.name == name; });
        if (child == at->children.end()) {
            return nullptr;
        }
        // The pointer leads into the caller's tree, so edits through it change that tree. It holds
        // only as long as the children list it points into is not altered.
        at = &*child;
    }
    return at;
}

// Replaces the first occurrence of from in the file's bytes.
bool Replace(ova::Entry& root, std::vector<std::string> const& path, std::string const& from, std::string const& to)
{
    ova::Entry* file = Find(root, path);
    if (file == nullptr) {
        return false;
    }
    // The search runs on raw bytes, so a text is found only where the file holds it in the same
    // encoding as the literal here.
    std::string bytes(file->data.begin(), file->data.end());
    std::size_t const at = bytes.find(from);
    if (at == std::string::npos) {
        return false;
    }
    // The new text may differ in length from the old, since the whole content is assigned back
    // afterwards.
    bytes.replace(at, from.size(), to);
    file->data.assign(bytes.begin(), bytes.end());
    return true;
}

// True only when exactly one child went: 5 children before and 4 after give 4 + 1 == 5. A name not
// found, or found twice, returns false.
bool Remove(ova::Entry& root, std::vector<std::string> const& folder, std::string const& name)
{
    ova::Entry* parent = Find(root, folder);
    if (parent == nullptr) {
        return false;
    }
    auto const before = parent->children.size();
    std::erase_if(parent->children, [&](ova::Entry const& e) { return e.name == name; });
    return parent->children.size() + 1 == before;
}

struct Broken {
    char const* what;
    char const* archive;  // "data", "resource" or "bgm": the one rebuilt broken
    // Edits the archive's tree in memory and returns false when there was nothing to break, so a
    // case that no longer matches the data fails instead of passing unbroken.
    std::function<bool(ova::Entry&)> breakIt;
    std::string where;  // the fault's file or table
    // -1 asks for a fault that carries no row, and -2 accepts a fault at any row.
    int row;
    std::string names;  // a word of the fault's text
};

TEST_F(DemoFolderCheck, ABrokenCopyFailsNamingWhatBroke)
{
    // The matched text is 10 bytes, so with the pad it makes 250; the rest of the row has to bring
    // at least 6 more to pass 255.
    std::string const pad(240, 'x');
    // The tabs in the searched texts pin whole columns: "\t16\t" can't match inside 116. A leading
    // "\r\n" pins the row's id, so "\r\n9\t" can't match row 19.
    std::vector<Broken> const cases = {
        {"a party names a missing unit", "data",
         [](ova::Entry& r) { return Replace(r, {"event", "party.txt"}, "\t16\t19\t22\t", "\t16\t499\t22\t"); },
         "party.txt", 3, "unit 499"},
        {"an event names a missing BGM", "data",
         [](ova::Entry& r) { return Replace(r, {"event", "event.txt"}, "5560\t0\tBGM\t4\t", "5560\t0\tBGM\t77\t"); },
         "event.txt", 5560, "BGM 77"},
        {"a quest names a missing event", "data",
         [](ova::Entry& r) { return Replace(r, {"event", "quest.txt"}, "\t1001\t2001\t", "\t1001\t2991\t"); },
         "quest.txt", 1, "event 2991"},
        {"a line longer than the reader reads", "data",
         [&](ova::Entry& r) { return Replace(r, {"event", "party.txt"}, "\t16\t19\t22\t", "\t16\t19\t22\t" + pad); },
         "party.txt", -2, "more than 255"},
        {"a figure sheet too short for its frames", "resource",
         [](ova::Entry& r) {
             ova::Entry* dots = Find(r, {"charadot", "dot005.png"});
             if (dots == nullptr) {
                 return false;
             }
             // The sheet stays a well-formed picture of 72 x 64 with three samples a pixel, 13824
             // in all. Only its size is at fault, and the fault is expected at the table row that
             // cuts it, not at the file.
             vun2test::PngSpec spec;
             spec.width = 72;
             spec.height = 64;
             spec.samples.assign(72 * 64 * 3, 200);
             dots->data = vun2test::MakePng(spec);
             return true;
         },
         "character.txt", 5, "cut past"},
        {"a missing figure sheet", "resource", [](ova::Entry& r) { return Remove(r, {"charadot"}, "dot007.png"); },
         "resource\\charadot\\dot007.png", -1, "missing"},
        {"a missing effect", "resource", [](ova::Entry& r) { return Remove(r, {"se"}, "se07.ogg"); },
         "resource\\se\\se07.ogg", -1, "missing"},
        {"a missing tune", "bgm", [](ova::Entry& r) { return Remove(r, {}, "bgm012.ogg"); }, "bgm\\bgm012.ogg", -1,
         "missing"},
        {"a voice line with no face", "data",
         [](ova::Entry& r) { return Replace(r, {"event", "voicerandom.txt"}, "\r\n9\t19\t1\t4\t", "\r\n9\t19\t1\t0\t"); },
         "voicerandom.txt", 9, "expression 0"},
        {"a speaker's line with no face", "data",
         [](ova::Entry& r) { return Replace(r, {"event", "event.txt"}, "\t94\t1\t0\t", "\t94\t5\t0\t"); },
         "event.txt", -2, "expression 5"},
        {"a departure naming the quest by its id", "data",
         [](ova::Entry& r) { return Replace(r, {"event", "event.txt"}, "『はじまりの森の地図作り』に出発", "依頼1に出発"); },
         "event.txt", 1001, "quest 1"},
        {"a clearing naming the quest by its number", "data",
         [](ova::Entry& r) { return Replace(r, {"event", "event.txt"}, "『霧の洞窟の護衛』を果たした", "依頼6を果たした"); },
         "event.txt", 2006, "number"},
        {"a development told as finished when it starts", "data",
         [](ova::Entry& r) { return Replace(r, {"event", "event.txt"}, "新しい装備の開発ですね。", "新しい装備ができあがりました！"); },
         "event.txt", 8540, "another moment"},
        {"two skills of one name", "data",
         [](ova::Entry& r) { return Replace(r, {"event", "unitskill.txt"}, "\r\n16\t6\t貫きの心得\t", "\r\n16\t6\t突き\t"); },
         "unitskill.txt", 16, "skill 1"},
        {"a loop point past its tune", "data",
         [](ova::Entry& r) { return Replace(r, {"event", "bgm.txt"}, "12\t176400\t", "12\t99999999\t"); }, "bgm.txt", 12,
         "loop point"},
    };
    // The order must match the names chosen from k below: data, resource, bgm.
    std::string const sources[] = {std::string(VUN2_DEMO_DIR) + "/data", std::string(VUN2_DEMO_STAGE) + "/resource",
                                   std::string(VUN2_DEMO_STAGE) + "/bgm"};
    for (Broken const& c : cases) {
        SCOPED_TRACE(c.what);
        // The case's index names its folder. The subtraction works only because c is a reference
        // into the vector, not a copy.
        std::string const folder = Root() + "/" + std::to_string(&c - cases.data());
        ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
        for (int k = 0; k < 3; ++k) {
            std::string const name = std::string(k == 0 ? "data" : k == 1 ? "resource" : "bgm");
            std::string const archive = folder + "/" + name + ".dat";
            if (name != c.archive) {
                ASSERT_EQ(::symlink((std::string(VUN2_DEMO_DIR) + "/" + name + ".dat").c_str(), archive.c_str()), 0);
                continue;
            }
            ova::Entry root;
            ASSERT_TRUE(ova::ReadFolder(sources[k], &root)) << sources[k];
            // Stops the whole test, later cases included, before an unbroken archive could be
            // written and checked.
            ASSERT_TRUE(c.breakIt(root));
            ova::Options options;
            // The same key goes to CheckDemoFolder, which has to open this archive as it opens the
            // linked ones.
            options.keyString = VUN2_ARCHIVE_KEY;
            ASSERT_TRUE(ova::WriteFile(archive, ova::Build(root, options)));
        }
        // The archive system keeps what it opened: a fresh one reads the copy.
        ovkit::EndArchiveSystem();
        // CheckDemoFolder needs a started system, so the restart has to come after the archive is
        // written and before the check.
        ovkit::StartArchiveSystem();
        std::vector<Fault> const faults = demodata::CheckDemoFolder(folder, VUN2_ARCHIVE_KEY);
        // One single fault has to match file, row and text together; matches spread over several
        // faults don't count.
        bool const named = std::any_of(faults.begin(), faults.end(), [&](Fault const& f) {
            return f.where == c.where && (c.row == -2 || f.row == c.row) && f.what.find(c.names) != std::string::npos;
        });
        EXPECT_TRUE(named) << Listed(faults);
        // Besides the named fault, one more is tolerated, so a single break may not set off a
        // cascade.
        EXPECT_LE(faults.size(), 2u) << Listed(faults);
    }
}

}  // namespace

namespace {

// A folder without the archives, or none at all, is a list of faults, never a crash.
TEST_F(DemoFolderCheck, AnEmptyOrMissingFolderIsAListOfFaults)
{
    // Nothing is linked into the folder here. The names below span tables, a sound and a picture,
    // so the check has to go on past the first thing it can't find.
    std::vector<Fault> const empty = demodata::CheckDemoFolder(Root(), VUN2_ARCHIVE_KEY);
    for (char const* where : {"party.txt", "event.txt", "resource\\se\\se01.ogg", "resource\\map\\map_01.png"}) {
        EXPECT_TRUE(std::any_of(empty.begin(), empty.end(), [&](Fault const& f) { return f.where == where; }))
            << where << Listed(empty);
    }
    std::vector<Fault> const none = demodata::CheckDemoFolder(Root() + "/none", VUN2_ARCHIVE_KEY);
    // Fatal, because the next line indexes the first fault. A folder that can't be entered gives
    // that one fault alone, not a list of missing files.
    ASSERT_EQ(none.size(), 1u);
    EXPECT_EQ(none[0].what, "cannot be entered");
}

}  // namespace
