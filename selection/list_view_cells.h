// The report-view list's columns and cells as the program's dialogs fill them: a column
// headed by a text of the string table, a cell's text set by row and column.
#pragma once

#include <string>

#include "platform/windef.h"

// Adds a left-aligned column at that index, headed by the string table's text, width in
// pixels.
void InsertListColumn(HWND list, int column, UINT headerText, int width);
// Sets the text of a row's cell; column 0 is the row's own text.
void SetListCell(HWND list, int row, int column, const std::wstring& text);
