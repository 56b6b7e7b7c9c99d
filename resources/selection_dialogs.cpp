// Templates of the selection dialog (102), the file browser (109), the directory
// chooser (126) and their menu bars (115: Cancel and Ok; 133: Ok only).
#include "resources/resource_ids.h"
#include "resources/resource_parts.h"

// Placeholder until the dialogs are laid out.
const DLGTEMPLATE selectionDialogTemplate = {IDD_SELECTION, WS_POPUP | WS_CAPTION | WS_SYSMENU, L"Dialog", 156, 177, L"MS Shell Dlg", 8, nullptr, 0};
const DLGTEMPLATE browserDialogTemplate = {IDD_BROWSER, WS_POPUP | WS_CAPTION | WS_SYSMENU, L"Dialog", 161, 214, L"MS Shell Dlg", 8, nullptr, 0};
const DLGTEMPLATE chooserDialogTemplate = {IDD_CHOOSER, WS_POPUP | WS_CAPTION | WS_SYSMENU, L"SelectDir", 156, 177, L"MS Shell Dlg", 8, nullptr, 0};
const MenuBarTemplate cancelOkMenuBar = {IDR_CANCEL_OK_MENUBAR, nullptr, 0};
const MenuBarTemplate okMenuBar = {IDR_OK_MENUBAR, nullptr, 0};
