// The received batches' window, opened from the main menu as a user opens it and driven
// with the messages a user's actions send: its rows from the history file, newest first;
// "Open folder" on the chosen row; its notes; how it closes. And the window face adding
// each received batch, and only those.
#include <gtest/gtest.h>

#include <time.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/app_state.h"
#include "core/batch_history.h"
#include "core/history_store.h"
#include "platform/aygshell.h"
#include "platform/commctrl.h"
#include "platform/key_testing.h"
#include "platform/testing.h"
#include "resources/resource_ids.h"
#include "shell/history_dialog.h"
#include "shell/tests/support/shell_fixture.h"
#include "shell/window_face.h"

namespace {

namespace fs = std::filesystem;

// Global because RecordShown is a free function; SetUp resets both variables, so no test sees the
// places or the answer of the one before.
std::vector<std::string> shownPlaces;
bool showerAnswer = true;
bool RecordShown(const std::string& path) {
    shownPlaces.push_back(path);
    return showerAnswer;
}

// 2024-07-01 12:00 UTC as a FILETIME count.
constexpr int64_t JULY_NOON = 116444736000000000 + 1719835200ll * 10000000;

// Each test gets a data folder of its own, a fixed time zone and RecordShown in place of the real
// way of showing a folder. A test writes the history first and then opens the window, since
// OpenHistory returns only with the window dealt with.
class HistoryDialogTest : public MainDialogTest {
protected:
    void SetUp() override {
        MainDialogTest::SetUp();
        // Named after the running test, so tests do not share a history; what an earlier run left
        // there is removed. HOME must be set.
        data = fs::path(std::getenv("HOME")) /
               ("data-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(data);
        setenv("XDG_DATA_HOME", data.c_str(), 1);
        setenv("TZ", "UTC", 1);
        // The C library takes up the changed TZ here; the times expected in the cells are UTC.
        tzset();
        store = data / "store";
        fs::create_directories(store);
        shownPlaces.clear();
        showerAnswer = true;
        SetHistoryItemShower(RecordShown);
    }
    void TearDown() override {
        SetHistoryItemShower(nullptr);
        unsetenv("XDG_DATA_HOME");
        MainDialogTest::TearDown();
    }

    // Replaces the whole file. The bytes are written as given, so a test can add lines that are no
    // records.
    void WriteHistory(const std::string& bytes) {
        fs::create_directories(fs::path(HistoryFilePath()).parent_path());
        std::ofstream(HistoryFilePath(), std::ios::binary) << bytes;
    }

    HistoryRecord Batch(const std::string& peer, int64_t minutes) {
        HistoryRecord record;
        // FILETIME counts units of 100 ns, 600000000 to the minute: 75 minutes after JULY_NOON is
        // shown as 13:15.
        record.when = JULY_NOON + minutes * 60 * 10000000;
        record.peer = peer;
        record.files = 3;
        record.bytes = 48213;
        record.storeFolder = store.string();
        // The names are only recorded, not created on disk. The folder's closing slash is kept in
        // the history and shows in the cell as "Photos/".
        record.topLevelNames = {(store / "Photos").string() + "/", (store / "notes.txt").string()};
        record.result = "Receiving complete.";
        return record;
    }

    // Opens the window from the main menu; drive runs while it is up. Afterwards it is
    // sent IDCANCEL, so that a test whose drive did not end it never hangs.
    void OpenHistory(const std::function<void(HWND)>& drive) {
        bool opened = false;
        // The hook holds references to opened and drive, so it is removed before this function
        // returns. It runs while Command is still opening the window, and other dialogs pass
        // through it untouched.
        platform_testing::SetDialogHook([&](HWND window, WORD templateId) {
            if (templateId != IDD_HISTORY) return;
            opened = true;
            drive(window);
            if (IsWindow(window) && IsWindowVisible(window))
                SendMessageW(window, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        });
        Command(IDM_HISTORY);
        platform_testing::SetDialogHook(nullptr);
        // Without this check a window that never came up would skip every expectation in drive and
        // the test would pass.
        EXPECT_TRUE(opened);
    }

    static std::wstring Cell(HWND window, int row, int column) {
        WCHAR text[512] = {};
        LVITEMW item{};
        item.iSubItem = column;
        item.pszText = text;
        item.cchTextMax = 512;
        SendMessageW(GetDlgItem(window, IDC_HISTORY_LIST), LVM_GETITEMTEXTW, WPARAM(row), LPARAM(&item));
        return text;
    }
    static int Rows(HWND window) {
        return int(SendMessageW(GetDlgItem(window, IDC_HISTORY_LIST), LVM_GETITEMCOUNT, 0, 0));
    }
    // Row -1 leaves nothing chosen.
    static void Choose(HWND window, int row) {
        HWND list = GetDlgItem(window, IDC_HISTORY_LIST);
        LVITEMW state{};
        state.stateMask = LVIS_SELECTED;
        // Index -1 means every item: with the mask set and the state zero, this clears the
        // selection of all rows first.
        SendMessageW(list, LVM_SETITEMSTATE, WPARAM(-1), LPARAM(&state));
        state.state = LVIS_SELECTED;
        if (row >= 0) SendMessageW(list, LVM_SETITEMSTATE, WPARAM(row), LPARAM(&state));
    }
    // A window that was told to end may still exist while the hook runs, so either an end code or
    // being hidden counts as closed.
    static bool DialogEndedOrHidden(HWND window) {
        INT_PTR code = 0;
        return platform_testing::DialogEndCode(window, &code) || !IsWindowVisible(window);
    }
    static void Press(HWND window, int id) { SendMessageW(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
    // How far below the list's bottom the next control (the note, or the button) starts.
    static int GapUnderList(HWND window, int next) {
        // Both rectangles are in screen coordinates, so they can be subtracted directly; a
        // negative gap means the controls overlap.
        RECT list{}, below{};
        GetWindowRect(GetDlgItem(window, IDC_HISTORY_LIST), &list);
        GetWindowRect(GetDlgItem(window, next), &below);
        return below.top - list.bottom;
    }
    static std::wstring Note(HWND window) {
        WCHAR text[512] = {};
        GetDlgItemTextW(window, IDC_HISTORY_NOTE, text, 512);
        return text;
    }

    fs::path data;
    fs::path store;
};

TEST_F(HistoryDialogTest, ShowsTheBatchesNewestFirst) {
    // The three differ in what the cells must show: an ordinary batch, a short one with replaced
    // files, and a refused one with neither result nor items.
    HistoryRecord older = Batch("10.0.0.7", 0);
    HistoryRecord newer = Batch("10.0.0.9", 75);
    newer.end = BATCH_SHORT;
    newer.files = 1;
    newer.bytes = 0;
    newer.filesReplaced = 7;
    // The count says 7 but only two names are recorded, and one lies outside the store: the cell
    // shows "7: notes.txt, a.txt", each by its last part.
    newer.replacedNames = {(store / "notes.txt").string(), "/elsewhere/a.txt"};
    newer.result = "Some files were not received.\nStopped: a.txt";
    HistoryRecord refused = Batch("10.0.0.3", 90);
    refused.end = BATCH_REFUSED;
    refused.result.clear();
    refused.topLevelNames.clear();
    // Written oldest first, so the window has to turn the order round.
    WriteHistory(FormatHistory({older, newer, refused}));

    OpenHistory([&](HWND window) {
        WCHAR title[100] = {};
        GetWindowTextW(window, title, 100);
        EXPECT_STREQ(title, L"Received batches");
        // A failed ASSERT leaves only this lambda; OpenHistory still closes the window afterwards.
        ASSERT_EQ(Rows(window), 3);
        EXPECT_EQ(Note(window), L"");
        int gap = GapUnderList(window, IDC_OPEN_FOLDER);
        EXPECT_TRUE(gap >= 0 && gap <= 8) << "without a note the list reaches down to the button: " << gap;
        struct Row {
            int row;
            std::vector<std::wstring> cells;  // in column order
        } rows[] = {
            {0, {L"2024-07-01 13:30", L"10.0.0.3", L"3", L"47.08 KB", L"", L"0", L"Refused"}},
            {1,
             {L"2024-07-01 13:15", L"10.0.0.9", L"1", L"0 B", L"Photos/, notes.txt", L"7: notes.txt, a.txt",
              L"Some files were not received. Stopped: a.txt"}},
            {2,
             {L"2024-07-01 12:00", L"10.0.0.7", L"3", L"47.08 KB", L"Photos/, notes.txt", L"0",
              L"Receiving complete."}},
        };
        // 48213 bytes are 47.08 KB at 1024 to the KB. The refused batch has an empty result, so
        // "Refused" stands in its place, and the line break in the short batch's result becomes a
        // space.
        for (const Row& row : rows)
            for (size_t column = 0; column < row.cells.size(); ++column)
                EXPECT_EQ(Cell(window, row.row, int(column)), row.cells[column])
                    << "row " << row.row << " column " << column;
        // The newest comes up chosen.
        EXPECT_EQ(SendMessageW(GetDlgItem(window, IDC_HISTORY_LIST), LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED), 0);
    });
}

TEST_F(HistoryDialogTest, OpenFolderShowsTheChosenBatchsPlace) {
    // Only this file is created; gone.txt stays missing, so its batch can be shown only by its
    // store folder.
    std::ofstream(store / "notes.txt") << "x";
    HistoryRecord present = Batch("10.0.0.7", 0);
    present.topLevelNames = {(store / "notes.txt").string()};
    HistoryRecord gone = Batch("10.0.0.8", 1);
    gone.topLevelNames = {(store / "gone.txt").string()};
    WriteHistory(FormatHistory({present, gone}));

    OpenHistory([&](HWND window) {
        Press(window, IDC_OPEN_FOLDER);  // the newest, chosen as the window opens: its item is gone
        Choose(window, 1);
        Press(window, IDC_OPEN_FOLDER);
        EXPECT_FALSE(DialogEndedOrHidden(window)) << "the window stays open";

        // With no row chosen the button must ask for one and show nothing, so this press adds no
        // entry to shownPlaces.
        Choose(window, -1);
        Press(window, IDC_OPEN_FOLDER);
        // The shower now reports failure: the place is still recorded, and a message box names it.
        showerAnswer = false;
        Choose(window, 1);
        Press(window, IDC_OPEN_FOLDER);

        // Enter on a row opens it as the button does, and leaves the window open.
        showerAnswer = true;
        Choose(window, 0);
        platform_testing::PressKey(GetDlgItem(window, IDC_HISTORY_LIST), VK_RETURN);
        EXPECT_FALSE(DialogEndedOrHidden(window)) << "Enter on a row is not Ok";
    });
    // In order: the store for the missing item, notes.txt, notes.txt again from the failed try,
    // and the store from Enter. The press without a choice is absent.
    EXPECT_EQ(shownPlaces, (std::vector<std::string>{store.string(), (store / "notes.txt").string(),
                                                     (store / "notes.txt").string(), store.string()}));
    EXPECT_EQ(BoxRecorder::Instance().BoxesWithText(L"Choose a batch in the list first.").size(), 1u);
    EXPECT_EQ(BoxRecorder::Instance()
                  .BoxesWithText(L"The folder could not be shown: " + (store / "notes.txt").wstring())
                  .size(),
              1u);
}

TEST_F(HistoryDialogTest, SaysWhenThereIsNothingOrPartCouldNotBeRead) {
    // SetUp emptied the data folder, so there is no history file at all yet.
    OpenHistory([&](HWND window) {
        EXPECT_EQ(Rows(window), 0);
        EXPECT_EQ(Note(window), L"No batch has been received yet.");
        int gap = GapUnderList(window, IDC_HISTORY_NOTE);
        EXPECT_TRUE(gap >= 0 && gap <= 8) << "the note comes under the list: " << gap;
        EXPECT_GT(GapUnderList(window, IDC_OPEN_FOLDER), 8) << "and the button under the note";
        Press(window, IDC_OPEN_FOLDER);
    });
    EXPECT_EQ(BoxRecorder::Instance().BoxesWithText(L"Choose a batch in the list first.").size(), 1u);

    // One good record followed by a line that is none: the record must still be listed, with the
    // note telling of the rest.
    WriteHistory(FormatHistory({Batch("10.0.0.7", 0)}) + "a line of something else\n");
    OpenHistory([&](HWND window) {
        EXPECT_EQ(Rows(window), 1);
        EXPECT_EQ(Note(window), L"Some of the history could not be read; the file will be kept as " +
                                    fs::path(DamagedHistoryFilePath()).wstring() + L".");
    });
}

// Each way is tried on a freshly opened window.
TEST_F(HistoryDialogTest, ClosesByOkAndByTheBackKey) {
    for (bool backKey : {false, true}) {
        HWND seen = nullptr;
        OpenHistory([&](HWND window) {
            seen = window;
            // WM_HOTKEY carries the key in the high word of lParam and the modifiers in the low
            // word.
            if (backKey)
                SendMessageW(window, WM_HOTKEY, 0, MAKELPARAM(0, VK_TBACK));
            else
                SendMessageW(window, WM_COMMAND, MAKEWPARAM(IDM_OK, 0), 0);
            // Checked before OpenHistory sends its own IDCANCEL, so it is the key or Ok that
            // closed the window.
            EXPECT_TRUE(DialogEndedOrHidden(window)) << (backKey ? "Back" : "Ok");
        });
        // Once the menu command has returned the window must be destroyed, not just hidden.
        EXPECT_FALSE(IsWindow(seen));
    }
}

// The receiver reports from its thread; a batch sent is no received batch.
TEST_F(HistoryDialogTest, TheWindowFaceAddsEachReceivedBatch) {
    BatchReport received;
    received.sent = false;
    received.peer = "10.0.0.7";
    received.storeFolder = store.string();
    received.topLevelNames = {(store / "a.txt").string()};
    received.progress.filesDone = 1;
    received.text = L"Receiving complete.";
    // A copy that differs only in sent and peer, so the single row below shows that the sent flag
    // decides.
    BatchReport sent = received;
    sent.sent = true;
    sent.peer = "10.0.0.8";
    std::thread worker([&] {
        MainWindowFace()->BatchEnded(received);
        MainWindowFace()->BatchEnded(sent);
    });
    // Both reports have been handed over before the window reads the history.
    worker.join();
    OpenHistory([&](HWND window) {
        ASSERT_EQ(Rows(window), 1);
        EXPECT_EQ(Cell(window, 0, HISTORY_COLUMN_FROM), L"10.0.0.7");
        EXPECT_EQ(Cell(window, 0, HISTORY_COLUMN_ITEMS), L"a.txt");
    });
}

}  // namespace
