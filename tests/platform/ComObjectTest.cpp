// The COM object helper every stand-in's objects share: counting and interface answers.
#include <gtest/gtest.h>

#include "ComObject.h"
#include "Modules/Modules.h"

using namespace platform;

namespace {

IID const IID_First = {0x11111111, 0x0001, 0x0000, {0, 0, 0, 0, 0, 0, 0, 1}};
IID const IID_Second = {0x22222222, 0x0002, 0x0000, {0, 0, 0, 0, 0, 0, 0, 2}};
IID const IID_Other = {0x33333333, 0x0003, 0x0000, {0, 0, 0, 0, 0, 0, 0, 3}};
// Differs from the E_INVALIDARG that Double passes, so the null-pointer test can tell the caller's
// value from one fixed in the helper.
constexpr HRESULT kNullAnswer = static_cast<HRESULT>(0x80004003u);

struct IFirst : IUnknown {
    virtual int First() = 0;
};
struct ISecond : IUnknown {
    virtual int Second() = 0;
};

// Shared by both classes and every test here. An object leaked by one test also upsets the counts
// checked in later ones.
int liveObjects = 0;

// One interface: answers IID_First with `whenNull` for a null out-pointer.
class Single final : public ComObject<IFirst> {
public:
    Single() { ++liveObjects; }
    ~Single() override { --liveObjects; }
    HRESULT QueryInterface(IID const& iid, void** object) override
    {
        return Answer(iid, object, {&IID_First}, kNullAnswer);
    }
    int First() override { return 1; }
};

// Two interfaces behind one count; each id answered with its own pointer.
class Double final : public ComObject<IFirst, ISecond> {
public:
    Double() { ++liveObjects; }
    ~Double() override
    {
        // A reference taken and dropped while the object goes.
        AddRef();
        // Runs after the last reference has gone. A bare count would go from 0 to 1 and back to 0
        // here, starting a second delete inside the first.
        Release();
        --liveObjects;
    }
    HRESULT QueryInterface(IID const& iid, void** object) override
    {
        // The casts matter: each base has its own IUnknown part at its own address, and a void
        // pointer loses the type needed to adjust between them.
        return AnswerEach(iid, object,
            {{&IID_First, static_cast<IFirst*>(this)}, {&IID_Second, static_cast<ISecond*>(this)}}, E_INVALIDARG);
    }
    int First() override { return 1; }
    int Second() override { return 2; }
};

TEST(ComObject, CountsFromOneAndTheLastReleaseDeletes)
{
    auto* object = new Single;
    EXPECT_EQ(object->AddRef(), 2u);
    EXPECT_EQ(object->AddRef(), 3u);
    EXPECT_EQ(object->Release(), 2u);
    EXPECT_EQ(object->Release(), 1u);
    EXPECT_EQ(liveObjects, 1);
    // The object is gone after this call, so only the counter may be checked.
    EXPECT_EQ(object->Release(), 0u);
    EXPECT_EQ(liveObjects, 0);
}

TEST(ComObject, AnswersTheListedIdsOnlyAndCountsEachAnswer)
{
    struct Case {
        IID const* iid;
        HRESULT result;
        int interface;  // 0: null handed out
    };
    Case const cases[] = {
        {&IID_First, S_OK, 1},
        {&IID_Second, S_OK, 2},
        {&IID_Other, E_NOINTERFACE, 0},
    };
    auto* object = new Double;
    ULONG expected = 1;
    for (Case const& c : cases) {
        // Starts non-null, so a refused id passes only if the call itself writes null.
        void* out = reinterpret_cast<void*>(1);
        EXPECT_EQ(object->QueryInterface(*c.iid, &out), c.result);
        if (c.interface == 1) {
            EXPECT_EQ(static_cast<IFirst*>(out)->First(), 1);
        } else if (c.interface == 2) {
            EXPECT_EQ(static_cast<ISecond*>(out)->Second(), 2);
        } else {
            EXPECT_EQ(out, nullptr);
        }
        expected += c.result == S_OK ? 1 : 0;
    }
    // AddRef's return value reveals the count. Two of the three ids succeed, so expected goes 1,
    // 2, 3, 3 and this returns 4; the loop then releases down through 3, 2, 1 and 0.
    EXPECT_EQ(object->AddRef(), expected + 1);
    for (ULONG left = expected + 1; left > 0; --left) {
        EXPECT_EQ(object->Release(), left - 1);
    }
    EXPECT_EQ(liveObjects, 0);
}

TEST(ComObject, ANullOutPointerGetsTheCallersResult)
{
    auto* single = new Single;
    auto* both = new Double;
    // The id is one the object does answer, so the failure can come only from the null pointer.
    EXPECT_EQ(single->QueryInterface(IID_First, nullptr), kNullAnswer);
    EXPECT_EQ(both->QueryInterface(IID_First, nullptr), E_INVALIDARG);
    // No reference was counted for either.
    EXPECT_EQ(single->Release(), 0u);
    EXPECT_EQ(both->Release(), 0u);
    EXPECT_EQ(liveObjects, 0);
}

}  // namespace
