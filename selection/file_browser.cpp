// The file browser: the one place where paths enter the selection. It shows one
// directory, browsePath, at a time, with its path above the list: folders first, then
// files with their sizes, hidden entries (names beginning with ".") last and only when
// the user asks for them. The user goes down by double-tapping a directory (or Enter),
// up with "Up", Backspace or Alt+Up, marks entries and adds them with "Ok".
#include "selection/file_browser.h"

#include <algorithm>
#include <vector>

#include "core/app_state.h"
#include "core/path_helpers.h"
#include "core/selection_join.h"
#include "core/settings.h"
#include "core/text_helpers.h"
#include "core/user_messages.h"
#include "platform/aygshell.h"
#include "platform/commctrl.h"
#include "platform/winbase.h"
#include "resources/resource_ids.h"
#include "selection/dialog_records.h"
#include "selection/folder_listing.h"
#include "selection/pocket_dialog.h"
#include "selection/selection_dialog.h"

namespace {

// Directories stand in the list as their name after this marker; no file name can
// begin with it.
constexpr wchar_t DIRECTORY_MARKER = L'/';
// Each item's size follows its last tab (the list's size column); a folder's is empty.
constexpr wchar_t SIZE_COLUMN = L'\t';
constexpr LONG BROWSER_FONT_HEIGHT = 22;

bool AtRoot() { return browsePath == L"/"; }

// The state of one open file browser.
struct BrowserDialog {
    // The items, in the list's order, as "/" and the name for a folder, else the name
    // (without the size column). Entries are read from here rather than from the list:
    // a name that is not valid UTF-8 may not survive the trip through the list's texts,
    // and it must be chosen with its bytes unchanged.
    std::vector<std::wstring> items;
};

// One entry of a listing.
struct ListedEntry {
    std::wstring name;
    bool folder = false;
    int64_t size = 0;
};

// Hidden entries after the others; within each, folders before files, each group in
// the listing order (ListedBefore: case-insensitively by name).
bool ShownBefore(const ListedEntry& entry, const ListedEntry& other) {
    if (IsHiddenName(entry.name) != IsHiddenName(other.name)) return IsHiddenName(other.name);
    if (entry.folder != other.folder) return entry.folder;
    return ListedBefore(entry.name, other.name);
}

// The entries of browsePath that are to be shown, in their order.
std::vector<ListedEntry> ListBrowsePath() {
    std::vector<ListedEntry> entries;
    bool hiddenShown = HiddenEntriesShown();
    std::wstring pattern = browsePath + L"*";
    WIN32_FIND_DATAW found{};
    HANDLE listing = FindFirstFileW(pattern.c_str(), &found);
    if (listing == INVALID_HANDLE_VALUE) return entries;
    do {
        ListedEntry entry;
        entry.name = found.cFileName;
        if (entry.name == L"." || entry.name == L".." || (IsHiddenName(entry.name) && !hiddenShown)) continue;
        entry.folder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        entry.size = (int64_t(found.nFileSizeHigh) << 32) | int64_t(found.nFileSizeLow);
        entries.push_back(std::move(entry));
    } while (FindNextFileW(listing, &found));
    FindClose(listing);
    std::sort(entries.begin(), entries.end(), ShownBefore);
    return entries;
}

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

// Refills the list and gives the focus to the item with that text, else to the first:
// the keyboard goes on in the folder at once.
void RefillBrowserList(HWND dialog, const std::wstring& focused = std::wstring()) {
    HWND list = GetDlgItem(dialog, IDC_BROWSER_LIST);
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    FillBrowserList(dialog);
    const std::vector<std::wstring>& items = DialogRecord<BrowserDialog>(dialog).items;
    auto found = std::find(items.begin(), items.end(), focused);
    size_t index = found == items.end() ? 0 : size_t(found - items.begin());
    if (!items.empty()) SendMessageW(list, LB_SETCURSEL, WPARAM(index), 0);
    SetFocus(list);
}

void ShowHiddenToggleText(HWND dialog) {
    SetDlgItemTextW(dialog, IDC_HIDDEN_TOGGLE,
                    LoadResString(HiddenEntriesShown() ? IDS_HIDE_HIDDEN : IDS_SHOW_HIDDEN).c_str());
}

void ToggleHiddenEntries(HWND dialog) {
    ShowHiddenEntries(!HiddenEntriesShown());
    ShowHiddenToggleText(dialog);
    RefillBrowserList(dialog);
}

// Up, by the button or the keyboard; the folder it came from keeps the focus.
void GoUp(HWND dialog) {
    std::wstring left = browsePath;
    if (!left.empty() && left.back() == L'/') left.pop_back();
    left = DIRECTORY_MARKER + left.substr(left.rfind(L'/') + 1);
    BrowseUp();
    RefillBrowserList(dialog, left);
}

// Backspace, or Alt+Up, goes up a folder; other keys are the list's.
BOOL ListKeyDown(HWND dialog, const NMKEY* key) {
    bool up = key->nVKey == VK_BACK || (key->nVKey == VK_UP && (key->uFlags & KF_ALTDOWN));
    if (!up) return FALSE;
    if (!AtRoot()) GoUp(dialog);
    return TRUE;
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
// empty, not absolute or not remembered at all opens at the user's home folder.
void SettleBrowsePath() {
    if (!browsePath.empty() && browsePath.back() != L'/') BrowseUp();
    if (AtRoot()) return;
    if (browsePath.empty() || browsePath.front() != L'/' || browsePath.size() > MAX_DIRECTORY_CHARS ||
        !IsDirectory(browsePath))
        browsePath = HomeDirectory();
}

BOOL SetUpBrowser(HWND dialog) {
    SetWindowTextW(dialog, LoadResString(IDS_BROWSER_TITLE).c_str());
    if (!SetUpPocketDialog(dialog, IDR_CANCEL_OK_MENUBAR)) return FALSE;
    EnlargeListFont(GetDlgItem(dialog, IDC_BROWSER_LIST));
    SetDlgItemTextW(dialog, IDC_UP, LoadResString(IDS_UP).c_str());
    ShowHiddenToggleText(dialog);
    SettleBrowsePath();
    RefillBrowserList(dialog);
    return TRUE;
}

int HeightOf(HWND control) {
    RECT rect{};
    GetWindowRect(control, &rect);
    return rect.bottom - rect.top;
}

// Up at the top, the path line under it, the list, and the hidden entries' toggle at
// the bottom.
void LayOutBrowser(HWND dialog, int width, int height) {
    HWND up = GetDlgItem(dialog, IDC_UP);
    HWND path = GetDlgItem(dialog, IDC_BROWSER_PATH);
    HWND toggle = GetDlgItem(dialog, IDC_HIDDEN_TOGGLE);
    int upHeight = HeightOf(up), pathHeight = HeightOf(path), toggleHeight = HeightOf(toggle);
    MoveWindow(up, 2, 2, width - 4, upHeight, FALSE);
    MoveWindow(path, 2, upHeight + 4, width - 4, pathHeight, FALSE);
    int listTop = upHeight + pathHeight + 6;
    MoveWindow(GetDlgItem(dialog, IDC_BROWSER_LIST), 2, listTop, width - 4, height - listTop - toggleHeight - 4, FALSE);
    MoveWindow(toggle, 2, height - toggleHeight - 2, width - 4, toggleHeight, FALSE);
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

// Remembers the directory for the next opening and joins every marked entry to the
// selection, in the list's order; an entry the selection holds already stays one entry.
// An entry whose path would not fit a selection entry is left out, and the user is told
// which.
void AddMarkedEntries(HWND dialog) {
    WriteSettingText(lastFileSetting, browsePath);

    HWND list = GetDlgItem(dialog, IDC_BROWSER_LIST);
    LRESULT marked = SendMessageW(list, LB_GETSELCOUNT, 0, 0);
    if (marked <= 0) return;
    std::vector<int> indexes(size_t(marked), 0);
    LRESULT got = SendMessageW(list, LB_GETSELITEMS, WPARAM(marked), LPARAM(indexes.data()));
    indexes.resize(got < 0 ? 0 : std::min(size_t(got), indexes.size()));

    std::wstring refused;
    std::vector<std::string> chosen;
    for (int index : indexes) {
        std::wstring name = ItemText(dialog, index);
        if (!name.empty() && name.front() == DIRECTORY_MARKER) name.erase(0, 1);
        std::wstring wide = browsePath + name;
        std::string path = Narrow(wide);
        if (path.size() > MAX_SELECTION_BYTES) {
            refused += L"\n" + wide;
            continue;
        }
        chosen.push_back(path);
    }
    JoinPathsToSelection(chosen);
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
                case IDC_UP: GoUp(dialog); return TRUE;
                case IDC_HIDDEN_TOGGLE: ToggleHiddenEntries(dialog); return TRUE;
            }
            return FALSE;
        case WM_NOTIFY: {
            auto key = reinterpret_cast<const NMKEY*>(lParam);
            if (key && key->hdr.code == NM_KEYDOWN && key->hdr.idFrom == IDC_BROWSER_LIST)
                return ListKeyDown(dialog, key);
            return FALSE;
        }
    }
    return FALSE;
}

void FillBrowserList(HWND dialog) {
    HWND list = GetDlgItem(dialog, IDC_BROWSER_LIST);
    std::vector<std::wstring>& items = DialogRecord<BrowserDialog>(dialog).items;
    items.clear();
    for (const ListedEntry& entry : ListBrowsePath()) {
        std::wstring item = entry.folder ? DIRECTORY_MARKER + entry.name : entry.name;
        std::wstring text = item + SIZE_COLUMN + (entry.folder ? std::wstring() : FormatSize(entry.size));
        LRESULT index = SendMessageW(list, LB_ADDSTRING, 0, LPARAM(text.c_str()));
        if (index >= 0 && size_t(index) <= items.size()) items.insert(items.begin() + index, item);
    }
    SetDlgItemTextW(dialog, IDC_BROWSER_PATH, browsePath.c_str());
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
