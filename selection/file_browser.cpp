// The file browser: the one place where paths enter the selection. It shows one
// directory, browsePath, at a time; the user goes down by double-tapping a directory,
// up with "Up", marks entries and adds them with "Ok".
#include "selection/file_browser.h"

#include <vector>

#include "core/app_state.h"
#include "core/path_helpers.h"
#include "core/settings.h"
#include "core/text_helpers.h"
#include "core/user_messages.h"
#include "platform/aygshell.h"
#include "platform/commctrl.h"
#include "platform/winbase.h"
#include "resources/resource_ids.h"
#include "selection/dialog_records.h"
#include "selection/pocket_dialog.h"

namespace {

// Directories stand in the list as their name after this marker; no file name can
// begin with it.
constexpr wchar_t DIRECTORY_MARKER = L'/';
constexpr LONG BROWSER_FONT_HEIGHT = 22;

bool AtRoot() { return browsePath == L"/"; }

// The state of one open file browser.
struct BrowserDialog {
    // The texts of the list's items, in the list's order. Entries are read from here
    // rather than from the list: a name that is not valid UTF-8 may not survive the trip
    // through the list's texts, and it must be chosen with its bytes unchanged.
    std::vector<std::wstring> items;
};

std::wstring ItemText(HWND dialog, LRESULT index) {
    const BrowserDialog* browser = FindDialogRecord<BrowserDialog>(dialog);
    if (browser == nullptr || index < 0 || size_t(index) >= browser->items.size()) return std::wstring();
    return browser->items[size_t(index)];
}

// The items go with the dialog.
void EndBrowser(HWND dialog) {
    ForgetDialogRecord<BrowserDialog>(dialog);
    EndDialog(dialog, 0);
}

void RefillBrowserList(HWND dialog) {
    SendMessageW(GetDlgItem(dialog, IDC_BROWSER_LIST), LB_RESETCONTENT, 0, 0);
    FillBrowserList(dialog);
}

// The entries are easier to hit in a larger font. The font is made once and kept for
// every later opening.
void EnlargeListFont(HWND list) {
    static HFONT largeFont = nullptr;
    if (!largeFont) {
        LOGFONTW description{};
        HFONT current = HFONT(SendMessageW(list, WM_GETFONT, 0, 0));
        if (current) GetObjectW(current, sizeof description, &description);
        description.lfHeight = BROWSER_FONT_HEIGHT;
        if (description.lfWeight == 0) description.lfWeight = FW_NORMAL;
        largeFont = CreateFontIndirectW(&description);
    }
    SendMessageW(list, WM_SETFONT, WPARAM(largeFont), TRUE);
}

// A remembered path that names a file opens at the file's directory; one that is gone,
// empty or not absolute opens at the root.
void SettleBrowsePath() {
    if (browsePath.empty() || browsePath.back() != L'/') BrowseUp();
    if (AtRoot()) return;
    if (browsePath.empty() || browsePath.front() != L'/' || browsePath.size() > MAX_DIRECTORY_CHARS ||
        !DirectoryHasEntries(browsePath))
        browsePath = L"/";
}

BOOL SetUpBrowser(HWND dialog) {
    if (!SetUpPocketDialog(dialog, IDR_CANCEL_OK_MENUBAR)) return FALSE;
    EnlargeListFont(GetDlgItem(dialog, IDC_BROWSER_LIST));
    SetDlgItemTextW(dialog, IDC_UP, LoadResString(IDS_UP).c_str());
    SettleBrowsePath();
    FillBrowserList(dialog);
    return TRUE;
}

void LayOutBrowser(HWND dialog, int width, int height) {
    HWND up = GetDlgItem(dialog, IDC_UP);
    RECT rect{};
    GetWindowRect(up, &rect);
    int upHeight = rect.bottom - rect.top;
    MoveWindow(up, 2, 2, width - 4, upHeight, FALSE);
    MoveWindow(GetDlgItem(dialog, IDC_BROWSER_LIST), 2, upHeight + 4, width - 4, height - upHeight - 6, FALSE);
}

// A double-tap: goes down into the tapped directory; a tapped file does nothing.
void EnterTappedDirectory(HWND dialog) {
    HWND list = GetDlgItem(dialog, IDC_BROWSER_LIST);
    LRESULT tapped = SendMessageW(list, LB_GETCURSEL, 0, 0);
    if (tapped == LB_ERR) return;
    std::wstring text = ItemText(dialog, tapped);
    if (text.empty() || text.front() != DIRECTORY_MARKER) return;

    std::wstring entered = browsePath;
    if (!entered.empty()) entered.pop_back();
    entered += text + L"/";
    if (entered.size() > MAX_DIRECTORY_CHARS) {
        ShowDialogError(dialog, L"This folder cannot be opened: its path would be longer than " +
                                    std::to_wstring(MAX_DIRECTORY_CHARS) + L" characters.\n" + entered);
        return;
    }
    browsePath = entered;
    RefillBrowserList(dialog);
}

// Remembers the directory for the next opening and appends every marked entry to the
// selection, in the list's order. Duplicates are added again: the same file may be
// sent twice. An entry whose path would not fit a selection entry is left out, and the
// user is told which.
void AddMarkedEntries(HWND dialog) {
    WriteSettingText(lastFileSetting, browsePath);

    HWND list = GetDlgItem(dialog, IDC_BROWSER_LIST);
    LRESULT marked = SendMessageW(list, LB_GETSELCOUNT, 0, 0);
    if (marked <= 0) return;
    std::vector<int> indexes(size_t(marked), 0);
    LRESULT got = SendMessageW(list, LB_GETSELITEMS, WPARAM(marked), LPARAM(indexes.data()));
    indexes.resize(got < 0 ? 0 : std::min(size_t(got), indexes.size()));

    std::wstring refused;
    for (int index : indexes) {
        std::wstring name = ItemText(dialog, index);
        if (!name.empty() && name.front() == DIRECTORY_MARKER) name.erase(0, 1);
        std::wstring wide = browsePath + name;
        std::string path = Narrow(wide);
        if (path.size() > MAX_SELECTION_BYTES) {
            refused += L"\n" + wide;
            continue;
        }
        appState.selection.push_back(path);
        if (IsDirectory(path))
            ++appState.selectedFolders;
        else
            ++appState.selectedFiles;
    }
    if (!refused.empty())
        ShowDialogError(dialog, L"Not added, because their paths would be longer than " +
                                    std::to_wstring(MAX_SELECTION_BYTES) + L" bytes:" + refused);
}

}  // namespace

INT_PTR BrowserDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: return SetUpBrowser(dialog);
        case WM_SIZE: LayOutBrowser(dialog, LOWORD(lParam), HIWORD(lParam)); return FALSE;
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                case IDOK:
                case IDM_OK:
                    AddMarkedEntries(dialog);
                    EndBrowser(dialog);
                    return TRUE;
                case IDCANCEL:
                case IDM_CANCEL: EndBrowser(dialog); return TRUE;
                case IDC_BROWSER_LIST:
                    if (HIWORD(wParam) == LBN_DBLCLK) EnterTappedDirectory(dialog);
                    return TRUE;
                case IDC_UP:
                    BrowseUp();
                    RefillBrowserList(dialog);
                    return TRUE;
            }
            return FALSE;
    }
    return FALSE;
}

void FillBrowserList(HWND dialog) {
    HWND list = GetDlgItem(dialog, IDC_BROWSER_LIST);
    std::vector<std::wstring>& items = DialogRecord<BrowserDialog>(dialog).items;
    items.clear();
    std::wstring pattern = browsePath + L"*";
    WIN32_FIND_DATAW entry{};
    HANDLE listing = FindFirstFileW(pattern.c_str(), &entry);
    if (listing != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = entry.cFileName;
            if (name == L"." || name == L"..") continue;
            std::wstring text = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? DIRECTORY_MARKER + name : name;
            // The list files the item in its sorted place and says where.
            LRESULT index = SendMessageW(list, LB_ADDSTRING, 0, LPARAM(text.c_str()));
            if (index >= 0 && size_t(index) <= items.size()) items.insert(items.begin() + index, text);
        } while (FindNextFileW(listing, &entry));
        FindClose(listing);
    }
    EnableWindow(GetDlgItem(dialog, IDC_UP), !AtRoot());
}

void BrowseUp() {
    if (browsePath.empty()) return;
    size_t end = browsePath.size() - 1;
    if (browsePath[end] == L'/') {
        if (end == 0) return;
        --end;
    }
    size_t slash = browsePath.rfind(L'/', end);
    if (slash != std::wstring::npos) browsePath.erase(slash + 1);
}

bool DirectoryHasEntries(const std::wstring& directory) {
    std::wstring pattern = directory + L"*";
    WIN32_FIND_DATAW entry{};
    HANDLE listing = FindFirstFileW(pattern.c_str(), &entry);
    if (listing == INVALID_HANDLE_VALUE) return false;
    FindClose(listing);
    return true;
}
