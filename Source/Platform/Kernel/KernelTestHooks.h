// The kernel stand-in's test side: failure injection, a hand-driven clock and
// overrides of what the machine reports. Included only by tests and benchmarks.
#pragma once

#include "Kernel/Kernel.h"

namespace platform {

// The next `count` CreateThread calls fail.
void TestFailThreadCreation(int count);

// A clock driven by hand. While manual, timeGetTime and the performance counter
// (10 MHz, as in real mode) only move through TestAdvanceClock. TestSetClock sets
// the millisecond value (to test wrap-around).
void TestUseManualClock(bool manual);
void TestAdvanceClock(DWORD milliseconds);
// Finer steps for devices that keep their own rhythm (the vertical blank).
void TestAdvanceClockMicroseconds(ULONGLONG microseconds);
bool TestIsManualClock();
void TestSetClock(DWORD milliseconds);
// The performance counter reports frequency 0 (absent).
void TestDisablePerformanceCounter(bool disabled);

// The next `count` HeapAlloc/HeapReAlloc calls fail (0 turns it off);
// TestFailHeapAfter lets `successes` calls through first.
void TestFailHeap(int count);
void TestFailHeapAfter(int successes, int count);

// The code page reported by GetACP and GetOEMCP (932 by default).
void TestSetSystemCodePage(UINT codePage);

// The processor count and the system version reported (0 / null: the real ones).
void TestSetProcessorCount(DWORD count);
void TestSetVersion(DWORD platformId, DWORD major, DWORD minor, DWORD build, char const* servicePack);
// CpuIdAvailable answers false.
void TestDisableCpuId(bool disabled);

// Folders listed so far to match a path element without regard to case.
long TestPathListings();
// The drive letters given to folders are forgotten: the next folder that
// needs one gets "Y:" again.
void TestForgetFolderDrives();

}  // namespace platform
