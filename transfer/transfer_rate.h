// Progress and rate of a running transfer, shared by the sender and the receiver.
//
// Both sides show the same things in the main window: the progress bar at bytes done
// times 100 divided by the total, and every more than 3000 ms a status text with the
// whole kilobytes per second since the start. A window call from a worker is a trip to
// the user-interface thread, so the meter only makes the calls that change what the
// user sees.
#pragma once

#include <cstdint>

#include "platform/windef.h"

// The bar's position for done of total bytes, 0..100; -1 when total is 0 or less (the
// bar is then left where it is).
int ProgressPercent(int64_t done, int64_t total);
// (done / 1024) / ((now - start) / 1000) in 64-bit arithmetic, low 32 bits; 0 when less
// than a second has passed.
int32_t RateKbPerSec(int64_t done, DWORD start, DWORD now);

struct TransferMeter {
    HWND window = nullptr;
    UINT rateTextId = 0;  // the "... (%d kb/sec)" text
    int64_t total = 0;
    int64_t done = 0;
    DWORD start = 0;
    DWORD last = 0;
    int shownPercent = -1;  // the position last sent to the bar
};

// Starts counting now; the bar is taken to stand at position shownPercent.
void StartMeter(TransferMeter& meter, HWND window, UINT rateTextId, int64_t total, int shownPercent);
// Counts bytes more, then moves the bar if its position changed and shows the rate when
// more than 3000 ms have passed since it was last shown.
void CountBytes(TransferMeter& meter, int64_t bytes);
// Sets the bar, unless it already stands there.
void ShowProgress(TransferMeter& meter, int percent);

// The status line (control 110) of window: text textId of the string table.
void ShowStatusText(HWND window, UINT textId);
