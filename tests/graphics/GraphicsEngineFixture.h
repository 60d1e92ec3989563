// The engine started in an 800 x 600 window on a Direct3D profile of the test's
// choice, and a small shader-pack state made in the test: minimal model-2.0 byte
// code under the fixed-shader and filter-shader names, in archives of the
// engine's format.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <cstdint>
#include <string>
#include <vector>

#include "Direct3D9/Direct3D9.h"
#include "Direct3D9/Direct3D9TestHooks.h"
#include "DrawSupport.h"
#include "GraphScene.h"
#include "HeadlessGraphics.h"
#include "Modules/ModulesTestHooks.h"
#include "OvASyncLoad.h"
#include "OvGraphicsDevice.h"
#include "OvGraphicsShaderPack.h"
#include "OvGraphicsState.h"
#include "OvMemory.h"
#include "OvSystem.h"
#include "OvaWriter.h"
#include "ScratchDirectory.h"
#include "WaitUntil.h"
#include "WholeFile.h"
#include "Window/WindowTestHooks.h"
#include "WindowedEngine.h"

namespace vun2test {

// The smallest byte code the device takes: a version token and the end token.
inline std::vector<platform::DWORD> MinimalShader(bool vertex)
{
    return {vertex ? platform::D3DVS_VERSION(2, 0) : platform::D3DPS_VERSION(2, 0), platform::D3DSIO_END};
}

inline std::vector<std::uint8_t> ShaderBytes(bool vertex)
{
    std::vector<platform::DWORD> const code = MinimalShader(vertex);
    auto const* bytes = reinterpret_cast<std::uint8_t const*>(code.data());
    return {bytes, bytes + code.size() * sizeof(platform::DWORD)};
}

// Shader packs as the program's would expand them, with every fixed-shader
// name the engine asks for, the two model-shader entries and filter shaders.
class TestShaderPacks {
public:
    void Install(std::vector<std::string> const& filterNames = {})
    {
        ova::Entry fixed;
        char untextured[] = "ps_nonetex_type0_ach0.pso";
        for (int type = 0; type < 7; ++type) {
            untextured[15] = static_cast<char>('0' + type);
            fixed.children.push_back({untextured, false, ShaderBytes(false)});
        }
        fixed.children.push_back({"ps_mask_blend.pso", false, ShaderBytes(false)});
        ova::Entry filters;
        for (auto const& name : filterNames) {
            filters.children.push_back({name, false, ShaderBytes(false)});
        }
        ova::Options options;
        options.useKey = false;
        fixedImage_ = ova::Build(fixed, options);
        filterImage_ = ova::Build(filters, options);
        vertexCode_ = MinimalShader(true);
        pixelCode_ = MinimalShader(false);
        vertexTable_.assign(ovkit::MODEL_VERTEX_SHADER_COUNT, ovkit::SHADER_CODE{nullptr, 0});
        pixelTable_.assign(ovkit::MODEL_PIXEL_SHADER_COUNT, ovkit::SHADER_CODE{nullptr, 0});
        vertexTable_[ovkit::MODEL_VERTEX_SHADER_ENTRY] = {vertexCode_.data(), 8};
        pixelTable_[ovkit::MODEL_PIXEL_SHADER_ENTRY] = {pixelCode_.data(), 8};

        ovkit::ShaderPacks = ovkit::SHADER_PACK_STATE{};
        ovkit::OpenArchiveFromMemory(&ovkit::ShaderPacks.fixedShaderArchive, fixedImage_.data(), fixedImage_.size(),
                                     nullptr);
        ovkit::OpenArchiveFromMemory(&ovkit::ShaderPacks.filterShaderArchive, filterImage_.data(),
                                     filterImage_.size(), nullptr);
        ovkit::ShaderPacks.modelVertexCode = vertexTable_.data();
        ovkit::ShaderPacks.modelPixelCode = pixelTable_.data();
        ovkit::ShaderPacks.expanded = 1;
        installed_ = true;
    }

    void Remove()
    {
        if (installed_) {
            ovkit::CloseArchive(&ovkit::ShaderPacks.fixedShaderArchive);
            ovkit::CloseArchive(&ovkit::ShaderPacks.filterShaderArchive);
            ovkit::ShaderPacks = ovkit::SHADER_PACK_STATE{};
            installed_ = false;
        }
    }

    ~TestShaderPacks() { Remove(); }

    // Whether the engine's fixed-shader lookup reads the archive (the pack
    // reader comes in its own change; until then every name is absent).
    static bool LookupReadsArchive()
    {
        std::size_t size = 0;
        return ovkit::FindFixedShaderCode("ps_mask_blend.pso", &size) != nullptr;
    }

private:
    bool installed_ = false;
    std::vector<std::uint8_t> fixedImage_;
    std::vector<std::uint8_t> filterImage_;
    std::vector<platform::DWORD> vertexCode_;
    std::vector<platform::DWORD> pixelCode_;
    std::vector<ovkit::SHADER_CODE> vertexTable_;
    std::vector<ovkit::SHADER_CODE> pixelTable_;
};

class GraphicsEngine : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::TestResetWindows();
        platform::TestResetDirect3D9();
        platform::TestResetModules();
        PrepareWindowedEngine("設定試験");
        ovkit::SetHardwareRenderingFlag(1);
        ovkit::SetDisableDesktopComposition(1);
        ovkit::SetPresentVBlankWait(0);
        ovkit::D3D9.extendedUnusable = 0;
        ovkit::StateCache = ovkit::DEVICE_STATE_CACHE{};
    }

    // The test's packs go before the engine ends: shut-down frees the packs it expanded itself.
    void TearDown() override
    {
        packs_.Remove();
        ovkit::TerminateEngine();
        EXPECT_EQ(platform::TestLiveDirect3DObjects(), 0);
        EXPECT_EQ(ovkit::GetTrackedBlockCount(), 0);
        platform::TestResetDirect3D9();
        platform::TestResetModules();
        platform::TestResetWindows();
    }

    // Starts the engine on the profile; recording devices log their calls.
    void Start(platform::Direct3D9TestProfile const& profile)
    {
        platform::TestSetDirect3D9Profile(profile);
        ASSERT_EQ(ovkit::InitializeEngine(), 0);
    }

    // A device that only keeps textures, with a small maximum texture size so
    // that pictures are cut into several textures.
    static platform::Direct3D9TestProfile Small(int maxTexture = 256)
    {
        platform::Direct3D9TestProfile profile;
        profile.rasterise = false;
        profile.maxTextureWidth = static_cast<platform::DWORD>(maxTexture);
        profile.maxTextureHeight = static_cast<platform::DWORD>(maxTexture);
        return profile;
    }

    // Frames go to the build's output folder; returns where they went.
    static std::string WriteFrames(std::string const& what, d3dtest::Frame const& got, d3dtest::Frame const& wanted)
    {
        return vun2test::WriteFrames(what, got, wanted);
    }

    static platform::Direct3D9TestProfile Recording()
    {
        platform::Direct3D9TestProfile profile;
        profile.rasterise = false;
        profile.recordCalls = true;
        return profile;
    }

    // Runs work as an asynchronous-load job and waits, serving the main
    // thread's requests, until it has finished.
    template <typename WORK>
    static void RunAsJob(WORK work)
    {
        static WORK* pending = nullptr;
        static std::atomic<int> done{0};
        pending = &work;
        done = 0;
        ovkit::ASYNC_LOAD_JOB* job = ovkit::NewAsyncJob(0);
        ASSERT_NE(job, nullptr);
        job->callback = [](ovkit::ASYNC_LOAD_JOB*) {
            (*pending)();
            done = 1;
        };
        ASSERT_EQ(ovkit::QueueAsyncJob(job), 0);
        // The worker's first device call waits for the main thread.
        platform::Sleep(50);
        EXPECT_EQ(done.load(), 0);
        ASSERT_TRUE(WaitUntil([] { return done.load() == 1; }));
    }

    std::string LogText() const { return ReadWholeFile(folder_.Path() + "/Log.txt"); }
    bool Logged(char const* text) const { return LogText().find(text) != std::string::npos; }

    ScratchDirectory folder_{"vun2-setup", true};
    TestShaderPacks packs_;
};

}  // namespace vun2test
