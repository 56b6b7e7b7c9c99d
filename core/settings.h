// The program's settings under HKEY_CURRENT_USER\Software\Larkspur\PelicanCourier, and
// everything that is known of them: each value's name, how many bytes a read takes at
// most and how many bytes a write stores.
#pragma once

#include <string>

#include "platform/windef.h"

extern const WCHAR settingsKeyPath[];

// An IPv4 address in dotted form is at most 15 characters ("255.255.255.255"): the
// "IP" value, the recipient box and the own-address box all hold at most this many.
constexpr int ADDRESS_MAX_CHARACTERS = 15;

struct Setting {
    const WCHAR* name;
    DWORD readLimitBytes;  // a stored value larger than this is not read
    DWORD writeBytes;      // written as the text, its terminator and zero fill
};

extern const Setting directorySetting;  // "Directory": the store path
extern const Setting ipSetting;         // "IP": the last recipient
extern const Setting lastFileSetting;   // "LastFile": the file browser's directory
// "ReceivingPaused": "1" while the window's receiving is paused, "0" (or missing) else.
extern const Setting receivingPausedSetting;
// "Peers": the remembered peers (core/remembered_peers.h), room for the form's longest text.
extern const Setting peersSetting;
// "ShowHidden": "1" when the file browser lists hidden entries (names beginning with
// "."); missing or anything else: they are left out.
extern const Setting showHiddenSetting;

// Reads the value; false when the key or value is missing or larger than the setting's
// read limit (counted two bytes a character with the terminator).
bool ReadSettingText(const Setting& setting, std::wstring& text);
// Writes text as a value of the setting's write size; false when the key cannot be
// created or the value not written.
bool WriteSettingText(const Setting& setting, const std::wstring& text);
