// The network layer as far as this program reaches it: each operation's first
// test, on the started flag that nothing sets.
#include "OvNetwork.h"

#include <cstdarg>
#include <cstdio>

#include "OvLog.h"

namespace ovkit {

NETWORK_STATE Network{-1, 0, 0, 0, nullptr, 0, 0, 0};

int LogNetworkError(char const* format, ...)
{
    char text[1024];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    // No socket layer is loaded, so there is no last error to report.
    WriteLogFormat("ネットワークログ。%s[%d]", text, 0);
    return -1;
}

int ProcessNetworkMessages(int)
{
    if (Network.started == 0 || Network.socketWindow == nullptr) {
        return 0;
    }
    return 0;
}

int EndNetwork()
{
    if (Network.started == 0) {
        return 0;
    }
    WriteLog("ネットワーク関連の終了処理を行います \n");
    Network = NETWORK_STATE{-1, 0, 0, 0, nullptr, 0, 0, 0};
    WriteLog("ネットワーク関連の終了処理は完了しました\n");
    return 0;
}

// Accepting needs a listening handle, which only a started network has.
int AcceptNetWork() { return -1; }

int RecvSocket(RESOURCE_HANDLE) { return -1; }

int SendSocket(RESOURCE_HANDLE) { return -1; }

std::intptr_t OnSocketMessage(void*, std::uintptr_t, std::intptr_t)
{
    if (Network.started == 0) {
        // No handle of the network type exists: the socket belongs to none.
        WriteLog("通信エラー No.1\n");
        return 0;
    }
    return 0;
}

}  // namespace ovkit
