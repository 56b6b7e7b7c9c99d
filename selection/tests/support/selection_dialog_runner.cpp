/*
 * Drives modal dialogs from inside their own message loop. RunDialog sets a hook that hands each
 * dialog to its driver, then blocks until the dialog ends. The hook and the message box answerer
 * belong to the platform layer, so RunDialog and BoxRecorder each take theirs away again when
 * done.
 */
#include "selection/tests/support/selection_dialog_runner.h"

#include <vector>

#include "core/app_state.h"
#include "platform/commctrl.h"
#include "platform/entry.h"
#include "platform/resources.h"
#include "platform/testing.h"

INT_PTR RunDialog(WORD templateId, DLGPROC handler, HWND owner, const std::map<WORD, DialogDriver>& drivers) {
    platform_testing::SetDialogHook([&drivers](HWND dialog, WORD id) {
        auto driver = drivers.find(id);
        if (driver != drivers.end()) driver->second(dialog);
        // The driver may have ended or destroyed its dialog already, so both are ruled out before
        // the closing command is sent.
        if (IsWindow(dialog) && !DialogEnded(dialog)) SendCommand(dialog, IDCANCEL);
    });
    INT_PTR result = DialogBoxParamW(appState.instance, MAKEINTRESOURCEW(templateId), owner, handler, 0);
    platform_testing::SetDialogHook(nullptr);
    return result;
}

bool DialogEnded(HWND dialog) {
    INT_PTR code = 0;
    return platform_testing::DialogEndCode(dialog, &code) || !IsWindowVisible(dialog);
}

void SendCommand(HWND dialog, int id, int code) {
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, code), LPARAM(GetDlgItem(dialog, id)));
}

BoxRecorder::BoxRecorder() {
    platform_testing::SetMessageBoxAnswerer([this](HWND, const std::wstring& text, const std::wstring& caption, UINT) {
        boxes.push_back({text, caption});
        return IDOK;
    });
}

BoxRecorder::~BoxRecorder() { platform_testing::SetMessageBoxAnswerer(nullptr); }

void UseProgramResources() { appState.instance = &programResources; }

std::wstring BrowserItemName(HWND list, int index) {
    // The length leaves out the terminating zero, hence one more character.
    std::vector<WCHAR> text(size_t(SendMessageW(list, LB_GETTEXTLEN, WPARAM(index), 0)) + 1, L'\0');
    SendMessageW(list, LB_GETTEXT, WPARAM(index), LPARAM(text.data()));
    std::wstring item = text.data();
    // Searching from the end keeps a tab that is part of the name.
    size_t tab = item.rfind(L'\t');
    return tab == std::wstring::npos ? item : item.substr(0, tab);
}

bool ShowsAs(const std::wstring& shown, const std::wstring& text) {
    if (shown.size() != text.size()) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        // For example U+DCE9 matches itself or U+FFFD, while an ordinary letter matches only
        // itself.
        bool undecodable = text[i] >= 0xDC80 && text[i] <= 0xDCFF;
        if (shown[i] != text[i] && !(undecodable && shown[i] == 0xFFFD)) return false;
    }
    return true;
}
