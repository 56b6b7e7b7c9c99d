// The sender: analyses the selection and sends it as one batch to the recipient.
#pragma once

#include "platform/windef.h"

// Starts a SendThread unless a batch is already running (then does nothing).
void StartSend();
// true from a StartSend that started a batch until that batch's SendThread has ended.
bool SendRunning();
// Waits up to milliseconds for the running batch to end; true when no batch runs.
bool AwaitSendEnd(DWORD milliseconds);
DWORD SendThread(LPVOID unused);
