// The registry of libraries and COM classes that stand in for run-time loading.
#include "Modules.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "Kernel/Kernel.h"
#include "ModulesInternal.h"
#include "StandIns.h"

namespace platform {

// Keeps one process-wide table of libraries and COM classes and answers the loader and COM calls
// from it. Bootstraps fill the table once, before the first look-up by name or class. LoadLibraryA
// then gives out the address of a table entry as the handle, which GetProcAddress and FreeLibrary
// check against the table before use. Access to the table is guarded by the registry's mutex,
// while COM initialisation is counted for each thread apart.
Registry& GetRegistry()
{
    static Registry registry;
    return registry;
}

// Call this before taking the registry's mutex: a thread holding it could wait here for a
// bootstrap that itself waits for the mutex. The bootstraps must not come back here either, since
// call_once would wait for itself; RegisterModule and RegisterComClass leave this call out.
void EnsureRegistered()
{
    static std::once_flag once;
    std::call_once(once, [] {
        for (auto const& standIn : StandInBootstraps) {
            standIn.registerModules();
        }
    });
}

namespace {

// Turns a library name into its map key: "WinMM.DLL" and "winmm" both become "winmm". The name
// must not be null.
std::string FoldName(char const* name)
{
    std::string folded(name);
    for (char& c : folded) {
        // tolower is undefined for negative values other than EOF, so a char above 127 has to pass
        // through unsigned char first.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    // Asking for more than four characters keeps a bare ".dll" from folding to an empty key.
    if (folded.size() > 4 && folded.compare(folded.size() - 4, 4, ".dll") == 0) {
        folded.resize(folded.size() - 4);
    }
    return folded;
}

// Compares addresses only and never dereferences the handle, so a null or foreign pointer is
// simply not found. The caller holds the lock.
Module* ModuleFromHandle(HMODULE handle)
{
    auto& registry = GetRegistry();
    for (auto& [key, module] : registry.modules) {
        if (module.get() == handle) {
            return module.get();
        }
    }
    return nullptr;
}

thread_local int comInitCount = 0;

}  // namespace

// Returns libraries marked absent as well; a caller that cares has to test the flag.
Module* FindModule(char const* name)
{
    auto& registry = GetRegistry();
    auto it = registry.modules.find(FoldName(name));
    return it == registry.modules.end() ? nullptr : it->second.get();
}

// The library of that name, made empty when it is not known yet (caller holds the lock).
Module& ModuleSlot(char const* name)
{
    // operator[] inserts an empty pointer for a new key, which is filled at once so that no null
    // entry stays in the map.
    auto& slot = GetRegistry().modules[FoldName(name)];
    if (!slot) {
        slot = std::make_unique<Module>();
        slot->name = name;
    }
    return *slot;
}

// A second call for the same library adds to it, so several bootstraps can share one. A function
// name registered again takes the newer pointer.
void RegisterModule(char const* libraryName, std::initializer_list<ModuleExport> exports)
{
    auto& registry = GetRegistry();
    std::lock_guard lock(registry.mutex);
    Module& module = ModuleSlot(libraryName);
    for (auto const& entry : exports) {
        module.exports[entry.name] = entry.function;
    }
}

HMODULE LoadLibraryA(char const* libraryName)
{
    if (libraryName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    EnsureRegistered();
    auto& registry = GetRegistry();
    std::lock_guard lock(registry.mutex);
    Module* module = FindModule(libraryName);
    if (module == nullptr || module->absent) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    // Each successful load needs its own FreeLibrary. The entry is held by unique_ptr, so the
    // handle's address stays the same while the map grows.
    ++module->loadCount;
    return module;
}

HINSTANCE GetModuleHandleA(char const* name)
{
    // Only the address matters: it serves as the program's own handle and matches no library in
    // the table.
    static int programInstance = 0;
    if (name == nullptr) {
        return &programInstance;
    }
    EnsureRegistered();
    auto& registry = GetRegistry();
    std::lock_guard lock(registry.mutex);
    Module* module = FindModule(name);
    // Finds a library only while a load is outstanding, and adds no reference of its own.
    return module != nullptr && module->loadCount > 0 ? module : nullptr;
}

FARPROC GetProcAddress(HMODULE handle, char const* functionName)
{
    auto& registry = GetRegistry();
    std::lock_guard lock(registry.mutex);
    Module* module = ModuleFromHandle(handle);
    // A null function name ends in the same error as an unknown handle.
    if (module == nullptr || functionName == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    auto it = module->exports.find(functionName);
    if (it == module->exports.end() || module->absentFunctions.count(functionName) != 0) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return it->second;
}

BOOL FreeLibrary(HMODULE handle)
{
    auto& registry = GetRegistry();
    std::lock_guard lock(registry.mutex);
    Module* module = ModuleFromHandle(handle);
    if (module == nullptr || module->loadCount == 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    // Only the count drops. The entry and its exports stay, so function pointers already fetched
    // remain usable at zero.
    --module->loadCount;
    return 1;
}

int GetModuleLoadCount(char const* libraryName)
{
    EnsureRegistered();
    auto& registry = GetRegistry();
    std::lock_guard lock(registry.mutex);
    Module* module = FindModule(libraryName);
    return module != nullptr ? module->loadCount : 0;
}

// For a known class only the factory is replaced; its name and its absent mark stay as they were.
void RegisterComClass(CLSID const& clsid, char const* name, ComFactory factory)
{
    auto& registry = GetRegistry();
    std::lock_guard lock(registry.mutex);
    for (auto& comClass : registry.comClasses) {
        if (comClass.clsid == clsid) {
            comClass.factory = factory;
            return;
        }
    }
    registry.comClasses.push_back({clsid, name, factory, false});
}

HRESULT CoInitializeEx(void*, DWORD)
{
    auto& registry = GetRegistry();
    std::lock_guard lock(registry.mutex);
    if (registry.failCoInitialize) {
        return E_FAIL;
    }
    // The first call on a thread gives S_OK and nested ones S_FALSE. Both count as success, and
    // both need a CoUninitialize. A failed start leaves the count alone.
    return comInitCount++ == 0 ? S_OK : S_FALSE;
}

void CoUninitialize()
{
    if (comInitCount > 0) {
        --comInitCount;
    }
}

int GetComInitCount() { return comInitCount; }

// Aggregation is refused, and the result is null on each failure found before the factory runs.
// The calling thread need not have initialised COM.
HRESULT CoCreateInstance(CLSID const& clsid, IUnknown* outer, DWORD, IID const& iid, void** object)
{
    if (object == nullptr) {
        return E_INVALIDARG;
    }
    *object = nullptr;
    if (outer != nullptr) {
        return E_INVALIDARG;
    }
    EnsureRegistered();
    ComFactory factory = nullptr;
    {
        // The lock ends with this block, so the factory runs without it and cannot hold up other
        // look-ups.
        auto& registry = GetRegistry();
        std::lock_guard lock(registry.mutex);
        for (auto const& comClass : registry.comClasses) {
            if (comClass.clsid == clsid && !comClass.absent) {
                factory = comClass.factory;
            }
        }
    }
    if (factory == nullptr) {
        return REGDB_E_CLASSNOTREG;
    }
    return factory(iid, object);
}

// Blocks come from the process heap and must go back through CoTaskMemFree, which uses the same
// heap.
void* CoTaskMemAlloc(SIZE_T bytes) { return HeapAlloc(GetProcessHeap(), 0, bytes); }
void CoTaskMemFree(void* block) { HeapFree(GetProcessHeap(), 0, block); }
void CoFreeUnusedLibraries() {}

void RegisterComModules()
{
    RegisterModule("ole32.dll", {{"CoCreateInstance", AsProc(&CoCreateInstance)},
                                 {"CoTaskMemAlloc", AsProc(&CoTaskMemAlloc)},
                                 {"CoTaskMemFree", AsProc(&CoTaskMemFree)},
                                 {"CoInitializeEx", AsProc(&CoInitializeEx)},
                                 {"CoFreeUnusedLibraries", AsProc(&CoFreeUnusedLibraries)},
                                 {"CoUninitialize", AsProc(&CoUninitialize)}});
}

}  // namespace platform
