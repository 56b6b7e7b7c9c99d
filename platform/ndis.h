// The NDIS layer's two devices, over /sys/class/net.
//
// "NDS0:" (the NDIS layer) answers IOCTL_NDIS_GET_ADAPTER_NAMES with the names of all
// network interfaces, the entries of /sys/class/net in interface-index order (the order
// of GetAdaptersInfo): wide texts one after another, each ended by a zero character, the
// list ended by an empty name. A list that does not fit the output fails with
// ERROR_INSUFFICIENT_BUFFER.
//
// "UIO1:" (the user-mode I/O driver) answers IOCTL_NDISUIO_QUERY_OID_VALUE for
// OID_GEN_PHYSICAL_MEDIUM: NdisPhysicalMediumWirelessLan when /sys/class/net/NAME has a
// "wireless" or "phy80211" entry, NdisPhysicalMediumUnspecified otherwise; the query
// fails with ERROR_FILE_NOT_FOUND when there is no such interface, and with
// ERROR_NOT_SUPPORTED for any other object.
//
// Both devices open when the tree exists. Tests point the tree elsewhere with
// platform_testing::SetNetClassRoot.
#pragma once

#include "platform/windef.h"

#define NDIS_DEVICE_NAME L"NDS0:"
#define NDISUIO_DEVICE_NAME L"UIO1:"

#define IOCTL_NDISUIO_QUERY_OID_VALUE 0x00120804
#define IOCTL_NDIS_GET_ADAPTER_NAMES 0x0017003A

typedef DWORD NDIS_OID;
#define OID_GEN_PHYSICAL_MEDIUM 0x00010202

#define NdisPhysicalMediumUnspecified 0
#define NdisPhysicalMediumWirelessLan 1

// Input and output of IOCTL_NDISUIO_QUERY_OID_VALUE. Data receives the answer, a 32-bit
// little-endian value.
struct NDISUIO_QUERY_OID {
    NDIS_OID Oid;
    const WCHAR* ptcDeviceName;
    BYTE Data[4];
};
