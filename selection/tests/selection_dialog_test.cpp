// The selection dialog, driven as a user drives it: rows, Delete, Add and the closing
// commands.
#include "selection/selection_dialog.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>

#include "core/app_state.h"
#include "core/text_helpers.h"
#include "platform/aygshell.h"
#include "platform/commctrl.h"
#include "platform/key_testing.h"
#include "resources/resource_ids.h"
#include "resources/resource_parts.h"
#include "selection/directory_chooser.h"
#include "selection/file_browser.h"
#include "selection/tests/support/selection_dialog_runner.h"
#include "selection/tests/support/selection_fixture_tree.h"

namespace {

// A list row as the control itself reports it through messages, so that the tests check what the
// user sees and not the dialog's own data.
struct Row {
    std::wstring name, size, directory;
    int image;
};

std::wstring CellText(HWND list, int row, int column) {
    WCHAR text[MAX_PATH + 1] = {};
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = MAX_PATH + 1;
    SendMessageW(list, LVM_GETITEMTEXTW, WPARAM(row), LPARAM(&item));
    return text;
}

// A copy of the rows as they are now; a test reads them again after a command that changes the
// list.
std::vector<Row> Rows(HWND dialog) {
    HWND list = GetDlgItem(dialog, IDC_SELECTION_LIST);
    std::vector<Row> rows;
    int count = int(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        LVITEMW item{};
        item.mask = LVIF_IMAGE;
        item.iItem = i;
        SendMessageW(list, LVM_GETITEMW, 0, LPARAM(&item));
        rows.push_back({CellText(list, i, 0), CellText(list, i, 1), CellText(list, i, 2), item.iImage});
    }
    return rows;
}

// Marks the first row with that name that is not marked yet.
void MarkRow(HWND dialog, const std::wstring& name) {
    HWND list = GetDlgItem(dialog, IDC_SELECTION_LIST);
    std::vector<Row> rows = Rows(dialog);
    for (int i = 0; i < int(rows.size()); ++i) {
        if (!ShowsAs(rows[i].name, name)) continue;
        // The search begins after the index it is given, so from i - 1 it answers i exactly when
        // row i is marked; for row 0 it starts at -1, the beginning. Passing over marked rows lets
        // two calls with one name mark two rows of that name.
        if (SendMessageW(list, LVM_GETNEXTITEM, WPARAM(i - 1), LVNI_SELECTED) == i) continue;
        LVITEMW state{};
        // Only the bits in stateMask change, so the row's focus and other state stay as they are.
        state.stateMask = LVIS_SELECTED;
        state.state = LVIS_SELECTED;
        SendMessageW(list, LVM_SETITEMSTATE, WPARAM(i), LPARAM(&state));
        return;
    }
    ADD_FAILURE() << "no unmarked row " << Narrow(name);
}

// Blocks until the dialog has ended. The drivers run inside this call, so what a test finds in
// appState afterwards is what the dialog left behind.
INT_PTR RunSelection(const std::map<WORD, DialogDriver>& drivers) {
    return RunDialog(IDD_SELECTION, SelectionDialogProc, nullptr, drivers);
}

// appState and browsePath are global and outlive a test, so SetUp sets the resources, the
// selection, its counts and browsePath afresh each time. The tree and the box recorder are
// members, made before SetUp runs and taken down after the test.
class SelectionDialogTest : public testing::Test {
protected:
    void SetUp() override {
        UseProgramResources();
        tree.MakeFile("docs/empty.txt", 0);
        tree.MakeFile("docs/notes.txt", 1126);
        tree.MakeFile("docs/Photos/a.jpg", 10);
        // This file and the next exist but are not in the default selection; a test that wants
        // them chooses them or adds them in the browser.
        tree.MakeFile("docs/back\\slash.txt", 1);
        tree.MakeFile("docs/" + invalidName, 2048);
        Choose({"docs/empty.txt", "docs/notes.txt", "docs/Photos"});
        browsePath = L"/";
    }

    // Sets the selection and its counts as the browser leaves them.
    void Choose(const std::vector<std::string>& relatives) {
        appState.selection.clear();
        appState.selectedFiles = appState.selectedFolders = 0;
        for (const std::string& relative : relatives) {
            appState.selection.push_back(tree.root + relative);
            // docs/Photos is the one folder these tests choose, so its name decides which count
            // goes up. Any other folder passed here would be counted as a file.
            ++(relative == "docs/Photos" ? appState.selectedFolders : appState.selectedFiles);
        }
    }

    // In UTF-8 the byte E9 opens a three-byte sequence, which neither the s nor the dot can
    // continue, so this name cannot be decoded and has to be carried as bytes.
    const std::string invalidName = "r\xe9sum\xe9.txt";
    FixtureTree tree;
    BoxRecorder boxes;
};

TEST_F(SelectionDialogTest, ShowsEachPathWithItsIconNameSizeAndDirectory) {
    Choose({"docs/empty.txt", "docs/notes.txt", "docs/Photos", "docs/gone.txt", "docs/back\\slash.txt",
            "docs/" + invalidName});
    std::wstring docs = tree.Wide("docs/");
    RunSelection({{IDD_SELECTION, [&](HWND dialog) {
                       EXPECT_EQ(appState.mainDialog.load(), dialog);
                       std::vector<Row> rows = Rows(dialog);
                       ASSERT_EQ(rows.size(), 6u);
                       // Photos is a folder and gone.txt does not exist, and both are expected
                       // with an empty size cell. notes.txt holds 1126 bytes, 1.0996 KB, which is
                       // cut to 1.09.
                       std::vector<std::pair<std::wstring, std::wstring>> expected = {
                           {L"empty.txt", L"0 B"}, {L"notes.txt", L"1.09 KB"},   {L"Photos", L""},
                           {L"gone.txt", L""},     {L"back\\slash.txt", L"1 B"}, {Widen(invalidName), L"2 KB"},
                       };
                       std::set<int> images;
                       for (const Row& row : rows) {
                           // Rows are looked up by name, so the test does not depend on their
                           // order.
                           auto match = std::find_if(expected.begin(), expected.end(),
                                                     [&](const auto& e) { return ShowsAs(row.name, e.first); });
                           ASSERT_NE(match, expected.end()) << Narrow(row.name);
                           EXPECT_EQ(row.size, match->second) << Narrow(row.name);
                           EXPECT_EQ(row.directory, docs) << Narrow(row.name);
                           // A matched entry is taken out, so a second row of the same name finds
                           // none and, with six rows for six entries, each entry must turn up
                           // once.
                           expected.erase(match);
                           images.insert(row.image);
                       }
                       // Every entry has an image of its own: image i is entry i's icon.
                       EXPECT_EQ(images, (std::set<int>{0, 1, 2, 3, 4, 5}));
                   }}});
}

// A FIFO and a device chosen by themselves are shown from their attributes alone: their
// rows, icons and sizes never open them (a FIFO opened the usual way waits for a writer,
// which would hang the dialog).
TEST_F(SelectionDialogTest, ShowsAFifoAndADeviceWithoutOpeningThem) {
    ASSERT_EQ(::mkfifo((tree.root + "docs/pipe").c_str(), 0600), 0);
    // Making a device node needs privileges, so a link to an existing device is used; /dev/zero
    // can be read without end.
    ASSERT_EQ(::symlink("/dev/zero", (tree.root + "docs/zero").c_str()), 0);
    Choose({"docs/pipe", "docs/zero"});
    RunSelection({{IDD_SELECTION, [&](HWND dialog) {
                       std::vector<Row> rows = Rows(dialog);
                       ASSERT_EQ(rows.size(), 2u);
                       for (const Row& row : rows) {
                           EXPECT_TRUE(ShowsAs(row.name, L"pipe") || ShowsAs(row.name, L"zero")) << Narrow(row.name);
                           EXPECT_EQ(row.size, L"0 B") << Narrow(row.name);
                       }
                   }}});
}

// Delete: the marked rows' paths leave the selection, each counted off by what it is.
struct DeleteCase {
    const char* name;
    std::vector<std::string> chosen;  // relative to the fixture
    std::vector<std::string> marked;  // names of rows
    std::vector<std::string> left;
    int files, folders;  // counts afterwards
};

// WithParamInterface and not TestWithParam, because the base fixture already derives from
// testing::Test and a second Test base would be ambiguous.
class SelectionDeleteTest : public SelectionDialogTest, public testing::WithParamInterface<DeleteCase> {};

TEST_P(SelectionDeleteTest, TakesTheMarkedPathsOut) {
    const DeleteCase& c = GetParam();
    Choose(c.chosen);
    RunSelection({{IDD_SELECTION, [&](HWND dialog) {
                       // Marks add up from call to call, so Delete acts on all of them at once.
                       for (const std::string& name : c.marked) MarkRow(dialog, Widen(name));
                       SendCommand(dialog, IDC_DELETE);
                       EXPECT_EQ(Rows(dialog).size(), c.left.size());
                   }}});
    std::vector<std::string> left;
    for (const std::string& relative : c.left) left.push_back(tree.root + relative);
    EXPECT_EQ(appState.selection, left);
    EXPECT_EQ(appState.selectedFiles, c.files);
    EXPECT_EQ(appState.selectedFolders, c.folders);
}

// In OneOfADuplicate the selection is notes, empty, notes. MarkRow marks the first notes row only,
// and what stays is empty, notes: one path goes for the marked row, not every equal path, and the
// file count falls from 3 to 2. NameNotUtf8 spells out the bytes of invalidName, as a table
// outside the fixture cannot use its member.
const DeleteCase deleteCases[] = {
    {"NoneMarked", {"docs/empty.txt", "docs/Photos"}, {}, {"docs/empty.txt", "docs/Photos"}, 1, 1},
    {"OneMarked", {"docs/empty.txt", "docs/notes.txt"}, {"empty.txt"}, {"docs/notes.txt"}, 1, 0},
    {"TwoMarked",
     {"docs/empty.txt", "docs/notes.txt", "docs/Photos"},
     {"Photos", "empty.txt"},
     {"docs/notes.txt"},
     1,
     0},
    {"OneOfADuplicate",
     {"docs/notes.txt", "docs/empty.txt", "docs/notes.txt"},
     {"notes.txt"},
     {"docs/empty.txt", "docs/notes.txt"},
     2,
     0},
    {"BackslashInTheName", {"docs/back\\slash.txt", "docs/empty.txt"}, {"back\\slash.txt"}, {"docs/empty.txt"}, 1, 0},
    {"NameNotUtf8", {"docs/r\xe9sum\xe9.txt", "docs/empty.txt"}, {"r\xe9sum\xe9.txt"}, {"docs/empty.txt"}, 1, 0},
};

INSTANTIATE_TEST_SUITE_P(Marked, SelectionDeleteTest, testing::ValuesIn(deleteCases),
                         [](const testing::TestParamInfo<DeleteCase>& info) { return std::string(info.param.name); });

// The Delete key in the list takes the marked rows out as the button does; other keys
// are the list's own.
TEST_F(SelectionDialogTest, TheDeleteKeyInTheListDeletesTheMarkedRows) {
    Choose({"docs/empty.txt", "docs/notes.txt", "docs/Photos"});
    RunSelection({{IDD_SELECTION, [&](HWND dialog) {
                       HWND list = GetDlgItem(dialog, IDC_SELECTION_LIST);
                       MarkRow(dialog, L"notes.txt");
                       MarkRow(dialog, L"Photos");
                       // Backspace must leave all three rows; without this step a list that
                       // deletes on any key would pass.
                       platform_testing::PressKey(list, VK_BACK);
                       EXPECT_EQ(Rows(dialog).size(), 3u);
                       platform_testing::PressKey(list, VK_DELETE);
                       EXPECT_EQ(Rows(dialog).size(), 1u);
                       // The key must not close the dialog. This is checked inside the driver,
                       // since RunDialog closes the dialog afterwards in any case.
                       EXPECT_FALSE(DialogEnded(dialog));
                   }}});
    EXPECT_EQ(appState.selection, std::vector<std::string>{tree.root + "docs/empty.txt"});
    EXPECT_EQ(appState.selectedFiles, 1);
    EXPECT_EQ(appState.selectedFolders, 0);
}

// Each dialog is titled by what it is.
TEST_F(SelectionDialogTest, EachDialogIsTitledByWhatItIs) {
    struct Case {
        WORD templateId;
        DLGPROC handler;
        const wchar_t* title;
    };
    const Case cases[] = {{IDD_SELECTION, SelectionDialogProc, L"Select files"},
                          {IDD_BROWSER, BrowserDialogProc, L"Browse"},
                          {IDD_CHOOSER, DirectoryChooserProc, L"Choose store folder"}};
    for (const Case& c : cases) {
        std::wstring title;
        RunDialog(c.templateId, c.handler, nullptr, {{c.templateId, [&](HWND dialog) {
                                                          WCHAR text[64] = {};
                                                          GetWindowTextW(dialog, text, 64);
                                                          // Copied while the dialog is up, as its window is
                                                          // gone once RunDialog returns.
                                                          title = text;
                                                      }}});
        EXPECT_EQ(title, c.title) << c.templateId;
    }
}

// "Ok", the Done button, the hidden Cancel, Escape and the Back key all close the dialog
// with the changes kept.
struct CloseCase {
    const char* name;
    // With WM_COMMAND the test sends command; with WM_HOTKEY command is unused and VK_TBACK is
    // sent.
    UINT message;
    int command;
};

class SelectionCloseTest : public SelectionDialogTest, public testing::WithParamInterface<CloseCase> {};

TEST_P(SelectionCloseTest, ClosesKeepingTheChanges) {
    INT_PTR result = RunSelection({{IDD_SELECTION, [](HWND dialog) {
                                        // A row is deleted first, so that a close that put the old
                                        // selection back would be seen.
                                        MarkRow(dialog, L"empty.txt");
                                        SendCommand(dialog, IDC_DELETE);
                                        // A hot key message carries the key's code in the high
                                        // word of lParam, which is where MAKELPARAM(0, VK_TBACK)
                                        // puts it.
                                        if (GetParam().message == WM_COMMAND)
                                            SendCommand(dialog, GetParam().command);
                                        else
                                            SendMessageW(dialog, GetParam().message, 0, MAKELPARAM(0, VK_TBACK));
                                        // This has to be checked here: RunDialog sends IDCANCEL to
                                        // a dialog still open after its driver, so from outside a
                                        // command that did nothing would look the same as one that
                                        // closed the dialog.
                                        EXPECT_TRUE(DialogEnded(dialog));
                                    }}});
    EXPECT_EQ(result, 0);
    EXPECT_EQ(appState.selection, (std::vector<std::string>{tree.root + "docs/notes.txt", tree.root + "docs/Photos"}));
    EXPECT_EQ(appState.selectedFiles, 1);
}

const CloseCase closeCases[] = {
    {"Done", WM_COMMAND, IDOK}, {"Escape", WM_COMMAND, IDCANCEL}, {"HiddenCancel", WM_COMMAND, IDM_CANCEL},
    {"Ok", WM_COMMAND, IDM_OK}, {"BackKey", WM_HOTKEY, 0},
};

INSTANTIATE_TEST_SUITE_P(Commands, SelectionCloseTest, testing::ValuesIn(closeCases),
                         [](const testing::TestParamInfo<CloseCase>& info) { return std::string(info.param.name); });

TEST_F(SelectionDialogTest, AddOpensTheBrowserAndShowsWhatItAdded) {
    // SetUp leaves browsePath at the root; the browser has to start in docs to list the file that
    // is added.
    browsePath = tree.Wide("docs/");
    RunSelection({{IDD_SELECTION,
                   [&](HWND dialog) {
                       // The browser is modal, so this returns only after its driver below has run
                       // and the browser has closed.
                       SendCommand(dialog, IDC_ADD);
                       EXPECT_EQ(appState.mainDialog.load(), dialog);
                       std::vector<Row> rows = Rows(dialog);
                       ASSERT_EQ(rows.size(), 4u);
                       EXPECT_EQ(std::count_if(rows.begin(), rows.end(),
                                               [](const Row& row) { return row.name == L"back\\slash.txt"; }),
                                 1);
                   }},
                  {IDD_BROWSER, [](HWND browser) {
                       HWND list = GetDlgItem(browser, IDC_BROWSER_LIST);
                       int count = int(SendMessageW(list, LB_GETCOUNT, 0, 0));
                       for (int i = 0; i < count; ++i)
                           if (BrowserItemName(list, i) == L"back\\slash.txt") SendMessageW(list, LB_SETSEL, TRUE, i);
                       SendCommand(browser, IDM_OK);
                   }}});
    // The added path goes to the end of the selection, and the file count rises from 2 to 3.
    EXPECT_EQ(appState.selection.back(), tree.root + "docs/back\\slash.txt");
    EXPECT_EQ(appState.selectedFiles, 3);
}

TEST_F(SelectionDialogTest, AddThenCancelInTheBrowserChangesNothing) {
    browsePath = tree.Wide("docs/");
    std::vector<std::string> before = appState.selection;
    RunSelection({{IDD_SELECTION,
                   [&](HWND dialog) {
                       SendCommand(dialog, IDC_ADD);
                       EXPECT_EQ(Rows(dialog).size(), before.size());
                   }},
                  {IDD_BROWSER, [](HWND browser) {
                       // An item is marked first, so that cancelling has something to throw away.
                       SendMessageW(GetDlgItem(browser, IDC_BROWSER_LIST), LB_SETSEL, TRUE, 0);
                       SendCommand(browser, IDM_CANCEL);
                   }}});
    EXPECT_EQ(appState.selection, before);
    EXPECT_EQ(appState.selectedFiles, 2);
    EXPECT_EQ(appState.selectedFolders, 1);
}

// Without its menu bar a dialog is of no use: each of the three says so and goes.
TEST(SelectionDialogsWithoutMenuBar, SayMenubarFailedAndClose) {
    static const DLGTEMPLATE* const dialogs[] = {&selectionDialogTemplate, &browserDialogTemplate,
                                                 &chooserDialogTemplate};
    // The templates and strings are kept, so each dialog comes up far enough to look for its menu
    // bar and can word its message.
    static const ResourceTable withoutMenuBars = {
        dialogs,           3,           nullptr, 0, nullptr, 0, stringTable, stringTableCount, pictureTable,
        pictureTableCount, &programIcon};
    struct Case {
        WORD templateId;
        DLGPROC handler;
    };
    const Case cases[] = {
        {IDD_SELECTION, SelectionDialogProc}, {IDD_BROWSER, BrowserDialogProc}, {IDD_CHOOSER, DirectoryChooserProc}};
    appState.instance = &withoutMenuBars;
    appState.selection.clear();
    for (const Case& c : cases) {
        // A recorder for each dialog, so that the count of one box is for that dialog alone.
        BoxRecorder boxes;
        // Being called at all is the failure: the dialog should have ended before the hook hands
        // it to a driver.
        auto survived = [&](HWND) { ADD_FAILURE() << "dialog " << c.templateId << " stayed open"; };
        RunDialog(c.templateId, c.handler, nullptr, {{c.templateId, survived}});
        ASSERT_EQ(boxes.boxes.size(), 1u) << c.templateId;
        EXPECT_EQ(boxes.boxes[0].text, L"Menubar failed");
        EXPECT_EQ(boxes.boxes[0].caption, L"Error!");
    }
    EXPECT_TRUE(appState.selection.empty());
    // appState outlives this test, so the program's own resources are put back for the tests after
    // it.
    UseProgramResources();
}

}  // namespace
