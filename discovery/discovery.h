// Multicast discovery of peers (group 239.123.126.129, port 2904).
//
// StartDiscovery opens one UDP socket for every adapter address and starts one receiver
// per socket; StopDiscovery leaves the group and closes them, which ends the receivers
// (nobody waits for them). SendDiscovery runs on the dialog's thread, between the two.
#pragma once

#include "platform/winbase.h"
#include "platform/winsock.h"

void StartDiscovery();
// message: "request" or "notify".
void SendDiscovery(const char* message);
void StopDiscovery();

// Sends "notify" once the receiver on the transfer port has started (the main dialog's
// status line has moved past "Server starting"), so that the peers' answers find it
// listening; after a few seconds it sends all the same. Started by the main dialog's
// set-up; ends without sending when the main dialog has gone.
DWORD NotifyWhenListeningThread(LPVOID unused);

// The receiver of one discovery socket. parameter: a DiscoveryReceiver record from the
// heap, which the routine owns. Returns -1 when its receive fails, its only way out.
struct DiscoveryReceiver {
    int index;
    SOCKET socket;
};
DWORD DiscoveryReceiverThread(LPVOID parameter);
