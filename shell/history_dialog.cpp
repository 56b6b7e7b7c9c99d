// The received batches' window: reads the history once as it opens (a batch that ends
// while it is open shows the next time) and shows it; "Open folder" hands the chosen
// batch's place to the desktop.
#include "shell/history_dialog.h"

#include <vector>

#include "core/app_state.h"
#include "core/history_store.h"
#include "core/path_helpers.h"
#include "core/text_helpers.h"
#include "core/user_messages.h"
#include "platform/commctrl.h"
#include "platform/desktop_services.h"
#include "platform/winbase.h"
#include "resources/resource_ids.h"
#include "selection/dialog_records.h"
#include "selection/list_view_cells.h"
#include "selection/pocket_dialog.h"
#include "selection/selection_dialog.h"
#include "shell/main_dialog.h"

namespace {

// The state of one open window: the record each row stands for, in row order.
struct HistoryDialog {
    std::vector<HistoryRecord> rows;
};

ItemShower itemShower = nullptr;  // null: ShowItemInFolder

// ---- The rows' texts ----

// "2026-12-26 14:05" in local time; empty for a moment the calendar cannot show.
std::wstring WhenText(int64_t when) {
    FILETIME utc{DWORD(uint64_t(when) & 0xFFFFFFFFu), DWORD(uint64_t(when) >> 32)};
    FILETIME local{};
    SYSTEMTIME calendar{};
    if (when < 0 || !FileTimeToLocalFileTime(&utc, &local) || !FileTimeToSystemTime(&local, &calendar))
        return std::wstring();
    return FormatText(L"%04u-%02u-%02u %02u:%02u", unsigned(calendar.wYear), unsigned(calendar.wMonth),
                      unsigned(calendar.wDay), unsigned(calendar.wHour), unsigned(calendar.wMinute));
}

// A stored path as the user knows it: below the store folder (a folder with its final
// "/"), else its last name.
std::string ShortName(const std::string& path, const std::string& storeFolder) {
    std::string folder = storeFolder;
    if (!folder.empty() && folder.back() != '/') folder += '/';
    if (!folder.empty() && path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0)
        return path.substr(folder.size());
    std::string trimmed = path;
    bool isFolder = trimmed.size() > 1 && trimmed.back() == '/';
    if (isFolder) trimmed.pop_back();
    return FileNameOf(trimmed) + (isFolder ? "/" : "");
}

std::wstring NameList(const std::vector<std::string>& names, const std::string& storeFolder) {
    std::wstring list;
    for (const std::string& name : names) {
        if (!list.empty()) list += L", ";
        list += Widen(ShortName(name, storeFolder));
    }
    return list;
}

std::wstring ReplacedText(const HistoryRecord& record) {
    if (record.replacedNames.empty()) return std::to_wstring(record.filesReplaced);
    return FormatText(LoadResString(IDS_HISTORY_REPLACED_NAMES).c_str(), (long long)record.filesReplaced,
                      NameList(record.replacedNames, record.storeFolder).c_str());
}

// The status line's text on one line; a record without one says how the batch ended.
std::wstring ResultText(const HistoryRecord& record) {
    std::wstring text = Widen(record.result);
    for (wchar_t& c : text)
        if (c == L'\n' || c == L'\r' || c == L'\t') c = L' ';
    if (!text.empty()) return text;
    switch (record.end) {
        case BATCH_WHOLE: return LoadResString(IDS_HISTORY_END_WHOLE);
        case BATCH_REFUSED: return LoadResString(IDS_HISTORY_END_REFUSED);
        default: return LoadResString(IDS_HISTORY_END_SHORT);
    }
}

// ---- The list ----

void AddRow(HWND list, int row, const HistoryRecord& record) {
    std::wstring when = WhenText(record.when);
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.iItem = row;
    item.pszText = const_cast<LPWSTR>(when.c_str());
    row = int(SendMessageW(list, LVM_INSERTITEMW, 0, LPARAM(&item)));
    SetListCell(list, row, HISTORY_COLUMN_FROM, Widen(record.peer));
    SetListCell(list, row, HISTORY_COLUMN_FILES, std::to_wstring(record.files));
    SetListCell(list, row, HISTORY_COLUMN_SIZE, FormatSize(record.bytes));
    SetListCell(list, row, HISTORY_COLUMN_ITEMS, NameList(record.topLevelNames, record.storeFolder));
    SetListCell(list, row, HISTORY_COLUMN_REPLACED, ReplacedText(record));
    SetListCell(list, row, HISTORY_COLUMN_RESULT, ResultText(record));
}

// The rows, newest first, the first one chosen; the note says when there are none, or
// when part of the file could not be read.
void FillHistoryList(HWND dialog) {
    HWND list = GetDlgItem(dialog, IDC_HISTORY_LIST);
    HistoryContent content = ReadHistory();
    std::vector<HistoryRecord>& rows = DialogRecord<HistoryDialog>(dialog).rows;
    rows.assign(content.records.rbegin(), content.records.rend());
    for (size_t row = 0; row < rows.size(); ++row) AddRow(list, int(row), rows[row]);
    if (!rows.empty()) {
        LVITEMW chosen{};
        chosen.state = chosen.stateMask = LVIS_SELECTED;
        SendMessageW(list, LVM_SETITEMSTATE, 0, LPARAM(&chosen));
    }
    std::wstring note;
    if (content.damaged)
        note = FormatText(LoadResString(IDS_HISTORY_DAMAGED).c_str(), Widen(DamagedHistoryFilePath()).c_str());
    else if (rows.empty())
        note = LoadResString(IDS_HISTORY_EMPTY);
    SetDlgItemTextW(dialog, IDC_HISTORY_NOTE, note.c_str());
}

// ---- The window ----

// The list takes the room above the button and the note, which span the width; without
// a note, the note's line too.
void LayOutHistoryDialog(HWND dialog, int width, int height) {
    RECT button{};
    GetWindowRect(GetDlgItem(dialog, IDC_OPEN_FOLDER), &button);
    int lineHeight = button.bottom - button.top;
    int buttonY = height - lineHeight - 2;
    bool noted = GetWindowTextLengthW(GetDlgItem(dialog, IDC_HISTORY_NOTE)) > 0;
    int noteY = noted ? buttonY - lineHeight - 2 : buttonY;
    MoveWindow(GetDlgItem(dialog, IDC_OPEN_FOLDER), 2, buttonY, width - 4, lineHeight, FALSE);
    MoveWindow(GetDlgItem(dialog, IDC_HISTORY_NOTE), 2, noteY, width - 4, noted ? lineHeight : 0, FALSE);
    MoveWindow(GetDlgItem(dialog, IDC_HISTORY_LIST), 2, 2, width - 4, noteY - 4, FALSE);
}

BOOL SetUpHistoryDialog(HWND dialog) {
    if (!SetUpPocketDialog(dialog, IDR_OK_MENUBAR)) return FALSE;
    SetWindowTextW(dialog, LoadResString(IDS_HISTORY).c_str());
    SetDlgItemTextW(dialog, IDC_OPEN_FOLDER, LoadResString(IDS_OPEN_FOLDER).c_str());
    HWND list = GetDlgItem(dialog, IDC_HISTORY_LIST);
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT);
    InsertListColumn(list, HISTORY_COLUMN_WHEN, IDS_HISTORY_WHEN, 124);
    InsertListColumn(list, HISTORY_COLUMN_FROM, IDS_HISTORY_FROM, 100);
    InsertListColumn(list, HISTORY_COLUMN_FILES, IDS_HISTORY_FILES, 40);
    InsertListColumn(list, HISTORY_COLUMN_SIZE, IDS_HISTORY_SIZE, 75);
    InsertListColumn(list, HISTORY_COLUMN_ITEMS, IDS_HISTORY_ITEMS, 165);
    InsertListColumn(list, HISTORY_COLUMN_REPLACED, IDS_HISTORY_REPLACED, 145);
    InsertListColumn(list, HISTORY_COLUMN_RESULT, IDS_HISTORY_RESULT, 300);
    FillHistoryList(dialog);
    // The size came with the full-screen set-up, before the note was known.
    RECT client{};
    GetClientRect(dialog, &client);
    LayOutHistoryDialog(dialog, client.right - client.left, client.bottom - client.top);
    return TRUE;
}

// The batch's first top-level item while it is there, shown in its folder; else the
// store folder itself.
std::string PlaceOf(const HistoryRecord& record) {
    if (!record.topLevelNames.empty() &&
        GetFileAttributesW(Widen(record.topLevelNames.front()).c_str()) != INVALID_FILE_ATTRIBUTES)
        return record.topLevelNames.front();
    return record.storeFolder;
}

void OpenChosenFolder(HWND dialog) {
    HWND list = GetDlgItem(dialog, IDC_HISTORY_LIST);
    const std::vector<HistoryRecord>& rows = DialogRecord<HistoryDialog>(dialog).rows;
    int row = int(SendMessageW(list, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED));
    if (row < 0 || size_t(row) >= rows.size()) {
        ShowDialogError(dialog, LoadResString(IDS_HISTORY_CHOOSE_BATCH));
        return;
    }
    std::string place = PlaceOf(rows[size_t(row)]);
    bool shown = itemShower != nullptr ? itemShower(place) : ShowItemInFolder(place);
    if (!shown) ShowDialogError(dialog, FormatText(LoadResString(IDS_HISTORY_NOT_SHOWN).c_str(), Widen(place).c_str()));
}

// A row opened in the list (double-click, Enter) is "Open folder" on it.
BOOL OnListNotice(HWND dialog, const NMHDR* notice) {
    if (notice == nullptr || notice->idFrom != IDC_HISTORY_LIST) return FALSE;
    if (notice->code != NM_DBLCLK && notice->code != NM_RETURN) return FALSE;
    OpenChosenFolder(dialog);
    return TRUE;
}

void CloseHistoryDialog(HWND dialog) {
    ForgetDialogRecord<HistoryDialog>(dialog);
    EndDialog(dialog, 0);
}

}  // namespace

INT_PTR HistoryDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // While this window is open it stands in for the main dialog, as the selection
    // dialogs do: an error box of a batch that ends meanwhile comes up over it.
    appState.mainDialog = dialog;
    switch (message) {
        case WM_INITDIALOG: return SetUpHistoryDialog(dialog);
        case WM_SIZE: LayOutHistoryDialog(dialog, LOWORD(lParam), HIWORD(lParam)); return FALSE;
        case WM_HOTKEY: CloseHistoryDialog(dialog); return TRUE;
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                case IDOK:
                case IDCANCEL:
                case IDM_CANCEL:
                case IDM_OK: CloseHistoryDialog(dialog); return TRUE;
                case IDC_OPEN_FOLDER: OpenChosenFolder(dialog); return TRUE;
            }
            return FALSE;
        case WM_NOTIFY: return OnListNotice(dialog, reinterpret_cast<const NMHDR*>(lParam));
    }
    return FALSE;
}

void SetHistoryItemShower(ItemShower shower) { itemShower = shower; }

void ShowHistory(HWND dialog) {
    DialogBoxParamW(appState.instance, MAKEINTRESOURCEW(IDD_HISTORY), dialog, HistoryDialogProc, 0);
}
