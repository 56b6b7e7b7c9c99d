// Texts by number, the Send/Stop switch and the error box.
#include "core/user_messages.h"

#include <cstdarg>
#include <cwchar>

#include "core/app_state.h"
#include "core/settings.h"
#include "platform/aygshell.h"
#include "platform/resources.h"
#include "resources/resource_ids.h"

std::wstring LoadResString(UINT id) {
    WCHAR buffer[140];
    int length = LoadStringW(appState.instance, id, buffer, 140);
    return std::wstring(buffer, length > 0 ? size_t(length) : 0);
}

void SetSendEnabled(bool sendEnabled) {
    HWND dialog = appState.mainWindow.load();
    EnableMenuItem(appState.commandMenu, IDM_SEND, MF_BYCOMMAND | (sendEnabled ? MF_ENABLED : MF_GRAYED));
    EnableMenuItem(appState.commandMenu, IDM_STOP, MF_BYCOMMAND | (sendEnabled ? MF_GRAYED : MF_ENABLED));
    EnableWindow(GetDlgItem(dialog, IDC_SEND), sendEnabled);
    EnableWindow(GetDlgItem(dialog, IDC_STOP), !sendEnabled);
}

void EnableSendUnlessSending() {
    // The receiver, a box of the receiver or of an address announcement must not offer
    // Send while a batch is on its way, Stop hidden.
    if (!appState.sending.load()) SetSendEnabled(true);
}

void ShowError(const std::wstring& text) {
    EnableSendUnlessSending();
    MessageBoxW(appState.mainDialog.load(), text.c_str(), L"Error!", MB_OK | MB_TOPMOST | MB_ICONERROR);
}

std::wstring FormatText(const wchar_t* format, ...) {
    wchar_t buffer[1024];
    va_list args;
    va_start(args, format);
    int n = std::vswprintf(buffer, sizeof buffer / sizeof buffer[0], format, args);
    va_end(args);
    return n < 0 ? std::wstring() : std::wstring(buffer, size_t(n));
}

std::wstring AddressBoxText(HWND window, int id) {
    WCHAR text[ADDRESS_MAX_CHARACTERS + 1] = {};
    UINT length = GetDlgItemTextW(window, id, text, ADDRESS_MAX_CHARACTERS + 1);
    return std::wstring(text, length);
}
