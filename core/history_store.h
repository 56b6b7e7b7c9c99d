// Where the received-batch history lives and how it changes: the file history in
// $XDG_DATA_HOME/Larkspur/PelicanCourier/ (~/.local/share when XDG_DATA_HOME is unset or
// relative), in the format of core/batch_history.h.
//
// The file is only ever replaced whole: a new one is written beside it under a temporary
// name and renamed over it, so a reader (another thread, the next start) finds the old
// history or the new one, never half of one. A file that could not be read whole is never
// written over: before the next batch is added it is renamed to history.damaged (the
// previous such file goes), and the new file holds the records that could be read and
// the new one.
#pragma once

#include <string>

#include "core/batch_history.h"
#include "core/face.h"

// The folder and the file; empty when neither XDG_DATA_HOME nor HOME is absolute.
std::string HistoryFolder();
std::string HistoryFilePath();
// Where a damaged file is kept, beside it.
std::string DamagedHistoryFilePath();

// The history as the file holds it now. No file: none, undamaged. A file that cannot be
// opened or read counts as damaged, with no records.
HistoryContent ReadHistory();

// Adds the received batch's record, ended now, keeping the newest HISTORY_RECORDS_KEPT;
// makes the folder when it is missing. Safe from any thread: additions one at a time,
// none lost. false when the history could not be written (it is then as it was, or
// moved aside whole under the damaged name).
bool AddToHistory(const BatchReport& report);
