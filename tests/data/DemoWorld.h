// A fixture holding the world's tables as the game reads them from the demo
// data set's data.dat.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>
#include <string>

#include "FilesSupport.h"
#include "WorldTables.h"

// A scratch folder whose data.dat is the demo data set's, opened as the game
// opens its archives.
class DemoArchive : public filestest::ScratchFolder {
protected:
    void SetUp() override
    {
        ScratchFolder::SetUp();
        ASSERT_EQ(::symlink((std::string(VUN2_DEMO_DIR) + "/data.dat").c_str(), (Root() + "/data.dat").c_str()), 0);
        ovkit::StoreArchiveExtension("dat");
        ovkit::StoreArchiveKey(VUN2_ARCHIVE_KEY);
        ovkit::SetStreamFunctions(nullptr);
    }
};

class DemoWorld : public DemoArchive {
protected:
    void SetUp() override
    {
        DemoArchive::SetUp();
        ASSERT_GT(w_->load(), 0);
    }

    std::unique_ptr<WorldTables> w_ = std::make_unique<WorldTables>();
};
