// A screenshot of the received batches' window at the main window's size, with a history
// of a few batches of every kind, for looking at its layout (docs/history.png, docs/history-scrolled.png).
//
// Runs only when PELICAN_SCREENSHOT_DIR names a directory and the layer draws on a real
// X server (QT_QPA_PLATFORM=xcb, DISPLAY set, ImageMagick's import at hand); otherwise
// it is skipped. scripts/history-screenshot.sh sets all of that up.
#include <gtest/gtest.h>
#include <time.h>

#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QTreeWidget>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/app_state.h"
#include "core/batch_history.h"
#include "core/history_store.h"
#include "platform/testing.h"
#include "resources/resource_ids.h"
#include "resources/resource_parts.h"
#include "shell/history_dialog.h"
#include "shell/main_dialog.h"
#include "shell/tests/support/shell_fixture.h"

namespace {

void Snap(const std::string& directory, const char* name) {
    platform_testing::PumpFor(400);
    std::string command = "import -window root '" + directory + "/" + name + ".png'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

// The list's columns are wider than the window: the second picture shows the names, as
// a user sees them after scrolling to the right (the test reaches the widget itself; the
// program has no call for it).
void ScrollTheListRight() {
    for (QWidget* widget : QApplication::allWidgets()) {
        auto* list = qobject_cast<QTreeWidget*>(widget);
        if (list == nullptr || !list->isVisible() || list->headerItem()->text(0) != "When") continue;
        list->horizontalScrollBar()->setValue(list->header()->sectionPosition(HISTORY_COLUMN_ITEMS));
    }
}

// The main window the window takes its size from, with a handler that does nothing.
INT_PTR StandInProc(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

constexpr int64_t TICKS_PER_MINUTE = 60ll * 10000000;
constexpr int64_t EVENING = 116444736000000000 + 1766770200ll * 10000000;  // 2025-12-26 17:30 UTC

HistoryRecord Batch(int64_t minutesBefore, const char* peer, BatchEnd end, int64_t files, int64_t bytes) {
    HistoryRecord record;
    record.when = EVENING - minutesBefore * TICKS_PER_MINUTE;
    record.peer = peer;
    record.end = end;
    record.files = files;
    record.bytes = bytes;
    record.storeFolder = "/home/ann/Downloads/Pelican Courier";
    return record;
}

TEST(HistoryScreenshot, TakesTheWindowWithAFewBatches) {
    const char* directory = std::getenv("PELICAN_SCREENSHOT_DIR");
    if (!directory || !*directory) GTEST_SKIP() << "PELICAN_SCREENSHOT_DIR is not set";
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (!platform || std::string(platform) != "xcb") GTEST_SKIP() << "needs QT_QPA_PLATFORM=xcb on an X server";
    setenv("TZ", "UTC", 1);
    tzset();

    const std::string folder = "/home/ann/Downloads/Pelican Courier/";
    HistoryRecord photos = Batch(1440 * 2, "192.168.1.20", BATCH_WHOLE, 214, 873400000);
    photos.topLevelNames = {folder + "Holiday 2025/", folder + "Christmas/"};
    photos.result = "Receiving complete.";
    HistoryRecord refused = Batch(1440, "192.168.1.31", BATCH_REFUSED, 0, 0);
    refused.result = "Sender using old version of program. It must be updated.";
    HistoryRecord stopped = Batch(95, "192.168.1.20", BATCH_SHORT, 3, 5200000);
    stopped.topLevelNames = {folder + "Music/"};
    stopped.result = "Some files were not received.\nStopped: Music/Jazz/take five.flac";
    HistoryRecord letters = Batch(12, "192.168.1.44", BATCH_WHOLE, 4, 61230);
    letters.topLevelNames = {folder + "to the bank.odt", folder + "notes.txt", folder + "january.txt",
                             folder + "receipt.pdf"};
    letters.filesReplaced = 2;
    letters.replacedNames = {folder + "notes.txt", folder + "january.txt"};
    letters.result = "Receiving complete.";
    std::filesystem::create_directories(std::filesystem::path(HistoryFilePath()).parent_path());
    std::ofstream(HistoryFilePath(), std::ios::binary) << FormatHistory({photos, refused, stopped, letters});

    UseProgramResources();
    HWND mainDialog = CreateDialogIndirectParamW(appState.instance, &mainDialogTemplate, nullptr, StandInProc, 0);
    ASSERT_NE(mainDialog, nullptr);
    appState.mainDialog = mainDialog;
    const std::string out = directory;
    platform_testing::SetDialogHook([&](HWND window, WORD templateId) {
        if (templateId != IDD_HISTORY) return;
        Snap(out, "history");
        ScrollTheListRight();
        Snap(out, "history-scrolled");
        SendMessageW(window, WM_COMMAND, MAKEWPARAM(IDM_OK, 0), 0);
    });
    ShowHistory(mainDialog);
    platform_testing::SetDialogHook(nullptr);
    DestroyWindow(mainDialog);
}

}  // namespace
