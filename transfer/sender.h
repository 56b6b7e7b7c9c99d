// The sender: analyses the selection and sends it as one batch to the recipient.
#pragma once

#include "platform/windef.h"

// Starts a SendThread unless a batch is already running (then does nothing).
void StartSend();
DWORD SendThread(LPVOID unused);
