// Placeholder: replaced by the real code.
#include "transfer/receiver.h"

DWORD ListenThread(LPVOID) { return 0; }
DWORD ReceiveConnection(LPVOID) { return 0; }
