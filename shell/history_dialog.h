// The received batches' window (template 520): the history's batches, newest first, one
// row each (when, from whom, files, size, the first top-level items, the files replaced,
// the result), and "Open folder" for the chosen row. "Ok" and the Back key (Escape) close
// it; it changes nothing, so there is nothing to cancel.
#pragma once

#include <string>

#include "platform/windef.h"

enum HistoryColumn {
    HISTORY_COLUMN_WHEN,
    HISTORY_COLUMN_FROM,
    HISTORY_COLUMN_FILES,
    HISTORY_COLUMN_SIZE,
    HISTORY_COLUMN_ITEMS,
    HISTORY_COLUMN_REPLACED,
    HISTORY_COLUMN_RESULT,
};

INT_PTR HistoryDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// What "Open folder" asks to show the batch's first top-level item, or its store folder
// when that item is gone: ShowItemInFolder (platform/desktop_services.h) unless a test
// puts its own in (null gives ShowItemInFolder back).
typedef bool (*ItemShower)(const std::string& path);
void SetHistoryItemShower(ItemShower shower);
