// The progress line's parts and the line itself.
#include "command/progress_line.h"

#include "core/progress_figures.h"
#include "core/user_messages.h"
#include "resources/resource_ids.h"

// Words a transfer's figures for the terminal's progress line. ProgressLineText takes percent,
// rate and time left from one FiguresAt call, passes the latter two through RateText and
// TimeLeftText, and fills the IDS_CLI_PROGRESS text with the results.
std::wstring RateText(int64_t bytesPerSecond) {
    if (bytesPerSecond < 1000000)
        return FormatText(LoadResString(IDS_CLI_RATE).c_str(), static_cast<double>(bytesPerSecond) / 1000.0, L"kB/s");
    return FormatText(LoadResString(IDS_CLI_RATE).c_str(), static_cast<double>(bytesPerSecond) / 1000000.0, L"MB/s");
}

std::wstring TimeLeftText(int64_t seconds) {
    if (seconds < 0) return L"--:--";
    long long h = seconds / 3600;
    // 3725 seconds give h = 1, m = 62 % 60 = 2 and s = 5, so the text is "1:02:05".
    int m = int(seconds / 60 % 60);
    int s = int(seconds % 60);
    if (h == 0) return FormatText(L"%d:%02d", m, s);
    return FormatText(L"%lld:%02d:%02d", h, m, s);
}

std::wstring ProgressLineText(const TransferProgress& progress, DWORD now) {
    ProgressFigures figures = FiguresAt(progress, now);
    std::wstring rateText = RateText(figures.bytesPerSecond);
    std::wstring leftText = TimeLeftText(figures.secondsLeft);
    // A negative total means not known: 3 files done of 10 give "3/10", without a total just "3".
    std::wstring files = progress.filesTotal < 0 ? FormatText(L"%lld", static_cast<long long>(progress.filesDone))
                                                 : FormatText(L"%lld/%lld", static_cast<long long>(progress.filesDone),
                                                              static_cast<long long>(progress.filesTotal));
    return FormatText(LoadResString(IDS_CLI_PROGRESS).c_str(), figures.percent, rateText.c_str(), files.c_str(),
                      leftText.c_str());
}
