// The selection dialog ("Select files"): shows appState.selection and lets the user take
// paths out of it (Delete, by the button or the key) or add more through the file
// browser. Every change takes effect at once, so all of its commands only close it.
#include "selection/selection_dialog.h"

#include <algorithm>
#include <vector>

#include "core/app_state.h"
#include "core/path_helpers.h"
#include "core/text_helpers.h"
#include "core/user_messages.h"
#include "platform/aygshell.h"
#include "platform/commctrl.h"
#include "platform/winbase.h"
#include "resources/resource_ids.h"
#include "selection/dialog_records.h"
#include "selection/file_browser.h"
#include "selection/list_view_cells.h"
#include "selection/pocket_dialog.h"

namespace {

enum SelectionColumn { COLUMN_NAME = 0, COLUMN_SIZE = 1, COLUMN_PATH = 2 };

// The state of one open selection dialog.
struct SelectionDialog {
    // The path each row stands for, in row order. Delete takes the marked rows' paths
    // from here rather than from the cells: a name that is not valid UTF-8 may not
    // survive the trip through the list's texts, and it must be found with its bytes
    // unchanged.
    std::vector<std::string> rowPaths;
};

// The part of the path before its name, cut where FileNameOf cuts, so that the Path
// column followed by the Name column reads as the whole path (a backslash is an
// ordinary character of a name here).
std::string DirectoryPartOf(const std::string& path) { return path.substr(0, path.size() - FileNameOf(path).size()); }

BOOL SetUpSelectionDialog(HWND dialog) {
    SetWindowTextW(dialog, LoadResString(IDS_SELECTION_TITLE).c_str());
    if (!SetUpPocketDialog(dialog, IDR_OK_MENUBAR)) return FALSE;
    SetDlgItemTextW(dialog, IDC_DELETE, LoadResString(IDS_DELETE).c_str());
    SetDlgItemTextW(dialog, IDC_ADD, LoadResString(IDS_ADD).c_str());

    HWND list = GetDlgItem(dialog, IDC_SELECTION_LIST);
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT);
    InsertListColumn(list, COLUMN_NAME, IDS_NAME, 135);
    InsertListColumn(list, COLUMN_SIZE, IDS_SIZE, 70);
    InsertListColumn(list, COLUMN_PATH, IDS_PATH, 200);
    FillSelectionList(dialog);
    return TRUE;
}

void LayOutSelectionDialog(HWND dialog, int width, int height) {
    RECT add{};
    GetWindowRect(GetDlgItem(dialog, IDC_ADD), &add);
    int buttonHeight = add.bottom - add.top;
    int half = (width - 6) / 2;
    int y = height - buttonHeight - 2;
    MoveWindow(GetDlgItem(dialog, IDC_DELETE), 2, y, half, buttonHeight, FALSE);
    MoveWindow(GetDlgItem(dialog, IDC_ADD), half + 4, y, half, buttonHeight, FALSE);
    MoveWindow(GetDlgItem(dialog, IDC_SELECTION_LIST), 2, 2, width - 4, height - buttonHeight - 6, FALSE);
}

// Takes the first selection entry equal to the path out and counts it off by what the
// path is now. A row whose path is no longer chosen (the second row of a duplicate
// whose only copy has gone) changes nothing.
void RemoveFromSelection(const std::string& path) {
    auto found = std::find(appState.selection.begin(), appState.selection.end(), path);
    if (found == appState.selection.end()) return;
    appState.selection.erase(found);
    if (IsDirectory(path))
        --appState.selectedFolders;
    else
        --appState.selectedFiles;
}

// The rows stay as they are while the marked ones are read; the refill afterwards
// shows the result (with no row marked, the refill alone).
void DeleteMarkedRows(HWND dialog) {
    HWND list = GetDlgItem(dialog, IDC_SELECTION_LIST);
    const std::vector<std::string>& rowPaths = DialogRecord<SelectionDialog>(dialog).rowPaths;
    std::vector<std::string> marked;
    for (int row = int(SendMessageW(list, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED));
         row >= 0 && size_t(row) < rowPaths.size();
         row = int(SendMessageW(list, LVM_GETNEXTITEM, WPARAM(row), LVNI_SELECTED)))
        marked.push_back(rowPaths[size_t(row)]);
    for (const std::string& path : marked) RemoveFromSelection(path);
    FillSelectionList(dialog);
}

// The icons and the rows' paths are the dialog's own; they go with it.
void CloseSelectionDialog(HWND dialog) {
    HWND list = GetDlgItem(dialog, IDC_SELECTION_LIST);
    HIMAGELIST icons = HIMAGELIST(SendMessageW(list, LVM_SETIMAGELIST, LVSIL_SMALL, 0));
    if (icons) ImageList_Destroy(icons);
    ForgetDialogRecord<SelectionDialog>(dialog);
    EndDialog(dialog, 0);
}

void AddThroughBrowser(HWND dialog) {
    HRSRC found = FindResourceW(appState.instance, MAKEINTRESOURCEW(IDD_BROWSER), RT_DIALOG);
    auto browserTemplate = static_cast<const DLGTEMPLATE*>(LoadResource(appState.instance, found));
    if (browserTemplate) DialogBoxIndirectParamW(appState.instance, browserTemplate, dialog, BrowserDialogProc, 0);
    // This dialog stands in for the main dialog again, whatever handled messages meanwhile.
    appState.mainDialog = dialog;
    FillSelectionList(dialog);
}

}  // namespace

INT_PTR SelectionDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // While this dialog is open it stands in for the main dialog, as the main dialog's
    // handler records itself in the same way.
    appState.mainDialog = dialog;
    switch (message) {
        case WM_INITDIALOG: return SetUpSelectionDialog(dialog);
        case WM_SIZE: LayOutSelectionDialog(dialog, LOWORD(lParam), HIWORD(lParam)); return FALSE;
        case WM_HOTKEY:
            // The Back key (Escape) closes the dialog like "Ok": there is nothing to undo.
            CloseSelectionDialog(dialog);
            return TRUE;
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                case IDOK:
                case IDCANCEL:
                case IDM_CANCEL:
                case IDM_OK: CloseSelectionDialog(dialog); return TRUE;
                case IDC_DELETE: DeleteMarkedRows(dialog); return TRUE;
                case IDC_ADD: AddThroughBrowser(dialog); return TRUE;
            }
            return FALSE;
        case WM_NOTIFY: {
            // The Delete key in the list does what the Delete button does.
            auto key = reinterpret_cast<const NMKEY*>(lParam);
            if (key == nullptr || key->hdr.code != NM_KEYDOWN || key->hdr.idFrom != IDC_SELECTION_LIST ||
                key->nVKey != VK_DELETE)
                return FALSE;
            DeleteMarkedRows(dialog);
            return TRUE;
        }
    }
    return FALSE;
}

void FillSelectionList(HWND dialog) {
    HWND list = GetDlgItem(dialog, IDC_SELECTION_LIST);
    SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
    std::vector<std::string>& rowPaths = DialogRecord<SelectionDialog>(dialog).rowPaths;
    rowPaths.clear();
    HIMAGELIST icons =
        ImageList_Create(GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), ILC_COLORDDB | ILC_MASK, 0, 1);

    for (const std::string& path : appState.selection) {
        std::wstring name = Widen(FileNameOf(path));
        std::wstring wide = Widen(path);

        // Each row names its own image; a path the shell finds no icon for shows none.
        int image = -1;
        if (HICON icon = GetSmallShellIcon(wide)) {
            image = ImageList_ReplaceIcon(icons, -1, icon);
            DestroyIcon(icon);
        }

        // Rows are added in the order the paths were chosen, each with its name.
        LVITEMW item{};
        item.mask = LVIF_TEXT | LVIF_IMAGE;
        item.iItem = int(rowPaths.size());
        item.pszText = const_cast<LPWSTR>(name.c_str());
        item.iImage = image;
        int row = int(SendMessageW(list, LVM_INSERTITEMW, 0, LPARAM(&item)));
        if (row < 0 || size_t(row) > rowPaths.size()) continue;
        rowPaths.insert(rowPaths.begin() + row, path);

        int64_t size = FileSizeOf(path);
        if (size >= 0) SetListCell(list, row, COLUMN_SIZE, FormatSize(size));
        SetListCell(list, row, COLUMN_PATH, Widen(DirectoryPartOf(path)));
    }

    HIMAGELIST previous = HIMAGELIST(SendMessageW(list, LVM_SETIMAGELIST, LVSIL_SMALL, LPARAM(icons)));
    if (previous && previous != icons) ImageList_Destroy(previous);
}

void RefillOpenSelectionLists() {
    std::vector<HWND> open;
    {
        auto& records = dialog_records::RecordsOf<SelectionDialog>();
        std::lock_guard<std::mutex> held(records.lock);
        for (const auto& [dialog, record] : records.byWindow) open.push_back(dialog);
    }
    for (HWND dialog : open) FillSelectionList(dialog);
}

HICON GetSmallShellIcon(const std::wstring& path) {
    SHFILEINFOW info{};
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (!SHGetFileInfoW(path.c_str(), attributes, &info, sizeof info,
                        SHGFI_SYSICONINDEX | SHGFI_ICON | SHGFI_SMALLICON))
        return nullptr;
    return info.hIcon;
}
