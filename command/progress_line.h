// The progress line a command redraws in place on a terminal: percent, rate, files done
// of the total and the time left, e.g. " 42%  1.5 MB/s  3/10 files  0:12 left".
#pragma once

#include <cstdint>
#include <string>

#include "core/face.h"
#include "core/progress_figures.h"
#include "platform/windef.h"

// The line is redrawn at most every PROGRESS_REDRAW_MS (core/progress_figures.h).

// Bytes a second in kB/s below 1 MB/s, else in MB/s (decimal units, one decimal).
std::wstring RateText(int64_t bytesPerSecond);
// "M:SS" below an hour, else "H:MM:SS"; "--:--" when not known (negative).
std::wstring TimeLeftText(int64_t seconds);
// The line for progress at tick now (GetTickCount's clock, as progress.startTick). The
// rate is over the whole transfer so far; the time left is not known before a byte
// has gone or without a total. A receiver's file total is not known: the line then
// counts the files done only.
std::wstring ProgressLineText(const TransferProgress& progress, DWORD now);
