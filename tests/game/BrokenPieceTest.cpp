// One bad piece inside otherwise good archives: the game goes on without it
// and the log names it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "GameBench.h"
#include "OvaWriter.h"
#include "TitleMenu.h"

using namespace vun2test;

namespace {

// The file at a path of names below the root, or nullptr.
ova::Entry* Find(ova::Entry& root, std::vector<std::string> const& path)
{
    ova::Entry* at = &root;
    for (std::string const& name : path) {
        auto next = std::find_if(at->children.begin(), at->children.end(),
                                 [&](ova::Entry const& e) { return e.name == name; });
        if (next == at->children.end()) {
            return nullptr;
        }
        at = &*next;
    }
    return at;
}

TEST(BrokenPiece, ABadPictureOrSoundIsLeftOutAndTheLogNamesIt)
{
    ova::Entry resource;
    ASSERT_TRUE(ova::ReadFolder(VUN2_DEMO_STAGE "/resource", &resource));
    // The loading picture and a sheet with their data scrambled past the
    // header; the menu's opening sound cut to its first bytes.
    for (std::vector<std::string> const& path :
         {std::vector<std::string>{"bg", "loading.png"}, std::vector<std::string>{"cg", "explode_01.png"}}) {
        ova::Entry* picture = Find(resource, path);
        ASSERT_NE(picture, nullptr) << path.back();
        ASSERT_GT(picture->data.size(), 400u);
        for (std::size_t i = 100; i < 400; ++i) {
            picture->data[i] ^= 0x5A;
        }
    }
    ova::Entry* sound = Find(resource, {"se", "se48.ogg"});
    ASSERT_NE(sound, nullptr);
    sound->data.resize(20);
    ova::Options options;
    options.keyString = VUN2_ARCHIVE_KEY;

    GameBench bench({.log = true});
    ASSERT_TRUE(ova::WriteFile(bench.File("resource.dat"), ova::Build(resource, options)));
    EXPECT_EQ(ovkit::CheckArchiveFile("../no-such-folder/resource.dat"), 1);
    int const menuOpen = StartAndOpenMenu(bench);
    ASSERT_GT(menuOpen, 0) << "the title's menu did not open";
    EXPECT_EQ(ovkit::CheckArchiveFile("resource.dat"), 0) << "the archive itself is sound";
    EXPECT_EQ(bench.Run(60), 60);
    std::string const log = ReadWholeFile(bench.File("Log.txt"));
    for (char const* piece : {"resource\\bg\\loading.png", "resource\\cg\\explode_01.png", "resource\\se\\se48.ogg"}) {
        EXPECT_NE(log.find(piece), std::string::npos) << piece;
    }
}

}  // namespace
