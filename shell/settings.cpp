// The three settings values, read and written as the handheld's registry holds them.
#include "shell/settings.h"

#include <algorithm>
#include <vector>

#include "platform/winreg.h"

const WCHAR settingsKeyPath[] = L"Software\\Larkspur\\PelicanCourier";

// The key is closed before the result is looked at, so a failed query leaves no handle open. On
// failure text keeps what it held.
bool ReadSettingText(const WCHAR* name, DWORD limitBytes, std::wstring& text) {
    HKEY key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, settingsKeyPath, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    // The zero character past the limit ends a value stored without its terminator.
    std::vector<WCHAR> buffer(limitBytes / 2 + 1, L'\0');
    DWORD size = limitBytes;
    DWORD type = 0;
    LONG result = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &size);
    RegCloseKey(key);
    if (result != ERROR_SUCCESS) return false;
    text.assign(buffer.data());
    return true;
}

bool WriteSettingText(const WCHAR* name, const std::wstring& text, DWORD dataBytes) {
    HKEY key;
    DWORD disposition;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, settingsKeyPath, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                        nullptr, &key, &disposition) != ERROR_SUCCESS)
        return false;
    // With dataBytes 10 the buffer holds six characters and "ab" is followed by zeros. A longer
    // text is cut to dataBytes / 2 characters, so dataBytes must count the terminator too.
    std::vector<WCHAR> data(dataBytes / 2 + 1, L'\0');
    text.copy(data.data(), std::min(text.size(), data.size() - 1));
    LONG result = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.data()), dataBytes);
    RegCloseKey(key);
    return result == ERROR_SUCCESS;
}
