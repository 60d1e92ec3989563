// The network layer's state and operations. Nothing in this program starts
// the network (no socket start-up, no handle table, no socket window), so
// every operation returns at its first test; the shut-down still calls
// EndNetwork.
#pragma once

#include <cstdint>

#include "OvRingBuffer.h"
#include "Ovkit.h"

namespace ovkit {

inline constexpr unsigned WM_SOCKET_EVENT = 0x505;

// A connection's record, after its handle header.
struct NETWORK_RECORD {
    int datagram;
    int inUse;
    int ipv6;
    int error;
    int connected;
    int closedMark;
    int framing;           // always 1: length-prefixed frames
    int deleteWhenClosed;  // always 1
    std::uintptr_t socket;
    int receivePending;
    RING_BUFFER receiveRing;
    int frameLength;
    int receivedTotal;
    RING_BUFFER sendRing;
    int sendRemaining;
    int headerRemaining;
    std::uint16_t peerAddress[8];
    int peerPort;
    int datagramReadable;
    int datagramWritable;
};

struct NETWORK_STATE {
    RESOURCE_HANDLE listeningHandle;
    int started;
    int noFraming;         // 0
    int keepWhenClosed;    // 0
    void* socketWindow;
    int socketWindowClosed;
    int receiveBusy;
    int sendBusy;
};

extern NETWORK_STATE Network;

// Logs "ネットワークログ。%s[%d]" with the text and the socket layer's last error; -1.
int LogNetworkError(char const* format, ...) __attribute__((format(printf, 1, 2)));
int ProcessNetworkMessages(int deleteClosed);
int EndNetwork();
int AcceptNetWork();
int RecvSocket(RESOURCE_HANDLE handle);
int SendSocket(RESOURCE_HANDLE handle);
std::intptr_t OnSocketMessage(void* window, std::uintptr_t socket, std::intptr_t eventWord);

}  // namespace ovkit
