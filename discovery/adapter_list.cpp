#include "discovery/adapter_list.h"

#include <cstdio>
#include <cstring>

#include "core/diagnostics.h"
#include "platform/winbase.h"

namespace {

// One adapter's record: the first attempt asks for one adapter's room.
constexpr ULONG FIRST_LIST_BYTES = 640;

}  // namespace

// The first call only learns the size: whatever it returned, the second call, with the
// buffer now in hand, decides.
PIP_ADAPTER_INFO TakeAdapterList() {
    ULONG size = FIRST_LIST_BYTES;
    auto* list = static_cast<PIP_ADAPTER_INFO>(HeapAlloc(GetProcessHeap(), 0, size));
    if (list == nullptr) {
        DiagnosticPrintf("Error allocating memory needed to call GetAdaptersinfo\n");
        return nullptr;
    }
    if (GetAdaptersInfo(list, &size) == ERROR_BUFFER_OVERFLOW) {
        HeapFree(GetProcessHeap(), 0, list);
        list = static_cast<PIP_ADAPTER_INFO>(HeapAlloc(GetProcessHeap(), 0, size));
        if (list == nullptr) {
            DiagnosticPrintf("Error allocating memory needed to call GetAdaptersinfo\n");
            return nullptr;
        }
    }
    DWORD result = GetAdaptersInfo(list, &size);
    if (result != ERROR_SUCCESS) {
        DiagnosticPrintf("GetAdaptersInfo failed with error: %d\n", int(result));
        HeapFree(GetProcessHeap(), 0, list);
        return nullptr;
    }
    return list;
}

void ReleaseAdapterList(PIP_ADAPTER_INFO list) {
    if (list != nullptr) HeapFree(GetProcessHeap(), 0, list);
}

bool IsUsableAddress(const char* address) { return std::strlen(address) >= 7 && std::strcmp(address, "0.0.0.0") != 0; }
