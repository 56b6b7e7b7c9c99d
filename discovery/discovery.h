// Multicast discovery of peers (group 239.123.126.129, port 2904).
//
// StartDiscovery opens one UDP socket for every adapter that has an address, and one
// more that hears datagrams sent to this machine's own addresses (the group sockets
// never hear those), and starts one receiver per socket; the sockets then follow the
// adapters as they change (adapter_following.h). StopDiscovery leaves the group and
// closes them, which ends the receivers (nobody waits for them). SendDiscovery runs on
// the dialog's thread, between the two, and sends to the group only. A receiver answers a peer's "notify" or "request"
// only through the answering threads (answer_pool.h), so it never waits for a connect or a box.
#pragma once

#include "platform/winbase.h"
#include "platform/winsock.h"
#include "platform/winuser.h"

void StartDiscovery();
// message: "request" or "notify".
void SendDiscovery(const char* message);
void StopDiscovery();

// Has the face tell the peers of this start (Face::NotifyPeers: the main window posts
// itself WM_NOTIFY_PEERS, which its handler answers with SendDiscovery("notify") on its
// own thread) once the receiver on the transfer port has tried its listener, so that
// the peers' answers find it listening; after a few seconds it asks all the same.
// Started by the main dialog's set-up; a dialog that has gone is asked nothing.
constexpr UINT WM_NOTIFY_PEERS = WM_APP + 1;
DWORD NotifyWhenListeningThread(LPVOID unused);

// The receiver of one discovery socket. parameter: a DiscoveryReceiver record from the
// heap, which the routine owns. Returns -1 when its receive fails, its only way out.
struct DiscoveryReceiver {
    int index;
    SOCKET socket;
};
DWORD DiscoveryReceiverThread(LPVOID parameter);
