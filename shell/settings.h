// The program's settings under HKEY_CURRENT_USER\Software\Larkspur\PelicanCourier:
// "Directory" (store path), "IP" (last recipient) and "LastFile" (browser's directory).
#pragma once

#include <string>

#include "platform/windef.h"

extern const WCHAR settingsKeyPath[];

// Reads a text value; false when the key or value is missing or larger than
// limitBytes (counted two bytes a character with the terminator).
bool ReadSettingText(const WCHAR* name, DWORD limitBytes, std::wstring& text);
// Writes text as a value of dataBytes bytes (the text, its terminator, zero fill);
// false when the key cannot be created or the value not written.
bool WriteSettingText(const WCHAR* name, const std::wstring& text, DWORD dataBytes);
