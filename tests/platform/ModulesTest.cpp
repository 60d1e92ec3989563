// Run-time loading by name, and the switches that make parts absent.
#include <gtest/gtest.h>

#include "Kernel/Kernel.h"
#include "Modules/Modules.h"
#include "Modules/ModulesTestHooks.h"

using namespace platform;

TEST(Modules, LibrariesAreFoundByNameWithoutRegardToCase)
{
    HMODULE winmm = LoadLibraryA("WINMM.DLL");
    ASSERT_NE(winmm, nullptr);
    EXPECT_EQ(LoadLibraryA("winmm"), winmm);
    // Both spellings refer to one library, so the two loads add up and need two frees. The third
    // free below fails.
    EXPECT_EQ(GetModuleLoadCount("winmm.dll"), 2);
    auto* getTime = reinterpret_cast<DWORD (*)()>(GetProcAddress(winmm, "timeGetTime"));
    ASSERT_NE(getTime, nullptr);
    EXPECT_EQ(GetProcAddress(winmm, "timegettime"), nullptr);  // function names are exact
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
    EXPECT_TRUE(FreeLibrary(winmm));
    EXPECT_TRUE(FreeLibrary(winmm));
    EXPECT_FALSE(FreeLibrary(winmm));
    EXPECT_EQ(LoadLibraryA("nosuch.dll"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
}

TEST(Modules, TestsCanMakeLibrariesAndFunctionsAbsent)
{
    TestSetModuleAbsent("ole32.dll", true);
    EXPECT_EQ(LoadLibraryA("ole32.dll"), nullptr);
    TestSetModuleAbsent("ole32.dll", false);
    HMODULE ole = LoadLibraryA("ole32.dll");
    ASSERT_NE(ole, nullptr);
    TestSetFunctionAbsent("ole32.dll", "CoInitializeEx", true);
    EXPECT_EQ(GetProcAddress(ole, "CoInitializeEx"), nullptr);
    EXPECT_NE(GetProcAddress(ole, "CoUninitialize"), nullptr);
    TestResetModules();
    // The reset reaches the handle that is already loaded; no new load is needed to see the
    // function again.
    EXPECT_NE(GetProcAddress(ole, "CoInitializeEx"), nullptr);
    FreeLibrary(ole);
}

namespace {
CLSID const testClass{0x12345678, 1, 2, {1, 2, 3, 4, 5, 6, 7, 8}};

// A smallest possible COM object. It starts with one reference, which belongs to whoever created
// it, and deletes itself when the last one is released.
struct Counter : IUnknown {
    ULONG refs = 1;
    HRESULT QueryInterface(IID const&, void** object) override
    {
        *object = this;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override
    {
        // The count is copied first, because the member no longer exists once the object has
        // deleted itself.
        ULONG left = --refs;
        if (left == 0) {
            delete this;
        }
        return left;
    }
};

// Stores the object as an IUnknown pointer, since the test casts the untyped result straight back
// to that type.
HRESULT MakeCounter(IID const&, void** object)
{
    *object = static_cast<IUnknown*>(new Counter);
    return S_OK;
}
}  // namespace

TEST(Modules, ComClassesAreCreatedFromTheRegistry)
{
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    // The repeated call reports S_FALSE but still counts, so two CoUninitialize calls are needed
    // to get back to 0.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_FALSE);
    CoUninitialize();
    CoUninitialize();
    EXPECT_EQ(GetComInitCount(), 0);

    void* object = nullptr;
    EXPECT_EQ(CoCreateInstance(testClass, nullptr, CLSCTX_ALL, testClass, &object), REGDB_E_CLASSNOTREG);
    RegisterComClass(testClass, "counter", &MakeCounter);
    ASSERT_EQ(CoCreateInstance(testClass, nullptr, CLSCTX_ALL, testClass, &object), S_OK);
    static_cast<IUnknown*>(object)->Release();
    TestSetComClassAbsent(testClass, true);
    EXPECT_EQ(CoCreateInstance(testClass, nullptr, CLSCTX_ALL, testClass, &object), REGDB_E_CLASSNOTREG);
    // The variable still held the released object's address, so this shows that a failed creation
    // clears it.
    EXPECT_EQ(object, nullptr);

    TestFailCoInitialize(true);
    EXPECT_TRUE(FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    TestFailCoInitialize(false);
}
