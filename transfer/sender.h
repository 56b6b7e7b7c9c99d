// The sender: analyses the selection and sends it as one batch to the recipient.
#pragma once

#include <string>
#include <vector>

#include "platform/windef.h"

// Starts a SendThread unless a batch is already running (then does nothing).
void StartSend();
// true from a StartSend that started a batch until that batch's SendThread has ended.
bool SendRunning();
// Waits up to milliseconds for the running batch to end; true when no batch runs.
bool AwaitSendEnd(DWORD milliseconds);
DWORD SendThread(LPVOID unused);

// Sends paths as one batch on the calling thread, exactly as the Send command's batch
// does (the analysis through the face, the same stream, the same limits); the batch's
// end reaches the face's BatchEnded before this returns. false, sending nothing, when a
// batch runs already.
bool SendPaths(std::vector<std::string> paths);
