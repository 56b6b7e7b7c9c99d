// What a running transfer's counts come to at a moment.
#include "core/progress_figures.h"

#include "core/user_messages.h"
#include "resources/resource_ids.h"

ProgressFigures FiguresAt(const TransferProgress& progress, DWORD now) {
    ProgressFigures figures;
    int64_t done = progress.bytesDone;
    int64_t total = progress.bytesTotal;
    // Division rounds down: 999 of 1000 bytes give 99, and 100 appears only once done reaches
    // total. Without a byte total the files decide, and a negative filesTotal leaves 0.
    if (total > 0)
        figures.percent = int(done >= total ? 100 : done * 100 / total);
    else if (progress.filesTotal >= 0 && progress.filesDone >= progress.filesTotal)
        figures.percent = 100;

    DWORD elapsedMs = now - progress.startTick;  // the tick wraps; the difference does not
    figures.bytesPerSecond = elapsedMs > 0 ? done * 1000 / int64_t(elapsedMs) : 0;
    int64_t rate = figures.bytesPerSecond;
    // Rounds up: 2500 bytes left at 1000 a second give 3, so 0 appears only when done.
    if (rate > 0 && total > 0) figures.secondsLeft = done >= total ? 0 : (total - done + rate - 1) / rate;
    return figures;
}

std::wstring TimeLeftWords(int64_t seconds) {
    if (seconds < 0) return std::wstring();
    // 7500 s gives 2 hours and 125 % 60 = 5 minutes; the odd seconds are dropped.
    if (seconds >= 3600)
        return FormatText(LoadResString(IDS_TIME_HOURS).c_str(), static_cast<long long>(seconds / 3600),
                          int(seconds / 60 % 60));
    if (seconds >= 60) return FormatText(LoadResString(IDS_TIME_MINUTES).c_str(), int(seconds / 60), int(seconds % 60));
    return FormatText(LoadResString(IDS_TIME_SECONDS).c_str(), int(seconds));
}
