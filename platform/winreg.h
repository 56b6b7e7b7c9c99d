// The registry: HKEY_CURRENT_USER\Software\Larkspur\PelicanCourier is the INI file
// $XDG_CONFIG_HOME/Larkspur/PelicanCourier.conf, its values keys of [General]. Other
// keys do not exist.
//
// Sizes are counted as the handheld counts them: two bytes per character plus two for
// the terminator, whatever the size of WCHAR here. Values are REG_SZ texts; a value
// written with a larger size than its text is stored up to its first terminator.
#pragma once

#include "platform/windef.h"

#define HKEY_CURRENT_USER ((HKEY)(uintptr_t)0x80000001)
#define KEY_READ 0x20019
#define KEY_WRITE 0x20006
#define KEY_ALL_ACCESS 0xF003F
#define REG_OPTION_NON_VOLATILE 0
#define REG_SZ 1
#define REG_CREATED_NEW_KEY 1
#define REG_OPENED_EXISTING_KEY 2

LONG RegOpenKeyExW(HKEY parent, LPCWSTR subKey, DWORD options, DWORD access, HKEY* result);
LONG RegCreateKeyExW(HKEY parent, LPCWSTR subKey, DWORD reserved, LPWSTR className, DWORD options, DWORD access,
                     void* security, HKEY* result, DWORD* disposition);
// size in: room in bytes (as counted above); out: the value's size. ERROR_MORE_DATA when
// the value does not fit (nothing is copied), ERROR_FILE_NOT_FOUND when it is absent.
LONG RegQueryValueExW(HKEY key, LPCWSTR name, DWORD* reserved, DWORD* type, BYTE* data, DWORD* size);
// data: WCHAR text; size in bytes as counted above.
LONG RegSetValueExW(HKEY key, LPCWSTR name, DWORD reserved, DWORD type, const BYTE* data, DWORD size);
LONG RegCloseKey(HKEY key);
