/*
 * Builds a comma-separated list of the wireless adapters. The constructor opens the NDISUIO driver
 * and keeps its handle for the object's life, while GetAdapters opens the NDIS device anew for
 * each list. Each name from that list is first held against the skipped names, then handed to
 * IsWireless, which answers from a fixed list or asks the driver. A driver that did not open is no
 * error for the list: the fixed names still pass. The steps are reported through PeekTrace.
 */
#include "discovery/wifi_peek.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cwchar>
#include <string>

#include "core/diagnostics.h"
#include "core/text_helpers.h"
#include "platform/ndis.h"

namespace {

// The names lists of the NDIS device and the joined result each fit this many bytes.
constexpr DWORD NAMES_BUFFER_BYTES = 2048;
// Depends on the platform's WCHAR: 1024 characters at two bytes each, 512 at four. The reported
// length does not follow it and always counts two bytes.
constexpr DWORD NAMES_BUFFER_CHARACTERS = NAMES_BUFFER_BYTES / sizeof(WCHAR);
// Bytes that one character counts for in the reported length, as the caller counts them.
constexpr DWORD BYTES_PER_CHARACTER = 2;

// These pass without a query, and so even when the driver could not be opened.
const WCHAR* const HARD_CODED_WIRELESS[] = {L"TIACXWLN1", L"TNETWLN1"};
// Never LAN adapters: skipped before any query, tested in this order.
const WCHAR* const SKIPPED_ADAPTERS[] = {L"ASYNCMAC1", L"IRSIR1", L"L2TP1",     L"PPTP1",
                                         L"RNDISFN1",  L"WWAN1",  L"XSC1_IRDA1"};

// The array's size is deduced, so a name can be added to either list without changing a count.
template <size_t N>
bool IsOneOf(const WCHAR* name, const WCHAR* const (&names)[N]) {
    for (const WCHAR* candidate : names)
        if (SameIgnoringCase(name, candidate)) return true;
    return false;
}

}  // namespace

// Adds the line end itself, so formats come without one. Wide adapter names need %S.
void PeekTrace(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    DiagnosticVPrintf(format, arguments);
    va_end(arguments);
    DiagnosticPrintf("\n");
}

CWifiPeek::CWifiPeek() : driver_(nullptr) {
    InitializeCriticalSection(&lock_);
    // The result is not needed here: after a failure driver_ stays null, which the destructor and
    // IsWireless both cope with.
    OpenDriver();
}

CWifiPeek::~CWifiPeek() {
    if (driver_ != nullptr) CloseDriver();
    DeleteCriticalSection(&lock_);
}

bool CWifiPeek::OpenDriver() {
    // Opening again would overwrite the handle and leak the first one.
    if (driver_ != nullptr) {
        PeekTrace("%s: driver already opened!", "CWifiPeek::OpenDriver");
        return true;
    }
    HANDLE driver = CreateFileW(NDISUIO_DEVICE_NAME, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr);
    // CreateFileW reports failure with INVALID_HANDLE_VALUE, not null. Checking the local first
    // keeps null as the one mark of a closed driver in driver_.
    if (driver == INVALID_HANDLE_VALUE) {
        PeekTrace("%s: failed to open NDISUIO driver. Err: %d", "CWifiPeek::OpenDriver", int(GetLastError()));
        return false;
    }
    driver_ = driver;
    PeekTrace("%s: opened NDISUIO driver ok.", "CWifiPeek::OpenDriver");
    return true;
}

// Does not check the handle, so the caller makes sure that the driver is open.
void CWifiPeek::CloseDriver() {
    CloseHandle(driver_);
    driver_ = nullptr;
    PeekTrace("%s: closing driver.", "CWifiPeek::CloseDriver");
}

bool CWifiPeek::IsWireless(const WCHAR* name) {
    PeekTrace("%s starting...", "CWifiPeek::IsWireless");
    if (IsOneOf(name, HARD_CODED_WIRELESS)) {
        PeekTrace("adapter %S is hardcoded to be wireless", name);
        return true;
    }
    // One structure serves as both input and output: the driver's answer comes back in Data of the
    // same object.
    NDISUIO_QUERY_OID query{};
    query.Oid = OID_GEN_PHYSICAL_MEDIUM;
    query.ptcDeviceName = name;
    DWORD returned = 0;
    // Without the driver the handle is none, and the query fails like any other.
    if (!DeviceIoControl(driver_, IOCTL_NDISUIO_QUERY_OID_VALUE, &query, sizeof query, &query, sizeof query, &returned,
                         nullptr)) {
        PeekTrace("%s: cannot query adapter %S phys medium. Err: %d", "CWifiPeek::IsWireless", name,
                  int(GetLastError()));
        // An adapter that cannot be queried counts as not wireless and is left out; the list goes
        // on with the next one.
        return false;
    }
    // Puts the answer together from its bytes, lowest first, independent of alignment: 1, 0, 0, 0
    // gives 1 and 0, 1, 0, 0 gives 256.
    DWORD medium =
        DWORD(query.Data[0]) | DWORD(query.Data[1]) << 8 | DWORD(query.Data[2]) << 16 | DWORD(query.Data[3]) << 24;
    if (medium == NdisPhysicalMediumWirelessLan) {
        PeekTrace("%s: adapter %S is wireless.", "CWifiPeek::IsWireless", name);
        return true;
    }
    PeekTrace("%s: adapter %S is not wireless.", "CWifiPeek::IsWireless", name);
    return false;
}

bool CWifiPeek::GetAdapters(WCHAR* buffer, DWORD& length) {
    // Fewer than two bytes cannot hold even the terminator. Refusing here also guarantees that
    // room is at least 1 below, so room - 1 cannot wrap.
    if (buffer == nullptr || length < 2) {
        length = 0;
        return false;
    }
    // length is both input and output and is overwritten before the copy, so the caller's room is
    // saved first.
    const DWORD capacity = length;
    PeekTrace("%s starting...", "CWifiPeek::GetAdapters");
    EnterCriticalSection(&lock_);
    bool made = false;
    HANDLE ndis = CreateFileW(NDIS_DEVICE_NAME, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (ndis != INVALID_HANDLE_VALUE) {
        // One more character than the device may fill, so the walk always finds the
        // list's end inside the buffer.
        WCHAR names[NAMES_BUFFER_CHARACTERS + 1] = {};
        DWORD returned = 0;
        if (DeviceIoControl(ndis, IOCTL_NDIS_GET_ADAPTER_NAMES, nullptr, 0, names, NAMES_BUFFER_BYTES, &returned,
                            nullptr)) {
            std::wstring joined;
            DWORD joinedLength = 0;
            // The names lie one after another, each terminated, and an empty one ends the list.
            // With "lo" and "eth0" the walk advances by 3, then by 5, and stops at the empty name.
            for (const WCHAR* name = names; name < names + NAMES_BUFFER_CHARACTERS && *name != L'\0';
                 name += std::wcslen(name) + 1) {
                PeekTrace("%s: found adapter %S...", "CWifiPeek::GetAdapters", name);
                if (IsOneOf(name, SKIPPED_ADAPTERS)) continue;
                if (!IsWireless(name)) continue;
                if (!joined.empty()) {
                    joined += L',';
                    joinedLength += BYTES_PER_CHARACTER;
                }
                joined += name;
                joinedLength += BYTES_PER_CHARACTER * DWORD(std::wcslen(name));
                PeekTrace("%s: adapter ok: %S...", "CWifiPeek::GetAdapters", name);
            }
            // Set to the full length before any cut, and to 0 when no adapter passed. In that case
            // the buffer is not written, so a caller must look at the length before reading it.
            length = joinedLength;
            if (!joined.empty()) {
                // The capacity is counted as the caller counts it, two bytes a character;
                // a longer result is cut to fit and still terminated.
                size_t room = capacity / BYTES_PER_CHARACTER;
                // A capacity of 11 gives room for 5 characters, so at most 4 are copied and the
                // fifth place takes the terminator.
                size_t count = std::min(joined.size(), room - 1);
                std::wmemcpy(buffer, joined.data(), count);
                buffer[count] = L'\0';
            }
            // Reading the list is what counts as success, even if no adapter passed.
            made = true;
        }
        CloseHandle(ndis);
    }
    LeaveCriticalSection(&lock_);
    PeekTrace("%s finished.", "CWifiPeek::GetAdapters");
    return made;
}
