// The main dialog driven as a user drives it: by the commands its buttons and menu send.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "banner/banner.h"
#include "core/app_state.h"
#include "core/user_messages.h"
#include "platform/commctrl.h"
#include "platform/entry.h"
#include "platform/testing.h"
#include "platform/winsock.h"
#include "resources/resource_ids.h"
#include "resources/resource_parts.h"
#include "shell/main_dialog.h"
#include "shell/tests/support/shell_fixture.h"
#include "transfer/sender.h"

using platform_testing::MenuItemEnabled;
using platform_testing::MenuItemText;

// Sends commands and window messages to a live main dialog and checks what follows in its control
// texts, enabled states, recorded message boxes, stored settings and the shared appState. Settings
// are read when the dialog is set up, so tests of remembered values store them first and then call
// Close and Open. Tests that start a batch wait for its end before they close the dialog or
// finish. Parameterized suites repeat one scenario over a table of rows, and the last suite runs
// the modal dialog itself to see its end code.
TEST_F(MainDialogTest, SetUpShowsTheTextsOfTheStringTable) {
    WCHAR caption[64];
    GetWindowTextW(dialog, caption, 64);
    EXPECT_STREQ(caption, L"Pelican Courier");
    EXPECT_EQ(Text(IDC_STOP), L"Stop");
    EXPECT_EQ(Text(IDC_SEND), L"Send file");
    EXPECT_EQ(Text(IDC_OWN_IP_LABEL), L"Your IP:");
    EXPECT_EQ(Text(IDC_RECIPIENT_LABEL), L"Recepient IP:");
    EXPECT_EQ(Text(IDC_STORE_PATH_LABEL), L"File store path:");

    // Stops the test here if set-up made no menu, since the lines below look up its items.
    ASSERT_NE(appState.commandMenu, nullptr);
    HMENU menu = appState.commandMenu;
    EXPECT_EQ(MenuItemText(menu, IDM_CHOOSE_FILES), L"Choose files");
    EXPECT_EQ(MenuItemText(menu, IDM_SEND), L"Send file");
    EXPECT_EQ(MenuItemText(menu, IDM_STOP), L"Stop");
    EXPECT_EQ(MenuItemText(menu, IDM_REQUEST_IP), L"Request IP");
    EXPECT_EQ(MenuItemText(menu, IDM_CHOOSE_DIRECTORY), L"Choose directory");
    EXPECT_EQ(MenuItemText(menu, IDM_ABOUT), L"About");

    // Both fields must hold this same window: other code reaches the dialog through either one.
    EXPECT_EQ(appState.mainWindow.load(), dialog);
    EXPECT_EQ(appState.mainDialog.load(), dialog);
}

TEST_F(MainDialogTest, SetUpLeavesSendEnabledAndTheProgressBarAtZeroToHundred) {
    EXPECT_TRUE(Enabled(IDC_SEND));
    EXPECT_FALSE(Enabled(IDC_STOP));
    EXPECT_TRUE(MenuItemEnabled(appState.commandMenu, IDM_SEND));
    EXPECT_FALSE(MenuItemEnabled(appState.commandMenu, IDM_STOP));

    HWND progress = GetDlgItem(dialog, IDC_PROGRESS);
    // PBM_GETRANGE returns the low limit for TRUE and the high limit for FALSE.
    EXPECT_EQ(SendMessageW(progress, PBM_GETRANGE, TRUE, 0), 0);
    EXPECT_EQ(SendMessageW(progress, PBM_GETRANGE, FALSE, 0), 100);
}

TEST_F(MainDialogTest, SendAndStopSwitchTogetherInMenuAndButtons) {
    // One call moves four things: the two buttons and the two menu items, with Stop in the
    // opposite state to Send.
    SetSendEnabled(false);
    EXPECT_FALSE(Enabled(IDC_SEND));
    EXPECT_TRUE(Enabled(IDC_STOP));
    EXPECT_FALSE(MenuItemEnabled(appState.commandMenu, IDM_SEND));
    EXPECT_TRUE(MenuItemEnabled(appState.commandMenu, IDM_STOP));

    // An error box while a batch runs leaves them as they are: only the batch switches
    // them back.
    appState.sending.store(true);
    ShowError(L"Connect error 10061\n");
    // Cleared before the next box, because ShowError switches Send back on only when no batch is
    // marked as running.
    appState.sending.store(false);
    EXPECT_FALSE(Enabled(IDC_SEND));
    EXPECT_TRUE(Enabled(IDC_STOP));

    // Any other error box switches them back first.
    ShowError(L"Disk full");
    EXPECT_TRUE(Enabled(IDC_SEND));
    EXPECT_FALSE(Enabled(IDC_STOP));
    EXPECT_TRUE(MenuItemEnabled(appState.commandMenu, IDM_SEND));
    EXPECT_FALSE(MenuItemEnabled(appState.commandMenu, IDM_STOP));
    auto boxes = BoxRecorder::Instance().BoxesWithText(L"Disk full");
    // Asserts rather than expects, since boxes[0] is read next; exactly one also rules out a box
    // shown twice.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, L"Error!");
    EXPECT_EQ(boxes[0].owner, dialog);
    // The mask ignores other flags in the type but requires both of these.
    EXPECT_EQ(boxes[0].type & (MB_ICONERROR | MB_TOPMOST), UINT(MB_ICONERROR | MB_TOPMOST));
}

// One row: the two counts written into appState and the line the dialog must then show. The name
// becomes the suffix of the test's name.
struct SelectionLineCase {
    const char* name;
    int files;
    int folders;
    const wchar_t* line;
};

// WithParamInterface adds the parameter without a second ::testing::Test base, which TestWithParam
// would bring in next to the fixture.
class SelectionLineTest : public MainDialogTest, public ::testing::WithParamInterface<SelectionLineCase> {};

TEST_P(SelectionLineTest, ShowsTheCountsWhenTheDialogIsActivatedOrDeactivated) {
    const SelectionLineCase& row = GetParam();
    // Activation with both counts still at zero gives the prompt, a known text from which the
    // change below can be told.
    SendMessageW(dialog, WM_ACTIVATE, WA_ACTIVE, 0);
    EXPECT_EQ(Text(IDC_SELECTION_LINE), L"Please, select files ->");

    appState.selectedFiles = row.files;
    appState.selectedFolders = row.folders;
    // The selection dialogs change the counts while this dialog is inactive: the line
    // keeps its text until the next activation message.
    EXPECT_EQ(Text(IDC_SELECTION_LINE), L"Please, select files ->");
    SendMessageW(dialog, WM_ACTIVATE, WA_ACTIVE, 0);
    EXPECT_EQ(Text(IDC_SELECTION_LINE), row.line);

    // Going back to zero checks the other direction, and WA_INACTIVE checks that deactivation
    // refreshes the line as activation does.
    appState.selectedFiles = 0;
    appState.selectedFolders = 0;
    SendMessageW(dialog, WM_ACTIVATE, WA_INACTIVE, 0);
    EXPECT_EQ(Text(IDC_SELECTION_LINE), L"Please, select files ->");
}

// The prompt belongs to both counts being zero: two_files and one_folder show that either count
// alone is enough for the "Selected" line, with the other printed as 0.
INSTANTIATE_TEST_SUITE_P(Counts, SelectionLineTest,
                         ::testing::Values(SelectionLineCase{"nothing", 0, 0, L"Please, select files ->"},
                                           SelectionLineCase{"two_files", 2, 0, L"Selected: files: 2; folders: 0"},
                                           SelectionLineCase{"one_folder", 0, 1, L"Selected: files: 0; folders: 1"},
                                           SelectionLineCase{"both", 12, 3, L"Selected: files: 12; folders: 3"}),
                         [](const ::testing::TestParamInfo<SelectionLineCase>& info) {
                             // GoogleTest takes only letters, digits and underscores here and
                             // needs the names to be unique, hence the underscores in the rows.
                             return std::string(info.param.name);
                         });

// An address is stored beforehand so that a refused send which still wrote the empty box would be
// noticed: the old value must survive both the button and the menu command.
TEST_F(MainDialogTest, SendWithoutRecipientShowsTheErrorAndSavesNothing) {
    StoreSetting(L"IP", L"127.0.0.9");
    SetDlgItemTextW(dialog, IDC_RECIPIENT, L"");
    for (WORD command : {WORD(IDC_SEND), WORD(IDM_SEND)}) {
        // Each round counts its own box; without this the second round would find two.
        BoxRecorder::Instance().Clear();
        // A refused send is still a handled command, so the result is TRUE.
        EXPECT_EQ(Command(command), TRUE);
        auto boxes = BoxRecorder::Instance().BoxesWithText(L"Please, specify recipient IP");
        ASSERT_EQ(boxes.size(), 1u) << "command " << command;
        EXPECT_EQ(boxes[0].caption, L"Error!");
        EXPECT_FALSE(SendRunning());
    }
    std::wstring stored;
    ASSERT_TRUE(StoredSetting(L"IP", stored));
    EXPECT_EQ(stored, L"127.0.0.9");
}

// Recipients are loopback addresses: a sender that gets as far as connecting stays on
// this machine.
TEST_F(MainDialogTest, SendSavesTheRecipientCutToFifteenCharactersForTheNextStart) {
    SetDlgItemTextW(dialog, IDC_RECIPIENT, L"127.000.000.001:2904");  // 20 characters
    EXPECT_EQ(Command(IDC_SEND), TRUE);
    EXPECT_TRUE(SendRunning());
    EXPECT_TRUE(BoxRecorder::Instance().BoxesWithText(L"Please, specify recipient IP").empty());
    std::wstring stored;
    ASSERT_TRUE(StoredSetting(L"IP", stored));
    EXPECT_EQ(stored, L"127.000.000.001");

    // No files are chosen, so the batch ends empty; it has to be over before the dialog under it
    // is closed.
    WaitForEmptyBatches(1);
    // Closing and opening again stands for a restart: the box can then get the address only from
    // the stored setting.
    Close();
    Open();
    EXPECT_EQ(Text(IDC_RECIPIENT), L"127.000.000.001");

    // The menu's Send does the same.
    SetDlgItemTextW(dialog, IDC_RECIPIENT, L"127.0.0.2");
    EXPECT_EQ(Command(IDM_SEND), TRUE);
    EXPECT_TRUE(SendRunning());
    WaitForEmptyBatches(1);
    Close();
    Open();
    EXPECT_EQ(Text(IDC_RECIPIENT), L"127.0.0.2");
}

// A settings file that cannot be written costs the remembered address, not the send.
TEST_F(MainDialogTest, SendGoesOnWhenTheSettingsCannotBeWritten) {
    StoreSetting(L"IP", L"127.0.0.9");
    SetDlgItemTextW(dialog, IDC_RECIPIENT, L"127.0.0.3");
    // A nonzero return makes the platform call fail. Only registry calls get one, so the rest of
    // the send works as usual.
    platform_testing::SetFaultHook(
        [](platform_testing::PlatformCall call) { return call == platform_testing::CALL_REGISTRY ? 13 : 0; });
    EXPECT_EQ(Command(IDC_SEND), TRUE);
    EXPECT_TRUE(SendRunning());
    // Removed before the stored value is read back below, as that goes through the settings too.
    platform_testing::SetFaultHook(nullptr);
    // The batch runs on: with nothing chosen it ends with the sender's own error.
    WaitForEmptyBatches(1);
    std::wstring stored;
    ASSERT_TRUE(StoredSetting(L"IP", stored));
    EXPECT_EQ(stored, L"127.0.0.9");
}

// What the store path box shows with no saved store path, from the test's own HOME.
std::wstring FirstStartBox() {
    // HOME must be set, since a string cannot be built from null, and must be plain ASCII, since
    // each byte is widened to one character.
    std::string home = std::getenv("HOME");
    return std::wstring(home.begin(), home.end()) + L"/Downloads/Pelican Courier";
}

// One row: a setting, the length of the value to store, and whether that value must come through
// at the next set-up.
struct SettingCase {
    const char* name;
    const wchar_t* value;
    size_t length;  // characters stored, the value's character repeated
    bool shown;
};

// Reading limits: "IP" 100 bytes (49 characters and the terminator), "Directory" and
// "LastFile" 522 bytes (260 characters). A larger value counts as absent.
class SettingLimitTest : public MainDialogTest, public ::testing::WithParamInterface<SettingCase> {};

// At two bytes a character plus the terminator, 49 characters take 100 bytes and fit the "IP"
// limit, while 50 take 102 and do not. For the 522-byte settings, 260 characters fit exactly and
// 261 need 524.
TEST_P(SettingLimitTest, AValueAboveItsReadingLimitIsTreatedAsAbsent) {
    const SettingCase& row = GetParam();
    std::wstring text(row.length, L'7');
    StoreSetting(row.value, text);
    // browsePath outlives the dialog, so it gets a known value before the restart; an absent
    // "LastFile" must leave that value in place.
    browsePath = L"/";
    Close();
    Open();

    // Each setting comes to light in a different place: two in a box of the dialog, "LastFile" in
    // browsePath.
    std::wstring shown = std::wstring(row.value) == L"IP"          ? Text(IDC_RECIPIENT)
                         : std::wstring(row.value) == L"Directory" ? Text(IDC_STORE_PATH)
                                                                   : browsePath;
    // The fallback differs as well: the preset root for "LastFile", the first-start folder for
    // "Directory", an empty box for "IP".
    std::wstring absent = std::wstring(row.value) == L"LastFile"    ? L"/"
                          : std::wstring(row.value) == L"Directory" ? FirstStartBox()
                                                                    : L"";
    EXPECT_EQ(shown, row.shown ? text : absent);
}

// Each limit is tested at its last accepted length and one above. The last row stores an empty
// "LastFile", which must count as absent and leave "/".
INSTANTIATE_TEST_SUITE_P(Limits, SettingLimitTest,
                         ::testing::Values(SettingCase{"ip_at_limit", L"IP", 49, true},
                                           SettingCase{"ip_above", L"IP", 50, false},
                                           SettingCase{"directory_at_limit", L"Directory", 260, true},
                                           SettingCase{"directory_above", L"Directory", 261, false},
                                           SettingCase{"last_file_at_limit", L"LastFile", 260, true},
                                           SettingCase{"last_file_above", L"LastFile", 261, false},
                                           SettingCase{"last_file_empty_keeps_root", L"LastFile", 0, false}),
                         [](const ::testing::TestParamInfo<SettingCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(MainDialogTest, SetUpFillsTheBoxesAndTheBrowserFromTheSettings) {
    StoreSetting(L"Directory", L"/home/user/Incoming/");
    StoreSetting(L"IP", L"127.0.0.7");
    StoreSetting(L"LastFile", L"/home/user/Pictures/");
    // The dialog was opened before these values were stored, so it has to be set up again to pick
    // them up.
    Close();
    Open();
    EXPECT_EQ(Text(IDC_STORE_PATH), L"/home/user/Incoming/");
    EXPECT_EQ(Text(IDC_RECIPIENT), L"127.0.0.7");
    EXPECT_EQ(browsePath, L"/home/user/Pictures/");
}

// With no saved store path the box shows a folder of its own inside the download folder
// the desktop names (else ~/Downloads); showing it neither saves it nor makes it.
TEST_F(MainDialogTest, SetUpShowsTheFirstStartFolderWithoutAStorePathSetting) {
    const std::string home = std::getenv("HOME");
    const std::filesystem::path config = std::getenv("XDG_CONFIG_HOME");
    const std::filesystem::path userDirs = config / "user-dirs.dirs";
    // The rows cover a missing file, $HOME expanded, a comment line skipped with a trailing slash
    // that must not be doubled ("/srv/dl/" gives "/srv/dl/Pelican Courier"), and a relative path
    // passed over for ~/Downloads.
    struct Case {
        const char* name;
        const char* userDirs;  // null: no file
        std::string shown;
    } cases[] = {
        {"no user-dirs.dirs", nullptr, home + "/Downloads/Pelican Courier"},
        {"named under home", "XDG_DOWNLOAD_DIR=\"$HOME/Fetched\"\n", home + "/Fetched/Pelican Courier"},
        {"named elsewhere", "# x\nXDG_DOWNLOAD_DIR=\"/srv/dl/\"\n", "/srv/dl/Pelican Courier"},
        {"relative refused", "XDG_DOWNLOAD_DIR=\"dl\"\n", home + "/Downloads/Pelican Courier"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removed while the old dialog is still open, so the check for a saved "Directory" below
        // covers its closing as well as the new set-up.
        std::filesystem::remove(config / "Larkspur" / "PelicanCourier.conf");
        // Clears the file of the previous row; a row with null must find none.
        std::filesystem::remove(userDirs);
        // The temporary stream closes at the end of this statement, so the file is complete before
        // Open reads it.
        if (c.userDirs != nullptr) std::ofstream(userDirs) << c.userDirs;
        Close();
        Open();
        EXPECT_EQ(Text(IDC_STORE_PATH), std::wstring(c.shown.begin(), c.shown.end()));
        std::wstring saved;
        EXPECT_FALSE(StoredSetting(L"Directory", saved));
        EXPECT_FALSE(std::filesystem::exists(c.shown));
    }
    // Keeps the last row's folder from reaching tests that run later.
    std::filesystem::remove(userDirs);
}

TEST_F(MainDialogTest, StopWithNothingRunningCancelsAndLeavesTheSwitchAlone) {
    for (WORD command : {WORD(IDC_STOP), WORD(IDM_STOP)}) {
        // The flag and the status line are reset in each round, so the menu command cannot pass on
        // what the button left behind.
        appState.stopRequested = false;
        SetDlgItemTextW(dialog, IDC_STATUS, L"");
        EXPECT_EQ(Command(command), TRUE);
        EXPECT_TRUE(appState.stopRequested);
        EXPECT_EQ(Text(IDC_STATUS), L"Canceled.");
        EXPECT_EQ(appState.sendSocket.load(), INVALID_SOCKET);
        EXPECT_EQ(appState.receiveSocket.load(), INVALID_SOCKET);
        // Send was enabled before Stop and stays so: cancelling does not touch the switch.
        EXPECT_TRUE(Enabled(IDC_SEND));
        EXPECT_FALSE(Enabled(IDC_STOP));
    }
}

// A worker blocked on its connection fails out of it when Stop closes the connection.
TEST_F(MainDialogTest, StopClosesTheConnectionsThatWorkersAreBlockedOn) {
    // Makes a loopback socket that listens but that nobody connects to, so an accept on it blocks
    // until the socket is closed.
    auto listening = [] {
        SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(0x7f000001);
        // Port 0 lets the system pick a free port, so the two listeners cannot clash with each
        // other or with another program.
        address.sin_port = 0;
        EXPECT_EQ(bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(listen(s, 1), 0);
        return s;
    };
    SOCKET sending = listening();
    SOCKET receiving = listening();
    // Stop finds the connections through these two fields, so putting the listeners here makes
    // them the ones it closes.
    appState.sendSocket = sending;
    appState.receiveSocket = receiving;

    // Shared with the workers, which outlive the test if Stop fails to wake them.
    auto failedOut = std::make_shared<std::atomic<int>>(0);
    // Each worker takes its own copies of the socket and the shared counter. They are detached
    // because a join would hang the test if Stop failed to wake them.
    for (SOCKET s : {sending, receiving})
        std::thread([s, failedOut] {
            // Only a failed accept counts, so reaching 2 means that both workers were thrown out
            // of the call.
            if (accept(s, nullptr, nullptr) == INVALID_SOCKET) ++*failedOut;
        }).detach();
    platform_testing::PumpFor(100);  // both workers are blocked by now

    SetSendEnabled(false);  // as a running transfer leaves it
    EXPECT_EQ(Command(IDC_STOP), TRUE);
    EXPECT_EQ(appState.sendSocket.load(), INVALID_SOCKET);
    EXPECT_EQ(appState.receiveSocket.load(), INVALID_SOCKET);
    // Keeps the message loop running while it waits, and gives up after five seconds instead of
    // hanging.
    EXPECT_TRUE(platform_testing::PumpUntil([&] { return *failedOut == 2; }, 5000));
    EXPECT_EQ(Text(IDC_STATUS), L"Canceled.");
    // The worker that ends switches back, not Stop.
    EXPECT_FALSE(Enabled(IDC_SEND));
    EXPECT_TRUE(Enabled(IDC_STOP));

    // A second Stop finds nothing left to close.
    EXPECT_EQ(Command(IDM_STOP), TRUE);
    EXPECT_EQ(appState.sendSocket.load(), INVALID_SOCKET);
}

TEST_F(MainDialogTest, AboutNamesTheProgramItsVersionAndItsMaker) {
    EXPECT_EQ(Command(IDM_ABOUT), TRUE);
    auto boxes = BoxRecorder::Instance().Boxes();
    // Looks the box up by its caption, so others recorded in the meantime do not matter.
    auto about = std::find_if(boxes.begin(), boxes.end(), [](const RecordedBox& b) { return b.caption == L"About"; });
    ASSERT_NE(about, boxes.end());
    EXPECT_NE(about->text.find(L"Pelican Courier"), std::wstring::npos);
    EXPECT_NE(about->text.find(L"3.1"), std::wstring::npos);
    EXPECT_NE(about->text.find(L"Larkspur"), std::wstring::npos);
    EXPECT_EQ(about->owner, dialog);
    // The low four bits of a box type hold its set of buttons; masking them leaves an icon flag
    // out of the comparison.
    EXPECT_EQ(about->type & 0xF, UINT(MB_OK));
}

// One row: a command and the template of the dialog it must open.
struct DialogCommandCase {
    const char* name;
    WORD command;
    WORD templateId;
};

class NestedDialogTest : public MainDialogTest, public ::testing::WithParamInterface<DialogCommandCase> {};

// The nested dialogs are modal, so Command returns only after they end. The hook therefore does
// the checking and closing from inside, while the dialog is up.
TEST_P(NestedDialogTest, TheButtonAndTheMenuCommandOpenTheirDialog) {
    std::vector<WORD> shown;
    platform_testing::SetDialogHook([&](HWND nested, WORD templateId) {
        // The hook is called for other templates as well; those are neither recorded nor closed.
        if (templateId != IDD_SELECTION && templateId != IDD_CHOOSER) return;
        shown.push_back(templateId);
        EXPECT_EQ(GetParent(nested), dialog);
        // Without this the nested dialog would wait for a user and the command would never return.
        EndDialog(nested, 0);
    });
    EXPECT_EQ(Command(GetParam().command), TRUE);
    // Comparing whole vectors also proves that the dialog opened exactly once.
    EXPECT_EQ(shown, std::vector<WORD>{GetParam().templateId});
}

// Each dialog is listed twice, since its button and its menu item send different ids that must
// lead to the same template.
INSTANTIATE_TEST_SUITE_P(Commands, NestedDialogTest,
                         ::testing::Values(DialogCommandCase{"files_button", IDC_CHOOSE_FILES, IDD_SELECTION},
                                           DialogCommandCase{"files_menu", IDM_CHOOSE_FILES, IDD_SELECTION},
                                           DialogCommandCase{"directory_button", IDC_CHOOSE_DIRECTORY, IDD_CHOOSER},
                                           DialogCommandCase{"directory_menu", IDM_CHOOSE_DIRECTORY, IDD_CHOOSER}),
                         [](const ::testing::TestParamInfo<DialogCommandCase>& info) {
                             return std::string(info.param.name);
                         });

// What the dialog acknowledges without doing anything the user could see, and what it
// leaves unhandled.
TEST_F(MainDialogTest, QuietMessagesAreAcknowledgedAndUnknownOnesAreNot) {
    // The banner thread may have published its ad by now: without an ad service it has no
    // link, so a tap opens nothing either way.
    if (Advertisiment* advert = appState.advert.load()) {
        ASSERT_EQ(advert->link, "");
    }
    // MAKEWPARAM puts the control or command id in the low word and the notification in the high
    // word. Both count: EN_SETFOCUS is handled from the recipient box but not from IDC_OWN_IP.
    struct Row {
        UINT message;
        WPARAM wParam;
        INT_PTR handled;
    } rows[] = {
        {WM_COMMAND, MAKEWPARAM(IDC_BANNER_TITLE, STN_CLICKED), TRUE},  // no ad yet: nothing
        {WM_COMMAND, MAKEWPARAM(IDC_BANNER_CONTENT, STN_CLICKED), TRUE},
        {WM_COMMAND, MAKEWPARAM(IDC_BANNER_PICTURE, STN_CLICKED), TRUE},
        {WM_COMMAND, MAKEWPARAM(IDC_REQUEST_IP, STN_CLICKED), TRUE},
        {WM_COMMAND, MAKEWPARAM(IDM_REQUEST_IP, 0), TRUE},
        {WM_COMMAND, MAKEWPARAM(IDC_RECIPIENT, EN_SETFOCUS), TRUE},
        {WM_COMMAND, MAKEWPARAM(IDC_RECIPIENT, EN_KILLFOCUS), TRUE},
        {WM_COMMAND, MAKEWPARAM(IDC_RECIPIENT, 0x0300), TRUE},
        {WM_HOTKEY, VK_TBACK, TRUE},  // the Back key
        {WM_SETTINGCHANGE, 0, TRUE},
        {WM_COMMAND, MAKEWPARAM(4242, 0), FALSE},
        {WM_COMMAND, MAKEWPARAM(IDC_OWN_IP, EN_SETFOCUS), FALSE},
        {WM_USER + 77, 0, FALSE},
    };
    // The procedure is called directly because its own return value, handled or not, is what is
    // checked; SendMessageW to a dialog can give a different result.
    for (const Row& row : rows)
        EXPECT_EQ(MainDialogProc(dialog, row.message, row.wParam, 0), row.handled)
            << "message " << row.message << " wParam " << row.wParam;
    // None of the messages, the Back key among them, may have closed the dialog.
    EXPECT_TRUE(IsWindow(dialog));
}

// Worker threads change the dialog and show boxes while the user-interface thread runs
// its loop; their calls are carried out there and they wait for them.
TEST_F(MainDialogTest, AWorkerSetsTheStatusLineAndShowsAnErrorBox) {
    // Atomic because the worker sets it while this thread polls it.
    std::atomic<bool> done{false};
    std::thread worker([&] {
        SetSendEnabled(false);
        SendMessageW(GetDlgItem(appState.mainWindow, IDC_PROGRESS), PBM_SETPOS, 40, 0);
        SetDlgItemTextW(appState.mainWindow, IDC_STATUS, L"Receiving (12 kb/sec)");
        ShowError(L"Some files were not received.");
        done = true;
    });
    // This thread has to pump before it joins: the worker's calls wait to be carried out here, so
    // joining first would leave the two threads waiting for each other.
    EXPECT_TRUE(platform_testing::PumpUntil([&] { return done.load(); }, 10000));
    worker.join();

    EXPECT_EQ(Text(IDC_STATUS), L"Receiving (12 kb/sec)");
    EXPECT_EQ(SendMessageW(GetDlgItem(dialog, IDC_PROGRESS), PBM_GETPOS, 0, 0), 40);
    auto boxes = BoxRecorder::Instance().BoxesWithText(L"Some files were not received.");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, L"Error!");
    EXPECT_EQ(boxes[0].owner, dialog);
    // The worker had disabled Send; its error box switched it back, as no batch was marked as
    // running.
    EXPECT_TRUE(Enabled(IDC_SEND));
    EXPECT_FALSE(Enabled(IDC_STOP));
}

// One row: a message that must end the dialog, sent just as the soft key or the close button would
// send it.
struct EndCase {
    const char* name;
    UINT message;
    WPARAM wParam;
};

// Not based on MainDialogTest: the test needs the modal call's return value, so it runs a main
// dialog of its own.
class EndCodeTest : public ::testing::TestWithParam<EndCase> {};

// Exit and the window's close button end the modal dialog, and with it the program, with 0.
TEST_P(EndCodeTest, ExitAndCloseEndTheDialogWithZero) {
    const EndCase row = GetParam();
    UseProgramResources();
    int hooked = 0;
    // DialogBoxIndirectParamW returns only once the dialog has ended, so the ending message has to
    // be sent from this hook, which runs while the dialog is up.
    platform_testing::SetDialogHook([&](HWND shown, WORD templateId) {
        if (templateId != IDD_MAIN) return;
        ++hooked;
        SettleReceiver(shown);
        SendMessageW(shown, row.message, row.wParam, 0);
    });
    INT_PTR end = DialogBoxIndirectParamW(&programResources, &mainDialogTemplate, nullptr, MainDialogProc, 0);
    // The hook holds references to locals of this test, so it is removed before they go out of
    // scope.
    platform_testing::SetDialogHook(nullptr);
    // Shows that the main dialog really came up, once, so the 0 checked next comes from ending it.
    EXPECT_EQ(hooked, 1);
    EXPECT_EQ(end, 0);
}

INSTANTIATE_TEST_SUITE_P(Ends, EndCodeTest,
                         ::testing::Values(EndCase{"exit_soft_key", WM_COMMAND, MAKEWPARAM(IDM_EXIT, 0)},
                                           EndCase{"close_button", WM_CLOSE, 0}),
                         [](const ::testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });
