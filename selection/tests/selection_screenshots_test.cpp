// Screenshots of the selection dialog, the file browser, the directory chooser at the
// main window's size and the chooser's new folder question, for looking at their layout
// (docs/selection-dialogs.md).
//
// Runs only when PELICAN_SCREENSHOT_DIR names a directory and the layer draws on a real
// X server (QT_QPA_PLATFORM=xcb, DISPLAY set, ImageMagick's import at hand); otherwise
// it is skipped. scripts/selection-screenshots.sh sets all of that up.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/app_state.h"
#include "core/text_helpers.h"
#include "platform/commctrl.h"
#include "platform/testing.h"
#include "resources/resource_ids.h"
#include "resources/resource_parts.h"
#include "selection/directory_chooser.h"
#include "selection/file_browser.h"
#include "selection/selection_dialog.h"
#include "selection/tests/support/selection_dialog_runner.h"
#include "selection/tests/support/selection_fixture_tree.h"

namespace {

// The main window the dialogs take their size from: the main dialog's own template (with
// the store path box the chooser reads) and a handler that does nothing.
INT_PTR StandInProc(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

void Snap(const std::string& directory, const char* name) {
    platform_testing::PumpFor(400);
    std::string command = "import -window root '" + directory + "/" + name + ".png'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

TEST(SelectionScreenshots, TakesOneOfEachDialog) {
    const char* directory = std::getenv("PELICAN_SCREENSHOT_DIR");
    if (!directory || !*directory) GTEST_SKIP() << "PELICAN_SCREENSHOT_DIR is not set";
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (!platform || std::string(platform) != "xcb") GTEST_SKIP() << "needs QT_QPA_PLATFORM=xcb on an X server";

    UseProgramResources();
    FixtureTree tree;
    tree.MakeFile("Documents/Letters/to the bank about the overdraft.odt", 48213);
    tree.MakeFile("Documents/Letters/2010/january.txt", 12);
    tree.MakeFile("Documents/holiday photo with a rather long name.jpg", 3 * 1024 * 1024 + 77);
    tree.MakeFile("Documents/notes.txt", 0);
    tree.MakeFile("Documents/Music/Rock/song.mp3", 5000000);
    tree.MakeDirectory("Documents/Music/Jazz");
    tree.MakeDirectory("Documents/Received");
    tree.MakeFile("Documents/.directory", 40);  // hidden: not listed until asked for
    appState.selection = {tree.root + "Documents/Letters", tree.root + "Documents/notes.txt",
                          tree.root + "Documents/holiday photo with a rather long name.jpg",
                          tree.root + "Documents/Music/Rock/song.mp3"};
    appState.selectedFiles = 3;
    appState.selectedFolders = 1;
    browsePath = tree.Wide("Documents/");

    HWND mainDialog = CreateDialogIndirectParamW(appState.instance, &mainDialogTemplate, nullptr, StandInProc, 0);
    ASSERT_NE(mainDialog, nullptr);
    SetDlgItemTextW(mainDialog, IDC_STORE_PATH, tree.Wide("Documents/Music/Rock/").c_str());
    appState.mainDialog = mainDialog;

    std::string out = directory;
    RunDialog(IDD_SELECTION, SelectionDialogProc, mainDialog,
              {{IDD_SELECTION,
                [&](HWND dialog) {
                    Snap(out, "selection-dialog");
                    SendCommand(dialog, IDC_ADD);
                }},
               {IDD_BROWSER, [&](HWND browser) {
                    SendMessageW(GetDlgItem(browser, IDC_BROWSER_LIST), LB_SETSEL, TRUE, 1);
                    Snap(out, "file-browser");
                }}});
    appState.mainDialog = mainDialog;
    RunDialog(IDD_CHOOSER, DirectoryChooserProc, mainDialog,
              {{IDD_CHOOSER,
                [&](HWND chooser) {
                    Snap(out, "directory-chooser");
                    SendCommand(chooser, IDC_NEW_FOLDER);
                }},
               {IDD_NEW_FOLDER, [&](HWND question) {
                    SetDlgItemTextW(question, IDC_NEW_FOLDER_NAME, L"Live recordings");
                    Snap(out, "new-folder");
                }}});
    DestroyWindow(mainDialog);
}

}  // namespace
