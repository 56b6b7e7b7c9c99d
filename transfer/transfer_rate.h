// Progress and rate of a running transfer, shared by the sender and the receiver.
//
// Both sides show the same things through the face: the progress bar at bytes done
// times 100 divided by the total, and every more than 3000 ms a status text with the
// whole kilobytes per second since the start; beside them the counts themselves, for a
// face that shows more (the terminal's line). A window call from a worker is a trip to
// the user-interface thread, so the meter calls the bar and the status line only when
// what they show changes.
#pragma once

#include <cstdint>

#include <string>

#include "core/face.h"
#include "platform/windef.h"

// The bar's position for done of total bytes, 0..100; -1 when total is 0 or less (the
// bar is then left where it is).
int ProgressPercent(int64_t done, int64_t total);
// (done / 1024) / ((now - start) / 1000) in 64-bit arithmetic, low 32 bits; 0 when less
// than a second has passed.
int32_t RateKbPerSec(int64_t done, DWORD start, DWORD now);

struct TransferMeter {
    UINT rateTextId = 0;        // the "... (%d kb/sec)" text
    TransferProgress progress;  // bytesDone is the count; startTick the start
    DWORD last = 0;
    int shownPercent = -1;  // the position last sent to the bar
};

// Starts counting now; the bar is taken to stand at position shownPercent. filesTotal:
// -1 when not known.
void StartMeter(TransferMeter& meter, UINT rateTextId, int64_t total, int64_t filesTotal, int shownPercent);
// Counts bytes more, then moves the bar if its position changed and shows the rate when
// more than 3000 ms have passed since it was last shown.
void CountBytes(TransferMeter& meter, int64_t bytes);
// Counts a file done and tells the face (name: as Face::FileDone takes it).
void CountFile(TransferMeter& meter, bool sent, const std::string& name, int64_t size, bool whole);
// Sets the bar, unless it already stands there.
void ShowProgress(TransferMeter& meter, int percent);

// The status line: text textId of the string table.
void ShowStatusText(UINT textId);
