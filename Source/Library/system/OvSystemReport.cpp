// The system report written at start-up: system version, processors, timer
// resolution and processor features.
#include <cstring>

#include "Kernel/Kernel.h"
#include "OvLog.h"
#include "OvString.h"
#include "OvThread.h"
#include "OvWindow.h"

namespace ovkit {

using namespace platform;

namespace {

// "Windows" and the version text, and the version code, of a system.
void DescribeSystem(OSVERSIONINFOA const& version, char* text, std::size_t size)
{
    char const* name = nullptr;
    char const* suffix = "";
    // Stays -1 for a system not listed below; the stored version code is then left as it was and
    // the text has no version name.
    int code = -1;
    if (version.dwPlatformId == VER_PLATFORM_WIN32s) {
        name = "3.1";
        code = 0;
    } else if (version.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS) {
        switch (version.dwMinorVersion) {
        case 0:
            name = "95";
            // The first letter of the service text tells the later edition from the first one; the
            // 98 case below does the same.
            suffix = version.szCSDVersion[0] == 'C' ? "OSR2" : "";
            code = 1;
            break;
        case 10:
            name = "98";
            suffix = version.szCSDVersion[0] == 'A' ? "SE" : "";
            code = 2;
            break;
        case 90:
            name = "Me";
            code = 3;
            break;
        default: break;
        }
    } else if (version.dwPlatformId == VER_PLATFORM_WIN32_NT) {
        // Here major and minor together name the system: 5.1 gives XP, 6.1 gives 7. A pair without
        // a branch, such as 10.0, keeps the null name.
        DWORD const major = version.dwMajorVersion;
        DWORD const minor = version.dwMinorVersion;
        if (major == 3) {
            name = "NT 3.51";
            code = 0x104;
        } else if (major == 4) {
            name = "4.0";
            code = 0x105;
        } else if (major == 5 && minor == 0) {
            name = "2000";
            code = 0x106;
        } else if (major == 5 && minor == 1) {
            name = "XP";
            code = 0x107;
        } else if (major == 6 && minor == 0) {
            name = "Vista";
            code = 0x108;
        } else if (major == 6 && minor == 1) {
            name = "7";
            code = 0x109;
        } else if (major == 6 && minor == 2) {
            name = "8";
            code = 0x10A;
        }
    }
    char system[64];
    // No space is put between the parts: minor 10 with a service text starting with A gives
    // "Windows98SE".
    FormatString(system, sizeof system, "Windows%s%s", name != nullptr ? name : "", suffix);
    if (code >= 0) {
        SystemFacts.osVersionCode = code;
    }
    FormatString(text, size, "%s ( Build %d %s )", system, static_cast<int>(version.dwBuildNumber),
                 version.szCSDVersion);
}

// The time-stamp counter and the clocks when the processor's timing began;
// counting: it began and its line is still to be written.
struct PROCESSOR_TIMING {
    bool counting = false;
    std::uint64_t stamps = 0;
    std::uint64_t micro = 0;
    int milli = 0;
};
// Filled by ReportSystem and used up by ReportProcessorSpeed, so the time between the two calls
// serves as the measuring span.
PROCESSOR_TIMING ProcessorTiming;

}  // namespace

// Besides writing the log it sets the processor count, the version code and the MMX flag in
// SystemFacts, so it must run before code that reads them.
int ReportSystem()
{
    WriteLog("システムの情報を出力します\n");
    LogIndentIn();
    WriteLogFormat("ＯＶライブラリ Ver%s\n", "3.11 ");

    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    SystemFacts.processorCount = static_cast<int>(info.dwNumberOfProcessors);
    WriteLogFormat("論理プロセッサの数 : %d", SystemFacts.processorCount);

    WriteLog("ＯＳ  ");
    OSVERSIONINFOA version{};
    // GetVersionExA fails unless the structure's size is filled in first.
    version.dwOSVersionInfoSize = sizeof version;
    GetVersionExA(&version);
    DescribeSystem(version, Window.reportText, sizeof Window.reportText);
    WriteLogFormat("%s", Window.reportText);

    TIMECAPS caps{};
    if (WinApi.mm.timeGetDevCaps != nullptr &&
        CallWinApi<UINT(TIMECAPS*, UINT)>(WinApi.mm.timeGetDevCaps, &caps, static_cast<UINT>(sizeof caps)) == 0 &&
        WinApi.mm.timeBeginPeriod != nullptr) {
        // Asks for the finest timer period the device offers, which also makes short sleeps more
        // exact.
        CallWinApi<UINT(UINT)>(WinApi.mm.timeBeginPeriod, caps.wPeriodMin);
    }

    int level = 0;
    bool timeStampCounter = false;
    char vendor[13] = {};
    char processorName[49] = {};
    if (CpuIdAvailable()) {
        unsigned registers[4];
        CpuId(0, registers);
        // CPUID leaf 0 spreads the vendor's 12 letters over EBX, EDX and ECX in that order, hence
        // indexes 1, 3, 2. The 13th byte stays zero and ends the string.
        std::memcpy(vendor, &registers[1], 4);
        std::memcpy(vendor + 4, &registers[3], 4);
        std::memcpy(vendor + 8, &registers[2], 4);
        level = 1;
        // Leaf 0 returned the highest basic leaf in EAX; leaf 1 may be asked just when it reaches
        // that far.
        if (registers[0] >= 1) {
            CpuId(1, registers);
            // EDX of leaf 1: bit 4 is the time-stamp counter, 23 MMX, 25 SSE, 26 SSE2. The tests
            // are nested, so level rises from 1 to 3, 4 and 5 without gaps in support: SSE2
            // without the SSE bit stays at 3.
            unsigned const features = registers[3];
            timeStampCounter = (features & (1u << 4)) != 0;
            if (features & (1u << 23)) {
                level = 3;
                if (features & (1u << 25)) {
                    level = 4;
                    if (features & (1u << 26)) {
                        level = 5;
                    }
                }
            }
        }
        CpuId(0x80000000u, registers);
        // The name lies in leaves 0x80000002 to 0x80000004, 16 bytes each. These 48 bytes leave
        // the last of the 49 as the terminator.
        if (registers[0] >= 0x80000004u) {
            for (unsigned leaf = 0; leaf < 3; ++leaf) {
                CpuId(0x80000002u + leaf, registers);
                std::memcpy(processorName + leaf * 16, registers, 16);
            }
        }
    }

    if (timeStampCounter) {
        ProcessorTiming.counting = true;
        // Counter and clock are read one after the other so that both spans begin at nearly the
        // same moment.
        ProcessorTiming.stamps = ReadTimeStampCounter();
        ProcessorTiming.micro = GetMicroCount();
        ProcessorTiming.milli = GetMilliCount();
    }

    switch (level) {
    case 0: WriteLog("ＣＰＵＩＤ命令は使えません\n"); break;
    case 1: WriteLog("ＭＭＸは使えません\n"); break;
    default:
        WriteLog("ＭＭＸ命令を使用します\n");
        if (level >= 4) {
            WriteLog("ＳＳＥ命令が使用可能です\n");
        }
        if (level >= 5) {
            WriteLog("ＳＳＥ２命令が使用可能です\n");
        }
        break;
    }
    SystemFacts.mmx = level >= 3 ? 1 : 0;

    if (level >= 1) {
        WriteLog("ＣＰＵベンダ：");
        for (int piece = 0; piece < 3; ++piece) {
            // Four letters and a zero, since WriteLog needs a terminated string.
            char part[5] = {};
            std::memcpy(part, vendor + piece * 4, 4);
            WriteLog(part);
        }
        WriteLog("\n");
        if (processorName[0] != '\0') {
            WriteLogFormat("ＣＰＵ名：%s", processorName);
            // Adds the name as a second line behind the system text; the size passed is what
            // remains of the buffer.
            std::size_t const used = std::strlen(Window.reportText);
            FormatString(Window.reportText + used, sizeof Window.reportText - used, "\n%s", processorName);
        }
    }
    LogIndentOut();
    return 0;
}

// Does nothing unless ReportSystem found a time-stamp counter, and writes its line once for each
// such report.
int ReportProcessorSpeed()
{
    if (!ProcessorTiming.counting) {
        return 0;
    }
    ProcessorTiming.counting = false;
    int const start = ProcessorTiming.milli;
    // Spins until at least 100 milliseconds have passed since the first reading, for a usable
    // span. If start-up took 30, it waits about 70 more; after a longer start it does not wait.
    while (MilliSince(GetMilliCount(), start) < 100 && start != -1) {
    }
    std::uint64_t const stamps = ReadTimeStampCounter() - ProcessorTiming.stamps;
    // A span of 0 is replaced by 100000 microseconds below, the shortest wait, to avoid dividing
    // by zero.
    std::uint64_t const micro = GetMicroCount() - ProcessorTiming.micro;
    // Counts a microsecond are MHz; the span is whatever the start took.
    int const mhz = DoubleToInt(static_cast<double>(stamps) / static_cast<double>(micro != 0 ? micro : 100000));
    LogIndentIn();
    // For example, 300,000,000 counts in 100,000 microseconds give 3000 MHz, printed as 3.00GHz.
    WriteLogFormat("ＣＰＵ動作速度：大体%.2fGHz", static_cast<double>(static_cast<unsigned>(mhz)) / 1000.0);
    LogIndentOut();
    return 0;
}

}  // namespace ovkit
