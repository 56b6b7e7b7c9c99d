// The list's columns and cells, through its messages.
#include "selection/list_view_cells.h"

#include "core/user_messages.h"
#include "platform/commctrl.h"

void InsertListColumn(HWND list, int column, UINT headerText, int width) {
    std::wstring header = LoadResString(headerText);
    LVCOLUMNW info{};
    info.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
    info.fmt = LVCFMT_LEFT;
    info.cx = width;
    // The cast only satisfies the structure's non-const pointer: inserting reads the text, and
    // header lives until the message returns.
    info.pszText = const_cast<LPWSTR>(header.c_str());
    info.iSubItem = column;
    SendMessageW(list, LVM_INSERTCOLUMNW, WPARAM(column), LPARAM(&info));
}

void SetListCell(HWND list, int row, int column, const std::wstring& text) {
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = const_cast<LPWSTR>(text.c_str());
    // The row travels in the message's wParam; of the structure, this message reads only iSubItem
    // and pszText, so mask and iItem stay zero.
    SendMessageW(list, LVM_SETITEMTEXTW, WPARAM(row), LPARAM(&item));
}
