// The module registry's test side (ModulesTestHooks.h).
#include "Modules/ModulesTestHooks.h"
#include "ModulesInternal.h"

namespace platform {

// Sets and clears the marks that the registry's look-ups test, each under the registry's mutex.
// Setters that name a library or class first make sure the bootstraps have run, so the entry
// exists to be marked. A mark affects later calls only: function pointers and objects already
// handed out keep working.
void TestSetModuleAbsent(char const* libraryName, bool absent)
{
    EnsureRegistered();
    auto& registry = GetRegistry();
    std::lock_guard lock(registry.mutex);
    ModuleSlot(libraryName).absent = absent;
}

void TestSetFunctionAbsent(char const* libraryName, char const* functionName, bool absent)
{
    EnsureRegistered();
    auto& registry = GetRegistry();
    std::lock_guard lock(registry.mutex);
    // An unknown library is passed over here, whereas marking a whole library absent creates its
    // entry.
    if (Module* module = FindModule(libraryName)) {
        if (absent) {
            module->absentFunctions.insert(functionName);
        } else {
            module->absentFunctions.erase(functionName);
        }
    }
}

// Load counts and exports are left alone, so handles held across a reset still need their
// FreeLibrary.
void TestResetModules()
{
    auto& registry = GetRegistry();
    std::lock_guard lock(registry.mutex);
    for (auto& [key, module] : registry.modules) {
        module->absent = false;
        module->absentFunctions.clear();
    }
    for (auto& comClass : registry.comClasses) {
        comClass.absent = false;
    }
    registry.failCoInitialize = false;
}

void TestSetComClassAbsent(CLSID const& clsid, bool absent)
{
    EnsureRegistered();
    auto& registry = GetRegistry();
    std::lock_guard lock(registry.mutex);
    // A class that was never registered matches nothing, and the call then has no effect.
    for (auto& comClass : registry.comClasses) {
        if (comClass.clsid == clsid) {
            comClass.absent = absent;
        }
    }
}

void TestFailCoInitialize(bool fail)
{
    auto& registry = GetRegistry();
    std::lock_guard lock(registry.mutex);
    registry.failCoInitialize = fail;
}

}  // namespace platform
