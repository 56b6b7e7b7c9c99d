// The receiver: listens on TCP port 2904 and stores incoming streams under the store path.
#pragma once

#include "platform/windef.h"

DWORD ListenThread(LPVOID unused);
DWORD ReceiveConnection(LPVOID acceptedSocket);
