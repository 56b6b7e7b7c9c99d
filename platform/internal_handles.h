// The records behind HANDLE values that the layer hands out. Every record begins with
// a tag, so CloseHandle and the other calls can tell what a handle is and refuse a
// pointer that is not one of theirs (null and INVALID_HANDLE_VALUE never are).
#pragma once

#include <dirent.h>

#include <string>

#include "platform/windef.h"

namespace platform_internal {

constexpr uint32_t HANDLE_TAG = 0x50434831;  // "PCH1"

enum HandleKind { HANDLE_FILE, HANDLE_FIND, HANDLE_THREAD, HANDLE_EVENT };

struct HandleRecord {
    uint32_t tag = HANDLE_TAG;
    HandleKind kind;
    int fd = -1;             // HANDLE_FILE
    DIR* directory = nullptr;  // HANDLE_FIND
    std::string name;        // HANDLE_FIND: the listed directory
};

// The record of a handle of that kind, or null (last error ERROR_INVALID_HANDLE).
HandleRecord* RecordOf(HANDLE handle, HandleKind kind);
HANDLE NewHandle(HandleKind kind);
// Releases what the record holds (never retrying close) and the record itself.
BOOL ReleaseHandle(HandleRecord* record);

constexpr DWORD ERROR_INVALID_HANDLE_CODE = 6;

}  // namespace platform_internal
