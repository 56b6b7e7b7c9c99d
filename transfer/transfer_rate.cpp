// Progress and rate of a running transfer.
#include "transfer/transfer_rate.h"

#include <string>

#include "core/user_messages.h"
#include "platform/winbase.h"

namespace {

// The comparison is strict, so a status text is due from 3001 ms on.
constexpr DWORD RATE_INTERVAL_MS = 3000;

}  // namespace

int ProgressPercent(int64_t done, int64_t total) {
    if (total <= 0) return -1;
    if (done <= 0) return 0;
    // With this and the two checks above, the divisions below see 0 < done < total: no division by
    // zero, and a result of 0 to 99.
    if (done >= total) return 100;
    if (done <= INT64_MAX / 100) return int(done * 100 / total);
    // Exact also where done * 100 does not fit in 64 bits.
    __extension__ typedef __int128 Wide;
    return int(Wide(done) * 100 / total);
}

int32_t RateKbPerSec(int64_t done, DWORD start, DWORD now) {
    // The unsigned 32-bit difference stays right when the tick count wraps: from 0xFFFFFC18 to
    // 1000 is 2000 ms, so 2 seconds.
    int64_t seconds = int64_t(DWORD(now - start) / 1000);
    if (seconds == 0) return 0;
    return int32_t((done / 1024) / seconds);
}

void StartMeter(TransferMeter& meter, UINT rateTextId, int64_t total, int64_t filesTotal, int shownPercent) {
    meter.rateTextId = rateTextId;
    meter.progress = TransferProgress();
    meter.progress.bytesTotal = total;
    meter.progress.filesTotal = filesTotal;
    // One reading serves both, so the first interval and the average rate start at the same tick.
    meter.progress.startTick = meter.last = GetTickCount();
    meter.shownPercent = shownPercent;
}

void ShowProgress(TransferMeter& meter, int percent) {
    // A negative percent stands for an unknown total and leaves the bar alone.
    if (percent < 0 || percent == meter.shownPercent) return;
    meter.shownPercent = percent;
    TheFace().ShowPercent(percent);
}

void CountBytes(TransferMeter& meter, int64_t bytes) {
    TransferProgress& progress = meter.progress;
    progress.bytesDone += bytes;
    ShowProgress(meter, ProgressPercent(progress.bytesDone, progress.bytesTotal));
    TheFace().ShowProgress(progress);
    DWORD now = GetTickCount();
    if (DWORD(now - meter.last) > RATE_INTERVAL_MS) {
        meter.last = now;
        // The average since the start, not the speed of the last interval.
        int rate = int(RateKbPerSec(progress.bytesDone, progress.startTick, now));
        TheFace().ShowStatus(FormatText(LoadResString(meter.rateTextId).c_str(), rate));
    }
}

void CountFile(TransferMeter& meter, bool sent, const std::string& name, int64_t size, bool whole) {
    // A file that is not whole is still reported to the face, but not counted.
    if (whole) ++meter.progress.filesDone;
    TheFace().FileDone(sent, name, size, whole);
    TheFace().ShowProgress(meter.progress);
}

void ShowStatusText(UINT textId) { TheFace().ShowStatus(LoadResString(textId)); }
