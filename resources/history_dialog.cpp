// Template of the received batches' window (520): the list of batches, a line for a
// note under it and "Open folder". Its menu bar is the selection dialog's "Ok" (133).
//
// The window is made full-screen at set-up and lays its controls out again on every
// size change, so the positions here only matter until the first size message.
#include "resources/resource_ids.h"
#include "resources/resource_parts.h"

namespace {

const DialogItemTemplate historyItems[] = {
    {IDC_HISTORY_LIST, CONTROL_LISTVIEW,
     WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_SHOWSELALWAYS, nullptr, 7, 7, 142, 127, 0},
    {IDC_HISTORY_NOTE, CONTROL_STATIC_TEXT, WS_CHILD | WS_VISIBLE | SS_LEFT, nullptr, 7, 138, 142, 14, 0},
    {IDC_OPEN_FOLDER, CONTROL_BUTTON, WS_CHILD | WS_VISIBLE | WS_TABSTOP, L"Open folder", 7, 156, 142, 14, 0},
};

}  // namespace

const DLGTEMPLATE historyDialogTemplate = {
    IDD_HISTORY,
    WS_POPUP | WS_CAPTION | WS_SYSMENU,
    L"Received batches",
    156,
    177,
    L"MS Shell Dlg",
    8,
    historyItems,
    int(sizeof historyItems / sizeof historyItems[0]),
};
