// The public header alone, as the program and the game see it: every engine
// operation the game calls is there with the argument types the game passes,
// and links. The list follows what the game asks of the engine: settings and
// life cycle, clocks and random numbers, input, files, handles, the screen,
// graphs and drawing, vectors and sound volumes.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Ovkit.h"

namespace {

using ovkit::RECT;
using ovkit::RESOURCE_HANDLE;
using ovkit::VEC3;

// The table pairs the name of each operation with the result of a null check on its address, and
// building that table is the real test: Op is given the expected function type, so a changed
// signature stops the build. At run time the first test only walks the table and reports names.
// The other two use the header directly, one filling a RECT and one deleting handles while the
// engine has not been started. No test here calls InitializeEngine, and the handle test depends on
// that.
struct Operation {
    char const* name;
    // True when the address passed to Op was not null.
    bool present;
};

// F is the type the game calls the operation with; taking the address as F*
// fails to compile when the header declares anything else.
template <class F>
Operation Op(char const* name, F* function)
{
    // The address of a function that exists is never null, so once the program has been built this
    // is expected to be true. The name is stored as a pointer and not copied; the string literals
    // in the table live as long as the program.
    return {name, function != nullptr};
}

// To cover another operation, add a line with the complete type the game relies on, return type
// included. Default arguments are not part of a function's type, so parameters a caller may leave
// out must still be listed. The explicit type also picks the right function if a name is
// overloaded. The string beside it is compared with nothing and serves only the failure message,
// so a misspelt name goes unnoticed.
std::vector<Operation> const& GameOperations()
{
    using namespace ovkit;
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The addresses are only taken here; no operation runs, and the engine stays as it was.
    static std::vector<Operation> const operations = {
        // Settings, life cycle, clocks and random numbers.
        Op<int(char const*)>("SetWindowTitle", &SetWindowTitle),
        Op<int(int)>("SetWindowIcon", &SetWindowIcon),
        Op<int(int)>("SelectWindowStyle", &SelectWindowStyle),
        Op<int(char const*)>("SetArchiveExtension", &SetArchiveExtension),
        Op<int(char const*)>("SetArchiveKeyString", &SetArchiveKeyString),
        Op<int(int)>("SetMouseCursorVisible", &SetMouseCursorVisible),
        Op<int(int)>("SetAlwaysRun", &SetAlwaysRun),
        Op<int(int)>("SetLogFileOutput", &SetLogFileOutput),
        Op<int(char const*)>("WriteLog", &WriteLog),
        Op<int(int)>("SetUseArchive", &SetUseArchive),
        Op<int(int)>("ChangeWindowMode", &ChangeWindowMode),
        Op<int(int)>("SetDisableDesktopComposition", &SetDisableDesktopComposition),
        Op<int(int, int, int, int)>("SetScreenMode", &SetScreenMode),
        Op<int(int)>("SetPresentVBlankWait", &SetPresentVBlankWait),
        Op<int(int)>("SetHardwareRenderingFlag", &SetHardwareRenderingFlag),
        Op<int()>("InitializeEngine", &InitializeEngine),
        Op<int()>("TerminateEngine", &TerminateEngine),
        Op<int()>("PumpMessages", &PumpMessages),
        Op<int()>("GetMilliCount", &GetMilliCount),
        Op<std::uint64_t()>("GetMicroCount", &GetMicroCount),
        Op<int(int)>("RandomUpTo", &RandomUpTo),
        // Input.
        Op<int(int)>("CheckKeyPressed", &CheckKeyPressed),
        Op<int(char*)>("GetKeyStateAll", &GetKeyStateAll),
        Op<int(int)>("GetJoypadButtons", &GetJoypadButtons),
        Op<int(int*, int*, int)>("GetJoypadAnalog", &GetJoypadAnalog),
        Op<int(int*, int*)>("GetMousePosition", &GetMousePosition),
        Op<int()>("GetMouseButtonState", &GetMouseButtonState),
        Op<int(int)>("GetMouseWheelTurns", &GetMouseWheelTurns),
        Op<int(int, int, int, int, int)>("MakeKeyInputHandle", &MakeKeyInputHandle),
        Op<int(int)>("ActivateKeyInput", &ActivateKeyInput),
        Op<int(int)>("GetKeyInputState", &GetKeyInputState),
        Op<int(char*, int)>("GetKeyInputText", &GetKeyInputText),
        Op<int(int)>("DeleteKeyInputHandle", &DeleteKeyInputHandle),
        Op<int(int, int, int)>("DrawKeyInputText", &DrawKeyInputText),
        // Files and handles.
        Op<RESOURCE_HANDLE(char const*, int)>("OpenFileHandle", &OpenFileHandle),
        Op<int(RESOURCE_HANDLE)>("IsFileHandleAtEnd", &IsFileHandleAtEnd),
        Op<int(char*, int, RESOURCE_HANDLE)>("ReadFileHandleLine", &ReadFileHandleLine),
        Op<std::int64_t(char const*)>("GetFileSizeByName", &GetFileSizeByName),
        Op<int(char const*)>("CheckArchiveFile", &CheckArchiveFile),
        Op<int(RESOURCE_HANDLE)>("CloseResourceHandle", &CloseResourceHandle),
        Op<int(RESOURCE_HANDLE)>("DeleteHandle", &DeleteHandle),
        // The screen.
        Op<int(int)>("SelectDrawTarget", &SelectDrawTarget),
        Op<int(RECT const*)>("ClearDrawScreenRect", &ClearDrawScreenRect),
        Op<int()>("FlipScreen", &FlipScreen),
        Op<int(int, int, int, int, RESOURCE_HANDLE, int)>("CaptureScreenToGraph", &CaptureScreenToGraph),
        // Graphs.
        Op<RESOURCE_HANDLE(char const*, int)>("LoadGraphFile", &LoadGraphFile),
        Op<int(char const*, int, int, int, int, int, RESOURCE_HANDLE*, int)>("LoadDivGraphFile", &LoadDivGraphFile),
        Op<RESOURCE_HANDLE(int, int, int)>("CreateScreenGraph", &CreateScreenGraph),
        Op<RESOURCE_HANDLE(int, int, int, int, RESOURCE_HANDLE)>("CreateDerivedGraph", &CreateDerivedGraph),
        Op<int(RESOURCE_HANDLE, int*, int*)>("QueryGraphSize", &QueryGraphSize),
        Op<int(int, int, char const*, int)>("DrawImageFileOnce", &DrawImageFileOnce),
        // Draw settings and drawing.
        Op<int(int, int)>("SetBlendModeParam", &SetBlendModeParam),
        Op<int(int, int, int)>("SetBrightColor", &SetBrightColor),
        Op<void(std::uint32_t)>("SetDrawBrightWord", &SetDrawBrightWord),
        Op<std::uint32_t(int, int, int)>("PackColorCode", &PackColorCode),
        Op<int(std::uint32_t, int*, int*, int*)>("UnpackColorCode", &UnpackColorCode),
        Op<int(RESOURCE_HANDLE, int, int)>("SetBlendGraphBorder", &SetBlendGraphBorder),
        Op<int(int, int, int, int)>("SetDrawAreaRect", &SetDrawAreaRect),
        Op<int(int)>("SetDrawModeFilter", &SetDrawModeFilter),
        Op<int(int, int, RESOURCE_HANDLE, int)>("PutGraph", &PutGraph),
        Op<int(int, int, int, int, RESOURCE_HANDLE, int)>("PutGraphStretched", &PutGraphStretched),
        Op<int(float, float, float, float, RESOURCE_HANDLE, int)>("PutGraphStretchedF", &PutGraphStretchedF),
        Op<int(int, int, double, double, RESOURCE_HANDLE, int, int)>("PutGraphRotated", &PutGraphRotated),
        Op<int(int, int, int, int, int, int, int, int, RESOURCE_HANDLE, int)>("PutGraphQuad", &PutGraphQuad),
        Op<int(float, float, float, float, float, float, float, float, RESOURCE_HANDLE, int)>("PutGraphQuadF",
                                                                                              &PutGraphQuadF),
        Op<int(int, int, int, int, int, int, RESOURCE_HANDLE, int, int)>("PutGraphPart", &PutGraphPart),
        Op<int(int, int, RESOURCE_HANDLE, int)>("PutGraphMirrored", &PutGraphMirrored),
        Op<int(int, int, int, int, std::uint32_t, int)>("PutBox", &PutBox),
        Op<int(int, int, int, int, std::uint32_t)>("PutFilledBox", &PutFilledBox),
        Op<int(int, int, int, int, std::uint32_t)>("PutFrameBox", &PutFrameBox),
        // Vectors and sound volumes.
        Op<float(VEC3 const&, VEC3 const&)>("DotVec3", &DotVec3),
        Op<float(float, float, float)>("LengthVec3", &LengthVec3),
        Op<VEC3(float, float, float)>("NormalizeVec3", &NormalizeVec3),
        Op<int(int)>("ChangeMusicVolume", &ChangeMusicVolume),
        Op<int(int, RESOURCE_HANDLE)>("ChangeSoundHandleVolume", &ChangeSoundHandleVolume),
    };
    return operations;
}

TEST(PublicHeader, OffersEveryOperationTheGameCalls)
{
    // EXPECT rather than ASSERT lets the loop go on after a failure, so one run names every
    // operation that is absent.
    for (Operation const& operation : GameOperations()) {
        EXPECT_TRUE(operation.present) << operation.name;
    }
}

// A rectangle is the header's own complete type: a program fills one and
// passes it without any platform header.
TEST(PublicHeader, RectIsACompleteTypeOfItsOwn)
{
    // The values show the order of the fields as well as their presence. Read as left, top, right,
    // bottom they give 30 - 10 = 20 and 40 - 20 = 20; with left, right, top, bottom both
    // differences would be 10.
    RECT const rect{10, 20, 30, 40};
    // Four 32-bit fields make 16 bytes with no padding. A further field, or a wider type for the
    // coordinates, stops the build here.
    static_assert(sizeof(RECT) == 4 * sizeof(std::int32_t));
    EXPECT_EQ(rect.right - rect.left, 20);
    EXPECT_EQ(rect.bottom - rect.top, 20);
}

// Before start-up no handle is live: both deletes refuse and change nothing.
TEST(PublicHeader, DeletingAHandleThatIsNotLiveFails)
{
    // The values cover -1, which LoadGraphFile returns on failure, zero, a number with bits set in
    // both halves, and the largest 32-bit int. Each goes through both deletes, so neither may
    // treat an unknown handle as success. The handle is printed on failure because the loop
    // carries on with the next one.
    for (RESOURCE_HANDLE const handle : {-1, 0, 0x10001, 0x7FFFFFFF}) {
        EXPECT_EQ(ovkit::DeleteHandle(handle), -1) << handle;
        EXPECT_EQ(ovkit::CloseResourceHandle(handle), -1) << handle;
    }
}

}  // namespace
