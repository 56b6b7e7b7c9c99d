// Templates of the selection dialog (102), the file browser (109), the directory
// chooser (126), the chooser's question for a new folder's name (586) and their menu
// bars (115: Cancel and Ok; 133: Ok only).
//
// All three dialogs are made full-screen at set-up and lay their controls out again on
// every size change, so the positions here only matter until the first size message.
#include "resources/resource_ids.h"
#include "resources/resource_parts.h"

namespace {

const DialogItemTemplate selectionItems[] = {
    {IDC_SELECTION_LIST, CONTROL_LISTVIEW,
     WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_SHOWSELALWAYS | LVS_SORTASCENDING, nullptr, 7, 7,
     142, 143, 0},
    {IDC_DELETE, CONTROL_BUTTON, WS_CHILD | WS_VISIBLE | WS_TABSTOP, L"Delete", 7, 156, 66, 14, 0},
    {IDC_ADD, CONTROL_BUTTON, WS_CHILD | WS_VISIBLE | WS_TABSTOP, L"Add", 83, 156, 66, 14, 0},
};

// The browser orders its list itself (folders first, hidden entries last), so the list
// box does not sort; each item's size stands after a tab, in a column of its own.
const DialogItemTemplate browserItems[] = {
    {IDC_BROWSER_LIST, CONTROL_LISTBOX,
     WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | WS_VSCROLL | LBS_MULTIPLESEL | LBS_HASSTRINGS | LBS_NOTIFY |
         LBS_USETABSTOPS,
     nullptr, 7, 46, 147, 145, 0},
    {IDC_UP, CONTROL_BUTTON, WS_CHILD | WS_VISIBLE | WS_TABSTOP, L"Up", 7, 7, 147, 14, 0},
    {IDC_BROWSER_PATH, CONTROL_STATIC_TEXT, WS_CHILD | WS_VISIBLE | SS_LEFT, nullptr, 7, 25, 147, 18, 0},
    {IDC_HIDDEN_TOGGLE, CONTROL_BUTTON, WS_CHILD | WS_VISIBLE | WS_TABSTOP, nullptr, 7, 195, 147, 14, 0},
};

// The chooser's tree is created by the dialog itself at set-up, between the path line
// and the New folder button. The path lines have room for two lines: a long path wraps.
const DialogItemTemplate chooserItems[] = {
    {IDC_CHOOSER_PATH, CONTROL_STATIC_TEXT, WS_CHILD | WS_VISIBLE | SS_LEFT, nullptr, 7, 7, 142, 18, 0},
    {IDC_NEW_FOLDER, CONTROL_BUTTON, WS_CHILD | WS_VISIBLE | WS_TABSTOP, nullptr, 7, 156, 142, 14, 0},
};

const DialogItemTemplate newFolderItems[] = {
    {IDC_NEW_FOLDER_PROMPT, CONTROL_STATIC_TEXT, WS_CHILD | WS_VISIBLE | SS_LEFT, nullptr, 7, 7, 136, 26, 0},
    {IDC_NEW_FOLDER_NAME, CONTROL_EDIT, WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, nullptr, 7, 36,
     136, 14, 0},
    {1 /* Ok */, CONTROL_BUTTON, WS_CHILD | WS_VISIBLE | WS_TABSTOP, nullptr, 37, 56, 50, 14, 0},
    {2 /* Cancel */, CONTROL_BUTTON, WS_CHILD | WS_VISIBLE | WS_TABSTOP, nullptr, 93, 56, 50, 14, 0},
};

const MenuBarButtonTemplate cancelOkButtons[] = {
    {IDM_CANCEL, IDS_CANCEL, MENUBAR_BUTTON_ENABLED, 0, 0},
    {IDM_OK, IDS_OK, MENUBAR_BUTTON_ENABLED, 0, 0},
};

// Cancel is there but hidden: the selection dialog keeps every change at once, so the
// bar offers only "Ok".
const MenuBarButtonTemplate okButtons[] = {
    {IDM_CANCEL, IDS_CANCEL, MENUBAR_BUTTON_HIDDEN, 0, 0},
    {IDM_OK, IDS_OK, MENUBAR_BUTTON_ENABLED, 0, 0},
};

constexpr DWORD POPUP_STYLE = WS_POPUP | WS_CAPTION | WS_SYSMENU;

}  // namespace

const DLGTEMPLATE selectionDialogTemplate = {
    IDD_SELECTION,
    POPUP_STYLE,
    L"Dialog",
    156,
    177,
    L"MS Shell Dlg",
    8,
    selectionItems,
    int(sizeof selectionItems / sizeof selectionItems[0]),
};

const DLGTEMPLATE browserDialogTemplate = {
    IDD_BROWSER, POPUP_STYLE,  L"Dialog",
    161,         214,          L"MS Shell Dlg",
    8,           browserItems, int(sizeof browserItems / sizeof browserItems[0]),
};

const DLGTEMPLATE chooserDialogTemplate = {
    IDD_CHOOSER, POPUP_STYLE,  L"SelectDir",
    156,         177,          L"MS Shell Dlg",
    8,           chooserItems, int(sizeof chooserItems / sizeof chooserItems[0]),
};

// Not full-screen: a small question over the chooser.
const DLGTEMPLATE newFolderDialogTemplate = {
    IDD_NEW_FOLDER,
    POPUP_STYLE | DS_CENTER,
    L"",
    150,
    77,
    L"MS Shell Dlg",
    8,
    newFolderItems,
    int(sizeof newFolderItems / sizeof newFolderItems[0]),
};

const MenuBarTemplate cancelOkMenuBar = {
    IDR_CANCEL_OK_MENUBAR,
    cancelOkButtons,
    int(sizeof cancelOkButtons / sizeof cancelOkButtons[0]),
};

const MenuBarTemplate okMenuBar = {
    IDR_OK_MENUBAR,
    okButtons,
    int(sizeof okButtons / sizeof okButtons[0]),
};
