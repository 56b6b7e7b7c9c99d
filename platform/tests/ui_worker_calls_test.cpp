// A worker's window calls: those whose result it does not use are posted without
// waiting, each keeps its place among the worker's calls, and a posted text is the
// worker's text even when the worker has changed or freed its buffer since.
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/commctrl.h"
#include "platform/testing.h"
#include "platform/ui_internal.h"
#include "platform/winuser.h"

namespace {

constexpr int EDIT = 10;
constexpr int PROGRESS = 11;
const DialogItemTemplate items[] = {{EDIT, CONTROL_EDIT, WS_BORDER, L"start", 5, 5, 60, 12, 0},
                                    {PROGRESS, CONTROL_PROGRESS, 0, L"", 5, 20, 60, 8, 0}};
const DLGTEMPLATE workerTemplate = {960, WS_POPUP, L"Worker", 80, 40, L"MS Shell Dlg", 8, items, 2};

INT_PTR Quiet(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

class WorkerCalls : public testing::Test {
protected:
    void SetUp() override {
        dialog = CreateDialogIndirectParamW(nullptr, &workerTemplate, nullptr, Quiet, 0);
        ASSERT_NE(dialog, nullptr);
        progress = GetDlgItem(dialog, PROGRESS);
    }
    void TearDown() override {
        if (IsWindow(dialog)) DestroyWindow(dialog);
        platform_testing::PumpFor(10);
    }
    // Runs work on a thread of its own while this (the user-interface) thread pumps.
    void OnWorker(const std::function<void()>& work) {
        std::atomic<bool> done{false};
        std::thread worker([&] {
            work();
            done = true;
        });
        EXPECT_TRUE(platform_testing::PumpUntil([&] { return done.load(); }, 20000));
        worker.join();
    }
    HWND dialog = nullptr;
    HWND progress = nullptr;
};

// Every posted call is followed at once by a waiting read of what it set; well past the
// number of calls the queue takes before a worker has to wait, so that path is crossed.
TEST_F(WorkerCalls, ReadAfterPostedCallSeesItsEffect) {
    std::atomic<int> wrong{0};
    OnWorker([&] {
        WCHAR text[32];
        for (int i = 0; i < 6000; ++i) {
            std::wstring expected = L"status " + std::to_wstring(i);
            SetDlgItemTextW(dialog, EDIT, expected.c_str());
            SendMessageW(progress, PBM_SETPOS, WPARAM(i % 100), 0);
            if (i % 97 != 0) continue;  // a run of posts between reads
            GetDlgItemTextW(dialog, EDIT, text, 32);
            if (expected != text) ++wrong;
            if (SendMessageW(progress, PBM_GETPOS, 0, 0) != i % 100) ++wrong;
        }
        struct Case {
            BOOL enable;
            int show;
        };
        for (Case c : {Case{FALSE, SW_HIDE}, Case{TRUE, SW_SHOW}, Case{FALSE, SW_SHOW}}) {
            EnableWindow(progress, c.enable);
            ShowWindow(progress, c.show);
            if (IsWindowEnabled(progress) != c.enable) ++wrong;
            if (IsWindowVisible(progress) != (c.show == SW_SHOW)) ++wrong;
        }
        SetWindowTextW(dialog, L"caption");
        GetWindowTextW(dialog, text, 32);
        if (std::wstring(text) != L"caption") ++wrong;
        SendMessageW(progress, PBM_SETRANGE, 0, MAKELPARAM(0, 10));
        SendMessageW(progress, PBM_SETPOS, 50, 0);
        if (SendMessageW(progress, PBM_GETPOS, 0, 0) != 10) ++wrong;  // clamped to the new range
    });
    EXPECT_EQ(wrong.load(), 0);
}

// The worker returns without the user-interface thread running anything, and the text
// that arrives is the one it passed, though its buffer has changed and gone since.
TEST_F(WorkerCalls, PostedTextIsCopiedAndWorkerDoesNotWait) {
    std::atomic<bool> done{false};
    std::atomic<BOOL> result{FALSE};
    std::thread worker([&] {
        auto buffer = std::make_unique<std::wstring>(L"first text");
        result = SetDlgItemTextW(dialog, EDIT, buffer->c_str());
        buffer->assign(L"XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX");
        buffer.reset();
        SendMessageW(progress, PBM_SETPOS, 42, 0);
        done = true;
    });
    // No pumping: a call that waited would never return.
    for (int i = 0; i < 2000 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    bool returned = done.load();
    if (!returned) platform_testing::PumpUntil([&] { return done.load(); }, 20000);  // lets a waiting worker go
    worker.join();
    ASSERT_TRUE(returned) << "a posted call must not wait for the user-interface thread";
    EXPECT_EQ(result.load(), TRUE);
    WCHAR text[32];
    GetDlgItemTextW(dialog, EDIT, text, 32);
    EXPECT_STREQ(text, L"start") << "nothing ran before the user-interface thread drained its queue";

    platform_testing::PumpFor(20);
    GetDlgItemTextW(dialog, EDIT, text, 32);
    EXPECT_STREQ(text, L"first text");
    EXPECT_EQ(SendMessageW(progress, PBM_GETPOS, 0, 0), 42);
}

// A posted call whose window is destroyed before it runs finds nothing and does nothing.
TEST_F(WorkerCalls, PostedCallOnDestroyedWindowDoesNothing) {
    std::thread worker([&] {
        SetDlgItemTextW(dialog, EDIT, L"too late");
        SetWindowTextW(dialog, L"too late");
        EnableWindow(progress, FALSE);
        SendMessageW(progress, PBM_SETPOS, 7, 0);
    });
    worker.join();
    DestroyWindow(dialog);
    platform_testing::PumpFor(20);
    EXPECT_FALSE(IsWindow(dialog));
    EXPECT_FALSE(IsWindow(progress));
}

// The queue's places for posted calls: many threads that take them at the same moment,
// round after round, never hold more than there are, and always all of them.
TEST(PostedCallPlaces, ThreadsTakingAtOnceNeverHoldMoreThanTheLimit) {
    constexpr int THREADS = 16;
    constexpr int TRIES_PER_THREAD = 2;
    constexpr int ROUNDS = 2000;
    constexpr int LIMIT = 3;
    std::atomic<int> taken{0};
    std::atomic<int> granted{0};
    std::atomic<int> wrongRounds{0};
    int phase = 0;
    // Runs between phases, when every thread waits: after a round's takes, check and reset.
    auto between = [&]() noexcept {
        if (phase++ % 2 == 0) return;
        if (granted.load() != LIMIT || taken.load() != LIMIT) ++wrongRounds;
        granted = 0;
        taken = 0;
    };
    std::barrier sync(THREADS, between);
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t)
        threads.emplace_back([&] {
            for (int round = 0; round < ROUNDS; ++round) {
                sync.arrive_and_wait();
                for (int i = 0; i < TRIES_PER_THREAD; ++i)
                    if (ui::TakePlace(taken, LIMIT)) ++granted;
                sync.arrive_and_wait();
            }
        });
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrongRounds.load(), 0) << "rounds in which more (or fewer) than " << LIMIT << " places were taken";
}

}  // namespace
