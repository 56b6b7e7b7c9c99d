// The file browser, driven as a user drives it: taps, double-taps, Up, Ok and Cancel.
#include "selection/file_browser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "core/app_state.h"
#include "core/settings.h"
#include "core/text_helpers.h"
#include "platform/commctrl.h"
#include "platform/key_testing.h"
#include "resources/resource_ids.h"
#include "selection/folder_listing.h"
#include "selection/tests/support/selection_dialog_runner.h"
#include "selection/tests/support/selection_fixture_tree.h"

namespace {

// The items without their size column.
std::vector<std::wstring> ListItems(HWND dialog) {
    HWND list = GetDlgItem(dialog, IDC_BROWSER_LIST);
    std::vector<std::wstring> items;
    int count = int(SendMessageW(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) items.push_back(BrowserItemName(list, i));
    return items;
}

// The items as the list shows them, with "\t" and the size for a file.
std::vector<std::wstring> ShownItems(HWND dialog) {
    HWND list = GetDlgItem(dialog, IDC_BROWSER_LIST);
    std::vector<std::wstring> items;
    int count = int(SendMessageW(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        // LB_GETTEXTLEN leaves out the ending null, so one more character is reserved: "a.txt\t0
        // B" has length 9 and gets a buffer of 10. The zero fill also leaves an empty string if
        // nothing is copied.
        std::vector<WCHAR> text(size_t(SendMessageW(list, LB_GETTEXTLEN, WPARAM(i), 0)) + 1, L'\0');
        SendMessageW(list, LB_GETTEXT, WPARAM(i), LPARAM(text.data()));
        items.push_back(text.data());
    }
    return items;
}

std::wstring TextOf(HWND dialog, int id) {
    WCHAR text[1024] = {};
    GetDlgItemTextW(dialog, id, text, 1024);
    return text;
}

// In a list box with multiple selection LB_GETCURSEL gives the item with the focus, marked or not.
// Marks are separate: Mark sets them and LB_GETSELCOUNT counts them.
int FocusedItem(HWND dialog) { return int(SendMessageW(GetDlgItem(dialog, IDC_BROWSER_LIST), LB_GETCURSEL, 0, 0)); }

// Compares through ShowsAs on the names without sizes, so callers pass "a.mp3" or "/Rock". A
// missing item is recorded as a failure but doesn't stop the test; the caller goes on with -1, so
// the first failure reported is the one to look at.
int IndexOf(HWND dialog, const std::wstring& item) {
    std::vector<std::wstring> items = ListItems(dialog);
    auto found =
        std::find_if(items.begin(), items.end(), [&](const std::wstring& shown) { return ShowsAs(shown, item); });
    EXPECT_NE(found, items.end()) << "no item " << Narrow(item);
    return found == items.end() ? -1 : int(found - items.begin());
}

// The first tap focuses the item, the second makes the double-tap notification.
void DoubleTap(HWND dialog, const std::wstring& item) {
    SendMessageW(GetDlgItem(dialog, IDC_BROWSER_LIST), LB_SETCURSEL, WPARAM(IndexOf(dialog, item)), 0);
    // The notification carries no item, so the focus has to be set before it is sent.
    SendCommand(dialog, IDC_BROWSER_LIST, LBN_DBLCLK);
}

// Adds to the marks already made, so several calls build up a multiple selection. LB_SETSEL takes
// the state first and the index second, unlike LB_SETCURSEL above.
void Mark(HWND dialog, const std::wstring& item) {
    SendMessageW(GetDlgItem(dialog, IDC_BROWSER_LIST), LB_SETSEL, TRUE, LPARAM(IndexOf(dialog, item)));
}

bool UpEnabled(HWND dialog) { return IsWindowEnabled(GetDlgItem(dialog, IDC_UP)); }

// "(none)" differs from the "(unchanged)" that SetUp stores, so a failed comparison tells a
// missing setting from one that was not written.
std::wstring LastFile() {
    std::wstring text;
    return ReadSettingText(lastFileSetting, text) ? text : L"(none)";
}

// The driver runs against the open dialog and may return without closing it, as several tests here
// do. The starting directory is not an argument: set browsePath first. It is global, so a second
// run in the same test begins where the first one ended.
void RunBrowser(const DialogDriver& driver) {
    RunDialog(IDD_BROWSER, BrowserDialogProc, nullptr, {{IDD_BROWSER, driver}});
}

class FileBrowserTest : public testing::Test {
protected:
    // Selection, counts, browsePath and settings outlive a test, so they are put back here to keep
    // the tests independent of their order. Music then lists as /Empty, /Rock, a.mp3, b.mp3, and
    // the tests rely on these positions.
    void SetUp() override {
        UseProgramResources();
        appState.selection.clear();
        appState.selectedFiles = 0;
        appState.selectedFolders = 0;
        browsePath = L"/";
        // A marker no directory can equal: finding it afterwards shows that the dialog saved
        // nothing.
        WriteSettingText(lastFileSetting, L"(unchanged)");
        // The toggle is remembered between runs; left on, it would add entries to the expected
        // lists.
        ShowHiddenEntries(false);
        tree.MakeFile("Music/a.mp3", 3);
        tree.MakeFile("Music/b.mp3", 4);
        tree.MakeFile("Music/Rock/c.mp3", 5);
        tree.MakeDirectory("Music/Empty");
    }

    FixtureTree tree;
    // Records for the whole test, so the count of boxes adds up over all steps and dialog runs.
    BoxRecorder boxes;
};

struct BrowseUpCase {
    const wchar_t* before;
    const wchar_t* after;
};

TEST(BrowseUp, CutsBackToTheParentDirectory) {
    // The path is cut after the last slash that is not its final character: in "/Music/Rock/" that
    // is the one before "Rock", and in "/Music/song.mp3" the one before the file name. "/" and ""
    // have no such slash and stay as they are.
    const BrowseUpCase cases[] = {
        {L"/Music/Rock/", L"/Music/"}, {L"/Music/", L"/"}, {L"/", L"/"}, {L"/Music/song.mp3", L"/Music/"}, {L"", L""},
    };
    for (const BrowseUpCase& c : cases) {
        browsePath = c.before;
        BrowseUp();
        EXPECT_EQ(browsePath, c.after) << "from " << Narrow(c.before);
    }
}

// Folders first, then files with their sizes, each group case-insensitively (a name
// that sorts before "/" as well); hidden entries only after the toggle, then last, and the
// toggle is remembered.
TEST_F(FileBrowserTest, ListsFoldersFirstFilesWithSizesAndHiddenEntriesOnlyWhenAsked) {
    // 1536 bytes are 1.5 times 1024, which checks both the unit and the decimal place.
    tree.MakeFile("Mixed/b.txt", 1536);
    // By character code "Z" (0x5A) comes before "a" (0x61), so this name lands last only if case
    // is ignored.
    tree.MakeFile("Mixed/Zed.txt", 2);
    tree.MakeFile("Mixed/a.txt");
    // "-" is 0x2D and "/" is 0x2F, so sorting the shown texts alone would put this file above the
    // folders.
    tree.MakeFile("Mixed/-dash.txt", 1);
    tree.MakeFile("Mixed/.hidden.txt", 5);
    tree.MakeDirectory("Mixed/c dir");
    tree.MakeDirectory("Mixed/A dir");
    tree.MakeDirectory("Mixed/.config");
    browsePath = tree.Wide("Mixed/");
    RunBrowser([&](HWND dialog) {
        std::vector<std::wstring> expected = {L"/A dir\t",   L"/c dir\t",      L"-dash.txt\t1 B",
                                              L"a.txt\t0 B", L"b.txt\t1.5 KB", L"Zed.txt\t2 B"};
        EXPECT_EQ(ShownItems(dialog), expected);
        EXPECT_TRUE(UpEnabled(dialog));
        EXPECT_EQ(TextOf(dialog, IDC_BROWSER_PATH), tree.Wide("Mixed/"));
        EXPECT_EQ(TextOf(dialog, IDC_HIDDEN_TOGGLE), L"Show hidden");

        SendCommand(dialog, IDC_HIDDEN_TOGGLE);
        // The visible entries keep their places; the hidden ones follow as a group of their own,
        // again folder before file.
        expected.insert(expected.end(), {L"/.config\t", L".hidden.txt\t5 B"});
        EXPECT_EQ(ShownItems(dialog), expected);
        EXPECT_EQ(TextOf(dialog, IDC_HIDDEN_TOGGLE), L"Hide hidden");
    });
    EXPECT_TRUE(HiddenEntriesShown());
    RunBrowser([](HWND dialog) {
        // The six visible entries and the two hidden ones: the new dialog starts with the toggle
        // as the last one left it.
        EXPECT_EQ(ListItems(dialog).size(), 8u);
        SendCommand(dialog, IDC_HIDDEN_TOGGLE);
        EXPECT_EQ(ListItems(dialog).size(), 6u);
    });
    EXPECT_FALSE(HiddenEntriesShown());
}

// Backspace and Alt+Up go up, to the folder left, which keeps the focus; Up alone only
// moves in the list. Entering a folder gives its first entry the focus.
TEST_F(FileBrowserTest, GoesUpByTheKeyboardAndFocusesTheFirstEntryOfAFolderEntered) {
    browsePath = tree.Wide("Music/");
    RunBrowser([&](HWND dialog) {
        HWND list = GetDlgItem(dialog, IDC_BROWSER_LIST);
        EXPECT_TRUE(platform_testing::HasFocusInItsWindow(list));
        EXPECT_EQ(FocusedItem(dialog), 0);
        // /Rock is at index 1, after /Empty. Its only entry, c.mp3, then has index 0, so the focus
        // can't simply have stayed where it was.
        DoubleTap(dialog, L"/Rock");
        EXPECT_EQ(browsePath, tree.Wide("Music/Rock/"));
        EXPECT_EQ(FocusedItem(dialog), 0);
        EXPECT_TRUE(platform_testing::HasFocusInItsWindow(list));

        platform_testing::PressKey(list, VK_BACK);
        EXPECT_EQ(browsePath, tree.Wide("Music/"));
        EXPECT_EQ(ListItems(dialog)[size_t(FocusedItem(dialog))], L"/Rock");

        // The focus is on index 1 here, so a plain Up has room to move and the change to 0 can be
        // seen.
        platform_testing::PressKey(list, VK_UP);
        EXPECT_EQ(browsePath, tree.Wide("Music/"));
        EXPECT_EQ(FocusedItem(dialog), 0);

        platform_testing::PressKey(list, VK_UP, platform_testing::KEY_ALT);
        EXPECT_EQ(browsePath, tree.Wide(""));
        EXPECT_EQ(ListItems(dialog)[size_t(FocusedItem(dialog))], L"/Music");
        EXPECT_EQ(TextOf(dialog, IDC_BROWSER_PATH), tree.Wide(""));
        // The focus has moved through several folders by now, yet no item counts as marked.
        EXPECT_EQ(SendMessageW(list, LB_GETSELCOUNT, 0, 0), 0) << "moving marks nothing";
    });
    EXPECT_TRUE(appState.selection.empty());
}

TEST_F(FileBrowserTest, BackspaceAtTheRootStaysThere) {
    RunBrowser([](HWND dialog) {
        platform_testing::PressKey(GetDlgItem(dialog, IDC_BROWSER_LIST), VK_BACK);
        EXPECT_EQ(browsePath, L"/");
        EXPECT_FALSE(DialogEnded(dialog));
    });
}

// From the root, down into a real top-level directory and up again; Ok there chooses
// the top-level directory itself.
TEST_F(FileBrowserTest, EntersATopLevelDirectoryFromTheRootAndComesBack) {
    // Takes the text between the first two slashes: a root of "/tmp/x/" has its second slash at 4,
    // so three characters from 1 give "tmp".
    std::string topLevelName = tree.root.substr(1, tree.root.find('/', 1) - 1);
    std::wstring topLevel = Widen(topLevelName);
    RunBrowser([&](HWND dialog) {
        EXPECT_FALSE(UpEnabled(dialog));
        DoubleTap(dialog, L"/" + topLevel);
        EXPECT_EQ(browsePath, L"/" + topLevel + L"/");
        EXPECT_TRUE(UpEnabled(dialog));
        SendCommand(dialog, IDC_UP);
        EXPECT_EQ(browsePath, L"/");
        EXPECT_FALSE(UpEnabled(dialog));
        EXPECT_EQ(TextOf(dialog, IDC_BROWSER_PATH), L"/");
        // The list shows the folder with a slash in front, while the selection entry is the
        // directory path plus the bare name: "/" and "tmp" make "/tmp", with neither a double
        // slash nor one at the end.
        Mark(dialog, L"/" + topLevel);
        SendCommand(dialog, IDM_OK);
    });
    EXPECT_EQ(appState.selection, std::vector<std::string>{"/" + topLevelName});
    EXPECT_EQ(appState.selectedFolders, 1);
    EXPECT_EQ(LastFile(), L"/");
}

TEST_F(FileBrowserTest, DoubleTapEntersDirectoriesAndIgnoresFiles) {
    browsePath = tree.Wide("Music/");
    RunBrowser([&](HWND dialog) {
        // A file leaves both the path and the list alone, and the dialog stays usable for the
        // double-taps that follow.
        DoubleTap(dialog, L"a.mp3");
        EXPECT_EQ(browsePath, tree.Wide("Music/"));
        EXPECT_EQ(ListItems(dialog), (std::vector<std::wstring>{L"/Empty", L"/Rock", L"a.mp3", L"b.mp3"}));

        DoubleTap(dialog, L"/Rock");
        EXPECT_EQ(browsePath, tree.Wide("Music/Rock/"));
        EXPECT_EQ(ListItems(dialog), std::vector<std::wstring>{L"c.mp3"});

        SendCommand(dialog, IDC_UP);
        DoubleTap(dialog, L"/Empty");
        EXPECT_EQ(browsePath, tree.Wide("Music/Empty/"));
        // An empty directory has no entry for its parent either, so the Up command is the way out
        // of it.
        EXPECT_TRUE(ListItems(dialog).empty());
        EXPECT_TRUE(UpEnabled(dialog));
    });
    EXPECT_TRUE(appState.selection.empty());
}

// Ok, by the soft key or by the title bar's Done button.
class BrowserOkTest : public FileBrowserTest, public testing::WithParamInterface<int> {};

TEST_P(BrowserOkTest, AppendsTheMarkedEntriesInListOrderAndRemembersTheDirectory) {
    std::string music = tree.root + "Music/";
    appState.selection = {music + "a.mp3"};
    // The count is kept beside the list, not derived from it, so the two must be set together.
    appState.selectedFiles = 1;
    browsePath = tree.Wide("Music/");
    RunBrowser([](HWND dialog) {
        // Marked in an order unlike the list's, to show that the list decides: /Rock comes before
        // b.mp3 in the result.
        Mark(dialog, L"b.mp3");
        Mark(dialog, L"/Rock");
        Mark(dialog, L"a.mp3");
        SendCommand(dialog, GetParam());
        EXPECT_TRUE(DialogEnded(dialog));
    });
    // a.mp3 was chosen before: it stays one entry, counted once.
    std::vector<std::string> expected = {music + "a.mp3", music + "Rock", music + "b.mp3"};
    EXPECT_EQ(appState.selection, expected);
    // One file from before plus b.mp3; marking a.mp3 again adds nothing.
    EXPECT_EQ(appState.selectedFiles, 2);
    EXPECT_EQ(appState.selectedFolders, 1);
    EXPECT_EQ(LastFile(), tree.Wide("Music/"));
}

TEST_P(BrowserOkTest, WithNothingMarkedOnlyRemembersTheDirectory) {
    browsePath = tree.Wide("Music/");
    RunBrowser([](HWND dialog) { SendCommand(dialog, GetParam()); });
    EXPECT_TRUE(appState.selection.empty());
    EXPECT_EQ(appState.selectedFiles + appState.selectedFolders, 0);
    // Confirming saves the directory even when it adds no entry.
    EXPECT_EQ(LastFile(), tree.Wide("Music/"));
}

INSTANTIATE_TEST_SUITE_P(OkCommands, BrowserOkTest, testing::Values(IDOK, IDM_OK));

class BrowserCancelTest : public FileBrowserTest, public testing::WithParamInterface<int> {};

TEST_P(BrowserCancelTest, AddsAndSavesNothingButTheNextOpeningStartsWhereItWasLeft) {
    browsePath = tree.Wide("Music/");
    RunBrowser([](HWND dialog) {
        // One mark is made in the folder left and one in the folder entered; neither may reach the
        // selection.
        Mark(dialog, L"a.mp3");
        DoubleTap(dialog, L"/Rock");
        Mark(dialog, L"c.mp3");
        SendCommand(dialog, GetParam());
        EXPECT_TRUE(DialogEnded(dialog));
    });
    EXPECT_TRUE(appState.selection.empty());
    EXPECT_EQ(LastFile(), L"(unchanged)");
    // browsePath and the saved setting are separate: cancelling leaves the setting alone but keeps
    // the folder reached in browsePath, which the next run starts from.
    RunBrowser([&](HWND dialog) {
        EXPECT_EQ(browsePath, tree.Wide("Music/Rock/"));
        EXPECT_EQ(ListItems(dialog), std::vector<std::wstring>{L"c.mp3"});
    });
}

INSTANTIATE_TEST_SUITE_P(CancelCommands, BrowserCancelTest, testing::Values(IDCANCEL, IDM_CANCEL));

// Where the browser opens for a remembered browsePath (as restored from "LastFile");
// without one that is still a folder, at the home folder.
struct OpeningCase {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores, and
    // must be unique.
    const char* name;
    const char* remembered;  // relative to the fixture; "", "/..." and "./..." as they stand
    const char* opensAt;     // relative to the fixture; "/" the root, "~" the home folder
};

// Text after the last slash is dropped, even if it names a directory: "Music/Rock" opens at
// "Music/". A deleted directory leads to the home folder, not to its nearest existing parent.
const OpeningCase openingCases[] = {
    {"Directory", "Music/", "Music/"},
    {"FileOpensAtItsDirectory", "Music/a.mp3", "Music/"},
    {"DirectoryWithoutSlash", "Music/Rock", "Music/"},
    {"DeletedDirectory", "Gone/", "~"},
    {"EmptyDirectory", "Music/Empty/", "Music/Empty/"},
    {"NoneRemembered", "", "~"},
    {"Relative", "./Music/", "~"},
    {"Root", "/", "/"},
};

class BrowserOpeningTest : public FileBrowserTest, public testing::WithParamInterface<OpeningCase> {};

TEST_P(BrowserOpeningTest, OpensAtTheRememberedDirectoryOrTheHomeFolder) {
    auto resolve = [&](const std::string& path) {
        // HOME must be set and have no slash at its end, since one is added here to form a
        // directory path.
        if (path == "~") return Widen(std::string(std::getenv("HOME")) + "/");
        // The test for empty comes first, so that path[0] is read only when there is a character.
        if (path.empty() || path[0] == '/' || path[0] == '.') return Widen(path);
        return tree.Wide(path);
    };
    browsePath = resolve(GetParam().remembered);
    std::wstring expected = resolve(GetParam().opensAt);
    RunBrowser([&](HWND dialog) {
        EXPECT_EQ(browsePath, expected);
        EXPECT_EQ(UpEnabled(dialog), expected != L"/");
    });
}

INSTANTIATE_TEST_SUITE_P(Remembered, BrowserOpeningTest, testing::ValuesIn(openingCases),
                         [](const testing::TestParamInfo<OpeningCase>& info) { return std::string(info.param.name); });

// Linux names are bytes: one that is not UTF-8, or holds a backslash, is listed and
// chosen with its bytes unchanged.
TEST_F(FileBrowserTest, NamesThatAreNotUtf8AreListedAndChosenByteForByte) {
    // 0xE9 would need continuation bytes after it, and 0xFF occurs nowhere in UTF-8. The
    // characters after the escapes matter: a hex digit there would be read as part of the escape.
    const std::string invalid = "caf\xe9 \xff.txt";
    tree.MakeFile("Odd/" + invalid);
    tree.MakeFile("Odd/back\\slash.txt");
    tree.MakeDirectory("Odd/\xfe dir");
    browsePath = tree.Wide("Odd/");
    RunBrowser([&](HWND dialog) {
        EXPECT_EQ(ListItems(dialog).size(), 3u);
        Mark(dialog, Widen(invalid));
        Mark(dialog, L"back\\slash.txt");
        Mark(dialog, L"/" + Widen("\xfe dir"));
        SendCommand(dialog, IDM_OK);
    });
    std::vector<std::string> chosen = appState.selection;
    // Both sides are sorted because the order of such names in the list is not what is checked
    // here.
    std::sort(chosen.begin(), chosen.end());
    std::vector<std::string> expected = {tree.root + "Odd/back\\slash.txt", tree.root + "Odd/" + invalid,
                                         tree.root + "Odd/\xfe dir"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(chosen, expected);
    EXPECT_EQ(appState.selectedFiles, 2);
    EXPECT_EQ(appState.selectedFolders, 1);
}

// A directory path is kept in 259 characters and a selection entry in 260 bytes: what
// would be longer is refused with an "Error!" box, never cut.
TEST_F(FileBrowserTest, RefusesPathsThatWouldBeTooLongAndSaysSo) {
    // The directory comes to 239 characters whatever the fixture's root. With a root of 30 there
    // are 203 "d", and 30 + 5 + 203 + 1 = 239. The root must not be longer than 233, or the
    // subtraction wraps around.
    const std::string deep = "Deep/" + std::string(259 - tree.root.size() - 5 - 21, 'd') + "/";
    ASSERT_EQ(tree.root.size() + deep.size(), 259u - 20);
    tree.MakeFile(deep + std::string(20, 'f'));               // 259 characters: fits
    tree.MakeFile(deep + std::string(22, 'g'));               // 261 characters: too long
    // The two bytes are one character in UTF-8, so a limit counted in characters would let this
    // path through.
    tree.MakeFile(deep + "\xc3\xa9" + std::string(20, 'e'));  // 260 characters, 261 bytes
    tree.MakeDirectory(deep + std::string(19, 'D'));          // its path, with "/", would be 259: fits
    tree.MakeDirectory(deep + std::string(20, 'E'));          // 260: too long to enter
    browsePath = tree.Wide(deep);

    RunBrowser([&](HWND dialog) {
        DoubleTap(dialog, L"/" + std::wstring(20, L'E'));
        EXPECT_EQ(browsePath, tree.Wide(deep));
        // Stops before boxes[0] is read if there is none. Inside the driver it leaves only the
        // lambda, so the checks after RunBrowser still run.
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].caption, L"Error!");

        DoubleTap(dialog, L"/" + std::wstring(19, L'D'));
        EXPECT_EQ(browsePath, tree.Wide(deep + std::string(19, 'D') + "/"));
        EXPECT_EQ(boxes.boxes.size(), 1u);
        // Back to the long directory, where the three files to mark are.
        SendCommand(dialog, IDC_UP);

        Mark(dialog, std::wstring(20, L'f'));
        Mark(dialog, std::wstring(22, L'g'));
        Mark(dialog, Widen("\xc3\xa9" + std::string(20, 'e')));
        SendCommand(dialog, IDM_OK);
    });
    // The path that fits is added although others from the same Ok are refused.
    EXPECT_EQ(appState.selection, std::vector<std::string>{tree.root + deep + std::string(20, 'f')});
    EXPECT_EQ(appState.selectedFiles, 1);
    // One box from entering the long folder and a single one for both refused files.
    ASSERT_EQ(boxes.boxes.size(), 2u);
    EXPECT_EQ(boxes.boxes[1].caption, L"Error!");
    EXPECT_NE(boxes.boxes[1].text.find(std::wstring(22, L'g')), std::wstring::npos);
    // The file that was added must not be named among the refused.
    EXPECT_EQ(boxes.boxes[1].text.find(std::wstring(20, L'f')), std::wstring::npos);
}

}  // namespace
