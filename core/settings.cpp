// The settings values, read and written as the handheld's registry holds them.
#include "core/settings.h"

#include <algorithm>
#include <vector>

#include "core/remembered_peers.h"
#include "platform/winreg.h"

const WCHAR settingsKeyPath[] = L"Software\\Larkspur\\PelicanCourier";

const Setting directorySetting{L"Directory", 522, 520};
const Setting ipSetting{L"IP", 100, 66};
const Setting lastFileSetting{L"LastFile", 522, 520};
// Two bytes a character: one digit and its terminator make 4.
const Setting receivingPausedSetting{L"ReceivingPaused", 4, 4};
// 50 addresses of 16 characters make 800, so with the terminator both sizes are 1602 bytes.
const Setting peersSetting{L"Peers", DWORD(REMEMBERED_PEERS_TEXT_MAX) * 2 + 2,
                           DWORD(REMEMBERED_PEERS_TEXT_MAX) * 2 + 2};
const Setting showHiddenSetting{L"ShowHidden", 8, 4};

bool ReadSettingText(const Setting& setting, std::wstring& text) {
    const DWORD limitBytes = setting.readLimitBytes;
    HKEY key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, settingsKeyPath, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    // Half the limit is its count of characters. The extra zero element ends the text even when
    // the stored value fills the limit.
    std::vector<WCHAR> buffer(limitBytes / 2 + 1, L'\0');
    // Goes in as the room available, so a larger value makes the query fail instead of being cut.
    DWORD size = limitBytes;
    DWORD type = 0;
    LONG result = RegQueryValueExW(key, setting.name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &size);
    RegCloseKey(key);
    if (result != ERROR_SUCCESS) return false;
    // Stops at the first zero, so the fill stored behind a short text does not become part of it.
    text.assign(buffer.data());
    return true;
}

bool WriteSettingText(const Setting& setting, const std::wstring& text) {
    const DWORD dataBytes = setting.writeBytes;
    HKEY key;
    DWORD disposition;
    // Opens the key if it exists and creates it otherwise, so a first write needs no preparation.
    if (RegCreateKeyExW(HKEY_CURRENT_USER, settingsKeyPath, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr,
                        &key, &disposition) != ERROR_SUCCESS)
        return false;
    std::vector<WCHAR> data(dataBytes / 2 + 1, L'\0');
    // copy adds no terminator: the zeros already in the buffer follow a shorter text. A longer one
    // is cut to the buffer.
    text.copy(data.data(), std::min(text.size(), data.size() - 1));
    LONG result = RegSetValueExW(key, setting.name, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.data()), dataBytes);
    RegCloseKey(key);
    return result == ERROR_SUCCESS;
}
