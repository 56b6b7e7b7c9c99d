// Template of the main dialog (101), its menu bar (102) and menu (102).
#include "resources/resource_ids.h"
#include "resources/resource_parts.h"

// Placeholder until the dialog is laid out.
const DLGTEMPLATE mainDialogTemplate = {IDD_MAIN, WS_POPUP | WS_CAPTION | WS_SYSMENU, L"Pelican Courier", 161, 167, L"MS Shell Dlg", 8, nullptr, 0};
const MenuBarTemplate mainMenuBar = {IDR_MAIN_MENUBAR, nullptr, 0};
const MenuTemplate mainMenu = {IDR_MAIN_MENU, nullptr, 0};
