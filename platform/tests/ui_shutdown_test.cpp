// Shutdown: a worker whose window call is still waiting for the user-interface thread
// is released with 0, and the call never runs afterwards. (A program of its own: the
// layer cannot be started again once it shuts down.)
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/testing.h"
#include "platform/ui_internal.h"

namespace {

const DialogItemTemplate items[] = {{10, CONTROL_EDIT, WS_BORDER, L"before", 5, 5, 60, 12, 0}};
const DLGTEMPLATE shutdownTemplate = {950, WS_POPUP, L"Shutdown", 80, 30, L"MS Shell Dlg", 8, items, 1};

TEST(UiShutdown, WaitingWorkerCallReturnsZeroAndNeverRuns) {
    HWND dialog = CreateDialogIndirectParamW(
        nullptr, &shutdownTemplate, nullptr,
        [](HWND, UINT message, WPARAM, LPARAM) -> INT_PTR { return message == WM_INITDIALOG; }, 0);
    ASSERT_NE(dialog, nullptr);
    HWND edit = GetDlgItem(dialog, 10);
    std::atomic<LRESULT> result{-1};
    std::atomic<bool> calling{false};
    // The user-interface thread does not pump here, so the call stays queued. A sent
    // message waits for its result (SetDlgItemTextW would be posted without waiting).
    std::thread worker([&] {
        calling = true;
        result = SendMessageW(edit, WM_SETTEXT, 0, LPARAM(L"after"));
    });
    while (!calling) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ui::BeginShutdown();
    worker.join();
    EXPECT_EQ(result.load(), FALSE);

    platform_testing::PumpFor(20);
    WCHAR text[16];
    GetDlgItemTextW(dialog, 10, text, 16);
    EXPECT_STREQ(text, L"before") << "the abandoned call must not run later";

    std::thread late([&] { result = GetWindowTextLengthW(dialog); });
    late.join();
    EXPECT_EQ(result.load(), 0) << "calls after shutdown return at once";
    std::thread latePost([&] { result = SetDlgItemTextW(dialog, 10, L"late"); });
    latePost.join();
    EXPECT_EQ(result.load(), FALSE) << "nothing is queued after shutdown";
    platform_testing::PumpFor(20);
    GetDlgItemTextW(dialog, 10, text, 16);
    EXPECT_STREQ(text, L"before");
}

}  // namespace
