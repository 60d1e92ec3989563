// The module registry's test side: libraries, functions and COM classes made
// absent, and a failing COM start.
// Included only by tests and benchmarks.
#pragma once

#include "Modules/Modules.h"

namespace platform {

// The library (or one of its functions) is not found while `absent` holds.
void TestSetModuleAbsent(char const* libraryName, bool absent);
void TestSetFunctionAbsent(char const* libraryName, char const* functionName, bool absent);
void TestSetComClassAbsent(CLSID const& clsid, bool absent);
void TestFailCoInitialize(bool fail);
// Every library, function and class present again.
void TestResetModules();

}  // namespace platform
