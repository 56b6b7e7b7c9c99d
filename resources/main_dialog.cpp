// Template of the main dialog (101), its menu bar (102) and menu (102).
#include "resources/resource_ids.h"
#include "resources/resource_parts.h"

namespace {

constexpr DWORD CHILD = WS_CHILD | WS_VISIBLE;
constexpr DWORD EDIT_READ_ONLY = CHILD | ES_READONLY | ES_AUTOHSCROLL;
constexpr DWORD BUTTON = CHILD | WS_TABSTOP;
// The banner's pieces are empty and tiny until the banner thread lays them out.
constexpr DWORD BANNER_TEXT = CHILD | SS_CENTER | SS_NOTIFY;

// In template order, which is also the tab order.
const DialogItemTemplate mainDialogItems[] = {
    {IDC_OWN_IP, CONTROL_EDIT, EDIT_READ_ONLY | WS_TABSTOP, L"", 65, 7, 89, 14, 0},
    // Typed into, or filled from the list of the peers heard (shell/main_peers.cpp).
    {IDC_RECIPIENT, CONTROL_COMBOBOX, CHILD | WS_TABSTOP | CBS_DROPDOWN, L"", 65, 23, 71, 14, 0},
    {IDC_CHOOSE_FILES, CONTROL_BUTTON, BUTTON, L"...", 139, 43, 15, 14, 0},
    {IDC_STOP, CONTROL_BUTTON, BUTTON, L"Stop", 7, 61, 68, 14, 0},
    {IDC_SEND, CONTROL_BUTTON, BUTTON, L"Send file", 86, 61, 68, 14, 0},
    {IDC_STORE_PATH, CONTROL_EDIT, EDIT_READ_ONLY | WS_BORDER | WS_TABSTOP, L"", 7, 90, 127, 14, 0},
    {IDC_CHOOSE_DIRECTORY, CONTROL_BUTTON, BUTTON, L"...", 139, 90, 15, 14, 0},
    // Two lines: a result that is not a success names its reason on the second.
    {IDC_STATUS, CONTROL_STATIC_TEXT, CHILD | SS_LEFT, L"", 7, 111, 147, 18, 0},
    {IDC_PROGRESS, CONTROL_PROGRESS, CHILD | WS_BORDER | PBS_SMOOTH, nullptr, 7, 131, 147, 6, 0},
    // Under the bar: a running batch's percent, files and time left; empty at rest.
    {IDC_PROGRESS_LINE, CONTROL_STATIC_TEXT, CHILD | SS_LEFT, L"", 7, 140, 147, 8, 0},
    {IDC_OWN_IP_LABEL, CONTROL_STATIC_TEXT, CHILD | SS_LEFT, L"Your IP:", 7, 10, 40, 8, 0},
    {IDC_RECIPIENT_LABEL, CONTROL_STATIC_TEXT, CHILD | SS_LEFT, L"Recepient IP:", 7, 26, 53, 8, 0},
    {IDC_STORE_PATH_LABEL, CONTROL_STATIC_TEXT, CHILD | SS_LEFT, L"File store path:", 7, 80, 147, 8, 0},
    {IDC_SELECTION_LINE, CONTROL_STATIC_TEXT, CHILD | SS_CENTER, L"", 7, 46, 124, 8, 0},
    {IDC_BANNER_TITLE, CONTROL_STATIC_TEXT, BANNER_TEXT, L"", 7, 156, 10, 8, 0},
    {IDC_BANNER_CONTENT, CONTROL_STATIC_TEXT, BANNER_TEXT, L"", 73, 156, 10, 8, 0},
    {IDC_BANNER_PICTURE, CONTROL_STATIC_PICTURE, CHILD | SS_NOTIFY, nullptr, 139, 151, 15, 13, 0},
    {IDC_REQUEST_IP, CONTROL_STATIC_PICTURE, CHILD | SS_NOTIFY | WS_TABSTOP | SS_SUNKEN, nullptr, 141, 24, 16, 16,
     IDB_REQUEST_IP},
};

const MenuBarButtonTemplate mainMenuBarButtons[] = {
    {IDM_EXIT, IDS_EXIT, MENUBAR_BUTTON_ENABLED, 0, 0},
    // "Menu" drops down the second entry of menu 102.
    {IDM_MENU, IDS_MENU, MENUBAR_BUTTON_ENABLED, IDR_MAIN_MENU, 1},
};

// The texts here are the resource's own; the dialog's set-up replaces them with the
// string table's.
const MenuItemTemplate commandMenuItems[] = {
    {IDM_CHOOSE_FILES, L"Select file"},
    {IDM_SEND, L"Send file"},
    {IDM_STOP, L"Stop"},
    {IDM_REQUEST_IP, L"Request IP"},
    {IDM_CHOOSE_DIRECTORY, L"Select directory"},
    {IDM_ABOUT, L"About"},
    // The desktop's commands, after the six.
    {IDM_HISTORY, L"Received batches"},
    {IDM_PAUSE_RECEIVING, L"Pause receiving"},
};

// The first entry stands for the "Exit" soft key, which is a plain button and drops
// nothing down.
const PopupTemplate mainMenuPopups[] = {
    {L"Exit", nullptr, 0},
    {L"Menu", commandMenuItems, int(sizeof commandMenuItems / sizeof commandMenuItems[0])},
};

}  // namespace

// The desktop's sizing frame: the window resizes, and its controls follow (main_layout.cpp).
const DLGTEMPLATE mainDialogTemplate = {
    IDD_MAIN,
    WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME,
    L"Pelican Courier",
    161,
    167,
    L"MS Shell Dlg",
    8,
    mainDialogItems,
    int(sizeof mainDialogItems / sizeof mainDialogItems[0]),
};
const MenuBarTemplate mainMenuBar = {
    IDR_MAIN_MENUBAR,
    mainMenuBarButtons,
    int(sizeof mainMenuBarButtons / sizeof mainMenuBarButtons[0]),
};
const MenuTemplate mainMenu = {
    IDR_MAIN_MENU,
    mainMenuPopups,
    int(sizeof mainMenuPopups / sizeof mainMenuPopups[0]),
};
