// The IP Helper's adapter list, over getifaddrs.
//
// GetAdaptersInfo gives one record per network interface, in interface-index order,
// named by the interface name (wlan0, eth0) as the NDIS device "NDS0:" names it too (see
// ndis.h), with the interface's first IPv4 address as dotted text, or "0.0.0.0" when it
// has none. The records form a singly linked list inside the caller's buffer.
#pragma once

#include "platform/windef.h"

typedef uint32_t ULONG;

#define ERROR_BUFFER_OVERFLOW 111L
#define ERROR_NO_DATA 232L

#define MAX_ADAPTER_NAME_LENGTH 256
#define MAX_ADAPTER_DESCRIPTION_LENGTH 128

// Type: how the interface reaches the network.
#define MIB_IF_TYPE_OTHER 1
#define MIB_IF_TYPE_ETHERNET 6
#define MIB_IF_TYPE_LOOPBACK 24

// OperStatus: whether the interface is up and has a carrier.
#define IF_OPER_STATUS_UP 1
#define IF_OPER_STATUS_DOWN 2

struct IP_ADDRESS_STRING {
    char String[16];  // dotted text, at most 15 characters and the terminator
};
typedef IP_ADDRESS_STRING IP_MASK_STRING;

struct IP_ADDR_STRING {
    IP_ADDR_STRING* Next;  // further addresses of the same adapter
    IP_ADDRESS_STRING IpAddress;
    IP_MASK_STRING IpMask;
    DWORD Context;
};

// One record is 640 bytes, so a buffer of 640 bytes holds exactly one adapter.
struct IP_ADAPTER_INFO {
    IP_ADAPTER_INFO* Next;
    char AdapterName[MAX_ADAPTER_NAME_LENGTH + 4];
    char Description[MAX_ADAPTER_DESCRIPTION_LENGTH + 4];
    DWORD Index;  // the interface's index: what joins a group and sends on this interface alone
    UINT Type;
    UINT OperStatus;
    IP_ADDR_STRING IpAddressList;
    BYTE Reserved[176];
};
static_assert(sizeof(IP_ADAPTER_INFO) == 640, "one adapter record is 640 bytes");
typedef IP_ADAPTER_INFO* PIP_ADAPTER_INFO;

// 0 (ERROR_SUCCESS) with the list in buffer; ERROR_BUFFER_OVERFLOW when *size is too
// small, with the size needed in *size; ERROR_NO_DATA when there is no adapter;
// ERROR_INVALID_PARAMETER without size. Addresses beyond an adapter's first are listed
// behind IpAddressList.Next, inside the same buffer.
DWORD GetAdaptersInfo(PIP_ADAPTER_INFO buffer, ULONG* size);

// Ours: a watch on the adapter list. It learns from the system (rtnetlink) when an
// interface is added or removed, goes up or down, gains or loses a carrier, or gains or
// loses an IPv4 address, so that a caller can take the list again instead of asking it
// again and again. Null on failure, with the system's error in GetLastError. CloseHandle
// ends it; a wait already inside it ends at its own limit and then fails.
HANDLE WatchAdapterChanges();
// Waits at most milliseconds for changes on the watch: 1 when at least one arrived since
// the last wait (every one that arrived is taken, so a burst of them is one answer; a
// burst too large for the system's buffer counts as a change too), 0 when none came in
// time, -1 when the watch is not open or failed (GetLastError). A change tells only that
// the list may differ: it may also be one the caller does not care about (a changed
// interface name or MTU), so the caller compares the list itself.
int WaitForAdapterChange(HANDLE watch, DWORD milliseconds);
