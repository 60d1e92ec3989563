// The registry of libraries and COM classes, shared by the module stand-in and
// its test side (ModulesTestSide.cpp).
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "Modules/Modules.h"

namespace platform {

struct Module {
    std::string name;
    std::map<std::string, FARPROC> exports;  // by exact name, as the look-up is
    std::set<std::string> absentFunctions;
    bool absent = false;
    int loadCount = 0;
};

struct ComClass {
    CLSID clsid;
    std::string name;
    ComFactory factory;
    bool absent;
};

struct Registry {
    std::recursive_mutex mutex;
    std::map<std::string, std::unique_ptr<Module>> modules;  // by folded name
    std::vector<ComClass> comClasses;
    bool failCoInitialize = false;
};

Registry& GetRegistry();
// Every stand-in's libraries and classes, registered on first use.
void EnsureRegistered();
// The library of that name, or null (caller holds the lock).
Module* FindModule(char const* name);
// The library of that name, made empty when it is not known yet (caller holds the lock).
Module& ModuleSlot(char const* name);

}  // namespace platform
