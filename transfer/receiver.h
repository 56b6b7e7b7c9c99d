// The receiver: listens on TCP port 2904 and stores incoming streams under the store path.
#pragma once

#include "platform/windef.h"

DWORD ListenThread(LPVOID unused);
DWORD ReceiveConnection(LPVOID acceptedSocket);

// How long an accepted connection may take to send its opening header (5 seconds), and
// how long a running stream may stay silent before it ends like a broken one (two
// minutes), in milliseconds. For tests, which cannot wait minutes; takes effect for
// connections accepted afterwards.
void SetReceiverTimeouts(DWORD openingHeaderMs, DWORD silenceMs);
