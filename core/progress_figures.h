// What a running transfer's counts come to at a moment: percent, rate and time left.
// The command line's progress line and the main window's line under the bar both show
// these figures, each in words of its own.
#pragma once

#include <cstdint>
#include <string>

#include "core/face.h"
#include "platform/windef.h"

// A face that redraws progress does so at most this often (5 times a second): more is
// flicker, and trips to a terminal or the user-interface thread that the transfer would
// wait for.
constexpr DWORD PROGRESS_REDRAW_MS = 200;

struct ProgressFigures {
    int percent = 0;             // 0..100
    int64_t bytesPerSecond = 0;  // over the whole transfer so far
    int64_t secondsLeft = -1;    // -1: not known (no byte gone yet, or no total)
};

// The figures for progress at tick now (GetTickCount's clock, as progress.startTick;
// the tick may wrap). A batch with no bytes counts as 100% once its files are all done.
ProgressFigures FiguresAt(const TransferProgress& progress, DWORD now);

// The time left in words, "45 s", "1 min 20 s", "2 h 5 min"; empty when not known
// (negative).
std::wstring TimeLeftWords(int64_t seconds);
