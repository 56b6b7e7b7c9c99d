/*
 * Picks the paths out of a command line, hands them to a running window as one WM_COPYDATA
 * message, and joins them to the selection there. ForwardStartPaths sends what OnStartMessage
 * receives in the other instance; that parses the bytes, lets SelectStartPaths join the paths and
 * shows the line of refusals it returns. The selection in appState is shared with the selection
 * dialog, whose open lists are refilled when it has grown.
 */
#include "shell/start_paths.h"

#include <algorithm>

#include "core/app_state.h"
#include "core/path_helpers.h"
#include "core/selection_join.h"
#include "core/text_helpers.h"
#include "core/user_messages.h"
#include "resources/resource_ids.h"
#include "selection/pocket_dialog.h"
#include "selection/selection_dialog.h"

namespace {

// The text with the refused paths in place of its %ls, one after the other.
std::wstring RefusedLine(const std::wstring& text, const std::vector<std::string>& refused) {
    std::wstring names;
    for (const std::string& path : refused) names += (names.empty() ? L"" : L", ") + Widen(path);
    return FormatText(text.c_str(), names.c_str());
}

}  // namespace

std::vector<std::string> StartPathsFrom(const std::vector<std::string>& arguments) {
    std::vector<std::string> paths;
    for (const std::string& argument : arguments)
        if (argument.rfind("--", 0) != 0) paths.push_back(argument);
    return paths;
}

bool ForwardStartPaths(HWND running, const StartMessage& message) {
    std::string bytes = EncodeStartMessage(message);
    if (bytes.empty()) return false;
    // SendMessageW returns only after the window has handled the message, so the local bytes live
    // long enough.
    COPYDATASTRUCT data{START_MESSAGE_COPYDATA, DWORD(bytes.size()), bytes.data()};
    return SendMessageW(running, WM_COPYDATA, 0, LPARAM(&data)) != 0;
}

std::wstring SelectStartPaths(const StartMessage& message) {
    std::vector<std::string> missing;
    std::vector<std::string> tooLong;
    size_t joined = appState.selection.size();
    for (const std::string& given : message.paths) {
        // Without a working folder (it was removed) a relative path stays as given: it
        // is not found.
        bool relative = given.empty() || given[0] != '/';
        std::string path =
            relative && message.workingFolder.empty() ? given : ChosenPathFrom(given, message.workingFolder);
        bool folder = IsDirectory(path);
        if (path.empty() || (!folder && FileSizeOf(path) < 0)) {
            missing.push_back(given);
            continue;
        }
        // The limit counts the bytes of the path as made absolute, so a short relative path can
        // exceed it; that longer form is the one named.
        if (path.size() > MAX_SELECTION_BYTES) {
            tooLong.push_back(path);
            continue;
        }
        JoinToSelection(path);
    }
    // A selection dialog open meanwhile shows its own copy of the list: it is redrawn.
    if (appState.selection.size() != joined) RefillOpenSelectionLists();
    std::wstring line;
    if (!missing.empty()) line = RefusedLine(LoadResString(IDS_START_PATH_NOT_FOUND), missing);
    if (!tooLong.empty()) {
        // This first formatting fills in the limit and puts %ls back in the text, where
        // RefusedLine then puts the names.
        std::wstring text =
            FormatText(LoadResString(IDS_START_PATH_TOO_LONG).c_str(), int(MAX_SELECTION_BYTES), L"%ls");
        line += (line.empty() ? L"" : L"; ") + RefusedLine(text, tooLong);
    }
    return line;
}

INT_PTR OnStartMessage(HWND dialog, const COPYDATASTRUCT* data) {
    if (data == nullptr || data->dwData != START_MESSAGE_COPYDATA) return FALSE;
    StartMessage message;
    if (!ParseStartMessage(static_cast<const uint8_t*>(data->lpData), data->cbData, &message)) return FALSE;
    std::wstring refused = SelectStartPaths(message);
    if (!refused.empty()) SetDlgItemTextW(dialog, IDC_STATUS, refused.c_str());
    BringWindowForward(dialog, message.activationToken);
    // TRUE even when paths were refused: it tells the sender that the message was taken, not that
    // everything was selected.
    return TRUE;
}
