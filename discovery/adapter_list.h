// The platform's adapter list, taken the way the own address and the discovery set-up
// both take it.
#pragma once

#include "platform/iphlpapi.h"

// The list in a buffer of the process heap, or null after printing why there is none
// (allocation failure, or the platform's error code). Release it with
// ReleaseAdapterList.
PIP_ADAPTER_INFO TakeAdapterList();
void ReleaseAdapterList(PIP_ADAPTER_INFO list);

// At least 7 characters and not "0.0.0.0": an address that can be shown and announced.
bool IsUsableAddress(const char* address);
