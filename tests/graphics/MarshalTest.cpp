// Device calls made for asynchronous-load jobs: the direct road on the main
// thread, the road through the main thread from a worker (which waits until
// the main thread serves it), and the buffer creators without a device.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "Direct3D9/Direct3D9.h"
#include "GraphicsEngineFixture.h"
#include "Kernel/Kernel.h"
#include "OvASyncLoad.h"
#include "OvGraphicsDevice.h"
#include "OvGraphicsMarshal.h"
#include "WaitUntil.h"

using namespace ovkit;
using namespace platform;

namespace {

class Marshalled : public vun2test::GraphicsEngine {};

// A texture made, filled through a lock, read back and released: the calls a
// graph load makes.
struct TextureRound {
    HRESULT created = -1;
    HRESULT locked = -1;
    HRESULT unlocked = -1;
    int released = -1;
    std::uint32_t texel = 0;
    IDirect3DTexture9* texture = nullptr;

    void Fill(int async)
    {
        created = CreateTextureMarshalled(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &texture, nullptr, async);
        if (FAILED(created)) {
            return;
        }
        D3DLOCKED_RECT lock{};
        locked = TextureLockRectMarshalled(texture, 0, &lock, nullptr, 0, async);
        if (SUCCEEDED(locked)) {
            auto* row = static_cast<std::uint8_t*>(lock.pBits) + lock.Pitch;
            std::uint32_t const value = 0x80FF4020u;
            std::memcpy(row + 4, &value, sizeof value);
            unlocked = TextureUnlockRectMarshalled(texture, 0, async);
        }
    }

    void ReadAndRelease(int async)
    {
        D3DLOCKED_RECT lock{};
        if (SUCCEEDED(TextureLockRectMarshalled(texture, 0, &lock, nullptr, D3DLOCK_READONLY, async))) {
            std::memcpy(&texel, static_cast<std::uint8_t*>(lock.pBits) + lock.Pitch + 4, sizeof texel);
            TextureUnlockRectMarshalled(texture, 0, async);
        }
        released = ReleaseInterfaceMarshalled(texture, async);
    }
};

TEST_F(Marshalled, TheDirectRoadCallsTheDeviceAtOnce)
{
    Start(Recording());
    // A request from the main thread would stop the program: these take the direct road.
    TextureRound round;
    round.Fill(0);
    round.ReadAndRelease(0);
    EXPECT_EQ(round.created, D3D_OK);
    EXPECT_EQ(round.locked, D3D_OK);
    EXPECT_EQ(round.unlocked, D3D_OK);
    EXPECT_EQ(round.texel, 0x80FF4020u);
    EXPECT_EQ(round.released, 0);
    EXPECT_EQ(round.texture, nullptr);

    IDirect3DVertexBuffer9* vertices = nullptr;
    EXPECT_EQ(CreateVertexBufferMarshalled(64, 0, 0, D3DPOOL_SYSTEMMEM, &vertices, 0), 0);
    ASSERT_NE(vertices, nullptr);
    void* data = nullptr;
    EXPECT_EQ(LockBufferMarshalled(vertices, 0, 0, &data, 0, 0), D3D_OK);
    EXPECT_NE(data, nullptr);
    EXPECT_EQ(UnlockBufferMarshalled(vertices, 0), D3D_OK);
    ReleaseInterfaceMarshalled(vertices, 0);
}

TEST_F(Marshalled, AWorkersCallsRunOnTheMainThread)
{
    Start(Recording());
    TextureRound round;
    RunAsJob([&round] { round.Fill(1); });
    EXPECT_EQ(round.created, D3D_OK);
    EXPECT_EQ(round.locked, D3D_OK);
    EXPECT_EQ(round.unlocked, D3D_OK);
    ASSERT_NE(round.texture, nullptr);
    // What the worker wrote is in the texture, whichever road reads it.
    round.ReadAndRelease(0);
    EXPECT_EQ(round.texel, 0x80FF4020u);
    EXPECT_EQ(round.released, 0);

    IDirect3DIndexBuffer9* indices = nullptr;
    int made = -2;
    HRESULT locked = -1;
    HRESULT unlocked = -1;
    RunAsJob([&] {
        made = CreateIndexBufferMarshalled(32, 0, D3DFMT_INDEX16, D3DPOOL_SYSTEMMEM, &indices, 1);
        void* data = nullptr;
        locked = LockBufferMarshalled(indices, 0, 0, &data, 0, 1);
        unlocked = UnlockBufferMarshalled(indices, 1);
        ReleaseInterfaceMarshalled(indices, 1);
    });
    EXPECT_EQ(made, 0);
    EXPECT_EQ(locked, D3D_OK);
    EXPECT_EQ(unlocked, D3D_OK);
    EXPECT_EQ(indices, nullptr);

    // A refused creation comes back to the worker as the device's failure.
    TestFailD3D9Step(D3D9Step::CreateTexture, 1);
    TextureRound refused;
    RunAsJob([&refused] { refused.Fill(1); });
    EXPECT_EQ(refused.created, D3DERR_NOTAVAILABLE);
    EXPECT_EQ(refused.texture, nullptr);
}

TEST_F(Marshalled, BufferCreatorsWithoutADeviceMakeNoDeviceCall)
{
    SetHardwareRenderingFlag(0);
    Start(Recording());
    ASSERT_EQ(IsDeviceCreated(), 0);
    IDirect3DVertexBuffer9* vertices = nullptr;
    IDirect3DIndexBuffer9* indices = nullptr;
    EXPECT_EQ(CreateVertexBufferMarshalled(64, 0, 0, D3DPOOL_SYSTEMMEM, &vertices, 0), -1);
    EXPECT_EQ(CreateIndexBufferMarshalled(64, 0, D3DFMT_INDEX16, D3DPOOL_SYSTEMMEM, &indices, 0), -1);
    int fromWorker[2] = {0, 0};
    RunAsJob([&] {
        fromWorker[0] = CreateVertexBufferMarshalled(64, 0, 0, D3DPOOL_SYSTEMMEM, &vertices, 1);
        fromWorker[1] = CreateIndexBufferMarshalled(64, 0, D3DFMT_INDEX16, D3DPOOL_SYSTEMMEM, &indices, 1);
    });
    EXPECT_EQ(fromWorker[0], -1);
    EXPECT_EQ(fromWorker[1], -1);
    EXPECT_EQ(vertices, nullptr);
    EXPECT_EQ(indices, nullptr);
    EXPECT_EQ(TestD3D9StepCalls(D3D9Step::CreateVertexBuffer), 0);
    EXPECT_EQ(TestD3D9StepCalls(D3D9Step::CreateIndexBuffer), 0);
}

}  // namespace
