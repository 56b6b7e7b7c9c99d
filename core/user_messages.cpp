// Texts by number, the Send/Stop switch and the error box: the last two through the face.
#include "core/user_messages.h"

#include <cstdarg>
#include <cwchar>

#include "core/app_state.h"
#include "core/face.h"
#include "platform/resources.h"

std::wstring LoadResString(UINT id) {
    WCHAR buffer[140];
    int length = LoadStringW(appState.instance, id, buffer, 140);
    return std::wstring(buffer, length > 0 ? size_t(length) : 0);
}

void SetSendEnabled(bool sendEnabled) { TheFace().SetSendEnabled(sendEnabled); }

void EnableSendUnlessSending() {
    // The receiver, a box of the receiver or of an address announcement must not offer
    // Send while a batch is on its way, Stop hidden.
    if (!appState.sending.load()) SetSendEnabled(true);
}

void ShowError(const std::wstring& text) {
    EnableSendUnlessSending();
    TheFace().ShowError(text);
}

std::wstring FormatText(const wchar_t* format, ...) {
    wchar_t buffer[1024];
    va_list args;
    va_start(args, format);
    int n = std::vswprintf(buffer, sizeof buffer / sizeof buffer[0], format, args);
    va_end(args);
    return n < 0 ? std::wstring() : std::wstring(buffer, size_t(n));
}
