// Start-up of the targets that run the whole engine: a window title of the
// process's own (fork mode and two runs on one machine run copies side by
// side, and the engine runs one copy per title), the engine ended when the
// run ends, and a scratch folder of the process's own for the files a target
// writes (not the current directory: the fuzzer's own paths may be relative).
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Direct3D9/Direct3D9TestHooks.h"
#include "Ovkit.h"
#include "ScratchDirectory.h"
#include "WholeFile.h"

namespace fuzzengine {

// libFuzzer's leak check after an input that allocated more than it freed.
// The engine's and the media framework's threads (sound mixer, file reader,
// streaming) allocate beside every input, so the check would run after each
// one and cost ten times the input; the targets count the engine's own blocks
// after each input instead, and LeakSanitizer still looks at the end of the
// run. A -detect_leaks given on the command line still wins.
inline void SkipPerInputLeakCheck(int* argc, char*** argv)
{
    static std::vector<char*> arguments;
    static char flag[] = "-detect_leaks=0";
    arguments.assign(*argv, *argv + *argc);
    arguments.insert(arguments.begin() + 1, flag);
    arguments.push_back(nullptr);
    *argc += 1;
    *argv = arguments.data();
}

// Settings before start-up are the caller's (hardware or software road, test profiles).
inline void Start(char const* name)
{
    using namespace ovkit;
    ::setenv("SDL_VIDEODRIVER", "offscreen", 0);
    ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    ::setenv("VUN2_ROAD", "device", 0);  // the device road is the caller's choice, even on llvmpipe
    SetLogFileOutput(0);
    SetWindowTitle((std::string(name) + " fuzz " + std::to_string(::getpid())).c_str());
    SetAlwaysRun(1);
    ChangeWindowMode(1);
    SetScreenMode(320, 240, 32, 60);
    if (InitializeEngine() != 0) {
        std::fprintf(stderr, "the engine did not start\n");
        std::abort();
    }
    std::atexit([] { TerminateEngine(); });
}

// The device road on the recording device: graphs and textures in memory,
// without OpenGL, so start-up stays cheap.
inline void UseRecordingDevice()
{
    platform::Direct3D9TestProfile profile;
    profile.rasterise = false;
    platform::TestSetDirect3D9Profile(profile);
    ovkit::SetHardwareRenderingFlag(1);
}

inline std::string ScratchFolder;

// Makes the scratch folder, removed at the end of the run.
inline void MakeScratchFolder(char const* name)
{
    static vun2test::ScratchDirectory folder((std::string("vun2-fuzz-") + name).c_str(), false);
    ScratchFolder = folder.Path();
}

// A path in the scratch folder.
inline std::string ScratchPath(std::string const& name) { return ScratchFolder + "/" + name; }

// Writes bytes as a file of the scratch folder.
inline bool WriteFile(std::string const& name, void const* data, std::size_t size)
{
    return vun2test::WriteWholeFile(ScratchPath(name), data, size);
}

}  // namespace fuzzengine
