// Which network adapters are wireless LAN adapters, asked of the NDIS layer.
#pragma once

#include "platform/winbase.h"

// Prints the formatted message and a line end to the standard output. %s takes an
// 8-bit text, %S a wide one.
void PeekTrace(const char* format, ...);

// One object serves one caller for the length of one call: its constructor opens the
// NDIS user-mode I/O driver, its destructor closes it.
class CWifiPeek {
public:
    CWifiPeek();
    ~CWifiPeek();
    CWifiPeek(const CWifiPeek&) = delete;
    CWifiPeek& operator=(const CWifiPeek&) = delete;

    bool OpenDriver();
    void CloseDriver();
    bool IsWireless(const WCHAR* name);
    // Fills buffer with the comma-joined names of the wireless adapters. length: in, the
    // buffer's capacity in bytes; out, the joined list's length in bytes (two per
    // character, the terminator not counted). True when the list could be made, even
    // empty; with no name passing, buffer is left as it was. On a false result from the
    // devices, length is left as it came in.
    bool GetAdapters(WCHAR* buffer, DWORD& length);

private:
    CRITICAL_SECTION lock_;
    HANDLE driver_;
};
