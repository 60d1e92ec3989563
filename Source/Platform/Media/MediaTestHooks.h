// The compression manager's test side: a codec made absent (its format tag is
// then refused as no installed driver would take it), and the streams alive.
// "msacm32.dll" itself is made absent through ModulesTestHooks.h.
// Included only by tests and benchmarks.
#pragma once

#include "Media/Media.h"

namespace platform {

void TestSetAcmCodecAbsent(WORD formatTag, bool absent);
// Conversion streams opened and not closed, for leak checks.
int TestLiveAcmStreams();
// Every codec present again.
void TestResetMedia();

}  // namespace platform
