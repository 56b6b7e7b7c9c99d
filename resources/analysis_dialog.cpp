// Template of the "Wait..." dialog (127).
#include "resources/resource_ids.h"
#include "resources/resource_parts.h"

// Placeholder until the dialog is laid out.
const DLGTEMPLATE analysisDialogTemplate = {IDD_ANALYSIS, WS_POPUP | WS_CAPTION | DS_CENTER, L"Wait...", 105, 70, L"MS Shell Dlg", 8, nullptr, 0};
