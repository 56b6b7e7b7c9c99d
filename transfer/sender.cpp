// Placeholder: replaced by the real code.
#include "transfer/sender.h"

void StartSend() {}
DWORD SendThread(LPVOID) { return 0; }
