// The receiver: listens on TCP port 2904 and stores incoming streams under the store path.
#pragma once

#include "platform/windef.h"

DWORD ListenThread(LPVOID unused);
DWORD ReceiveConnection(LPVOID acceptedSocket);

// How long an accepted connection may take to send its opening header, in milliseconds
// (5 seconds). For tests; takes effect for connections accepted afterwards. What a
// running stream must move is a tuning figure (transfer/tuning.h).
void SetOpeningHeaderTimeout(DWORD milliseconds);
