// Progress and rate of a running transfer.
#include "transfer/transfer_rate.h"

#include <string>

#include "core/user_messages.h"
#include "platform/commctrl.h"
#include "platform/winbase.h"
#include "resources/resource_ids.h"

namespace {

constexpr DWORD RATE_INTERVAL_MS = 3000;

}  // namespace

int ProgressPercent(int64_t done, int64_t total) {
    if (total <= 0) return -1;
    if (done <= 0) return 0;
    if (done >= total) return 100;
    if (done <= INT64_MAX / 100) return int(done * 100 / total);
    // Exact also where done * 100 does not fit in 64 bits.
    __extension__ typedef __int128 Wide;
    return int(Wide(done) * 100 / total);
}

int32_t RateKbPerSec(int64_t done, DWORD start, DWORD now) {
    int64_t seconds = int64_t(DWORD(now - start) / 1000);
    if (seconds == 0) return 0;
    return int32_t((done / 1024) / seconds);
}

void StartMeter(TransferMeter& meter, HWND window, UINT rateTextId, int64_t total, int shownPercent) {
    meter.window = window;
    meter.rateTextId = rateTextId;
    meter.total = total;
    meter.done = 0;
    meter.start = meter.last = GetTickCount();
    meter.shownPercent = shownPercent;
}

void ShowProgress(TransferMeter& meter, int percent) {
    if (percent < 0 || percent == meter.shownPercent) return;
    meter.shownPercent = percent;
    SendMessageW(GetDlgItem(meter.window, IDC_PROGRESS), PBM_SETPOS, WPARAM(percent), 0);
}

void CountBytes(TransferMeter& meter, int64_t bytes) {
    meter.done += bytes;
    ShowProgress(meter, ProgressPercent(meter.done, meter.total));
    DWORD now = GetTickCount();
    if (DWORD(now - meter.last) > RATE_INTERVAL_MS) {
        meter.last = now;
        std::wstring text =
            FormatText(LoadResString(meter.rateTextId).c_str(), int(RateKbPerSec(meter.done, meter.start, now)));
        SetDlgItemTextW(meter.window, IDC_STATUS, text.c_str());
    }
}

void ShowStatusText(HWND window, UINT textId) { SetDlgItemTextW(window, IDC_STATUS, LoadResString(textId).c_str()); }
