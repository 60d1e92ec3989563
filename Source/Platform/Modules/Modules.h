// Run-time loaded libraries and COM classes. Nothing is loaded from disk: each
// platform stand-in registers the libraries and functions it offers under their
// desktop names, and LoadLibraryA / GetProcAddress look them up here. A test can
// make a library, one of its functions or a COM class absent, so that the
// engine's fallback roads can be followed.
#pragma once

#include <initializer_list>

#include "PlatformTypes.h"

namespace platform {

struct ModuleExport {
    char const* name;
    FARPROC function;
};

template <typename F>
FARPROC AsProc(F* function)
{
    return reinterpret_cast<FARPROC>(function);
}

// Registers (or extends) a library. Names compare without regard to ASCII case,
// and a ".dll" ending is optional, as on the desktop system.
void RegisterModule(char const* libraryName, std::initializer_list<ModuleExport> exports);

HMODULE LoadLibraryA(char const* libraryName);
FARPROC GetProcAddress(HMODULE module, char const* functionName);
BOOL FreeLibrary(HMODULE module);
// Number of LoadLibraryA references still held on a library (tests).
int GetModuleLoadCount(char const* libraryName);

// ---------------------------------------------------------------- COM
inline constexpr DWORD COINIT_MULTITHREADED = 0x0;
inline constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;
inline constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
inline constexpr DWORD CLSCTX_ALL = 0x17;

// The base of every COM-shaped object of the platform layer.
struct IUnknown {
    virtual HRESULT QueryInterface(IID const& iid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    virtual ~IUnknown() = default;
};

using ComFactory = HRESULT (*)(IID const& iid, void** object);

void RegisterComClass(CLSID const& clsid, char const* name, ComFactory factory);

// Reached through "ole32.dll" by the engine.
HRESULT CoInitializeEx(void* reserved, DWORD coInit);
void CoUninitialize();
HRESULT CoCreateInstance(CLSID const& clsid, IUnknown* outer, DWORD context, IID const& iid, void** object);
void* CoTaskMemAlloc(SIZE_T bytes);
void CoTaskMemFree(void* block);
void CoFreeUnusedLibraries();
// COM initialisations outstanding on the calling thread (tests).
int GetComInitCount();

}  // namespace platform
