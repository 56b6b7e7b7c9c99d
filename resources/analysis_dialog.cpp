// Template of the "Wait..." dialog (127): a message, a progress bar and Cancel.
#include "resources/resource_ids.h"
#include "resources/resource_parts.h"

namespace {

// Cancel's id 2 is the value of IDCANCEL, the id a dialog's handler gets in WM_COMMAND for it.
const DialogItemTemplate analysisItems[] = {
    {IDC_ANALYSIS_MESSAGE, CONTROL_STATIC_TEXT, WS_CHILD | WS_VISIBLE | SS_LEFT,
     L"Analyzing selected files and foldes...", 7, 7, 91, 18, 0},
    {IDC_ANALYSIS_PROGRESS, CONTROL_PROGRESS, WS_CHILD | WS_VISIBLE | WS_BORDER, nullptr, 7, 32, 91, 8, 0},
    {2, CONTROL_BUTTON, WS_CHILD | WS_VISIBLE | WS_TABSTOP, L"Cancel", 24, 49, 50, 14, 0},
};

}  // namespace

// The size must be kept in step with the items by hand: 7 + 91 + 7 gives the width 105, 49 + 14 +
// 7 the height 70; the item count follows the array by itself.
const DLGTEMPLATE analysisDialogTemplate = {
    IDD_ANALYSIS,
    WS_POPUP | WS_CAPTION | DS_CENTER,
    L"Wait...",
    105,
    70,
    L"MS Shell Dlg",
    8,
    analysisItems,
    int(sizeof analysisItems / sizeof analysisItems[0]),
};
