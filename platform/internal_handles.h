// The records behind HANDLE values that the layer hands out. Live records are kept in a
// set and carry their kind, so CloseHandle knows what it closes and every call refuses a
// handle that is closed, of another kind, or never was one (null and
// INVALID_HANDLE_VALUE never are).
#pragma once

#include <dirent.h>

#include "platform/windef.h"

namespace platform_internal {

constexpr uint32_t HANDLE_TAG = 0x50434831;  // "PCH1"

enum HandleKind { HANDLE_FILE, HANDLE_FIND, HANDLE_THREAD, HANDLE_EVENT, HANDLE_DEVICE };

struct HandleRecord {
    uint32_t tag = HANDLE_TAG;
    HandleKind kind;
    int fd = -1;               // HANDLE_FILE
    int64_t size = 0;          // HANDLE_FILE opened for reading: its size when opened
    DIR* directory = nullptr;  // HANDLE_FIND; null once a one-entry listing is given
    int device = 0;            // HANDLE_DEVICE: which of the NDIS devices
};

// The record of a handle of that kind, or null (last error ERROR_INVALID_HANDLE).
HandleRecord* RecordOf(HANDLE handle, HandleKind kind);
HANDLE NewHandle(HandleKind kind);
// Releases what the record holds (never retrying close) and the record itself.
BOOL ReleaseHandle(HandleRecord* record);

constexpr DWORD ERROR_INVALID_HANDLE_CODE = 6;

}  // namespace platform_internal

namespace platform_internal {

// The NDIS devices that CreateFileW opens by name (ndis.cpp): true when path names one,
// and then *handle is the opened device or INVALID_HANDLE_VALUE.
bool OpenNamedDevice(LPCWSTR path, HANDLE* handle);

}  // namespace platform_internal
