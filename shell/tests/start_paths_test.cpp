// Paths given to the window program: those of its own command line are selected as the
// main dialog is set up; those a second start hands over (WM_COPYDATA, its bytes written
// here as the second start lays them out) join the running selection byte for byte,
// the window comes forward with the second start's token, and a batch already running
// keeps the list it took.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "core/text_helpers.h"
#include "core/user_messages.h"
#include "platform/entry.h"
#include "platform/testing.h"
#include "platform/winuser.h"
#include "resources/resource_ids.h"
#include "resources/resource_parts.h"
#include "shell/main_dialog.h"
#include "shell/start_paths.h"
#include "shell/tests/support/shell_fixture.h"

namespace fs = std::filesystem;

namespace {

std::string Count(uint32_t value) {
    std::string bytes;
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(char((value >> shift) & 0xFF));
    return bytes;
}

// A second start's message: version 1, the paths, the working folder, the token.
std::string Message(const std::vector<std::string>& paths, const std::string& folder, const std::string& token) {
    std::string bytes(1, '\x01');
    bytes += Count(uint32_t(paths.size()));
    for (const std::string& path : paths) bytes += Count(uint32_t(path.size())) + path;
    bytes += Count(uint32_t(folder.size())) + folder;
    return bytes + Count(uint32_t(token.size())) + token;
}

class StartPathsTest : public ChosenPathsTest {
protected:
    StartPathsTest() : ChosenPathsTest("pelican-start-paths", {newlineName, notUtf8Name}) {}
    void SetUp() override {
        ChosenPathsTest::SetUp();
        platform_testing::SetActivationHook([this](HWND window, const std::string& token) {
            activations.push_back(token);
            EXPECT_EQ(window, dialog);
        });
    }
    void TearDown() override {
        platform_testing::SetActivationHook(nullptr);
        ChosenPathsTest::TearDown();
    }
    LRESULT Hand(const std::string& bytes, UINT_PTR kind = START_MESSAGE_COPYDATA) {
        std::string copy = bytes;
        COPYDATASTRUCT data{kind, DWORD(copy.size()), copy.data()};
        return SendMessageW(dialog, WM_COPYDATA, 0, LPARAM(&data));
    }

    static inline const std::string newlineName = "two\nlines.txt";
    static inline const std::string notUtf8Name = std::string("\xff\xfe\x80 name", 8);
    std::vector<std::string> activations;
};

}  // namespace

TEST_F(StartPathsTest, ASecondStartsPathsJoinTheSelectionByteForByteAndTheWindowComesForward) {
    appState.selection = {In("plain.txt")};
    appState.selectedFiles = 1;
    std::vector<std::string> given = {
        In(newlineName), notUtf8Name,  // absolute, and relative to the working folder
        "./Photos/",     "../" + fs::path(root).filename().string() + "/plain.txt",  // already selected
        "gone.txt",      In(newlineName),                                            // not there; given twice
    };
    EXPECT_EQ(Hand(Message(given, root, "launcher-token-410")), TRUE);

    EXPECT_EQ(appState.selection,
              (std::vector<std::string>{In("plain.txt"), In(newlineName), In(notUtf8Name), In("Photos")}));
    EXPECT_EQ(appState.selectedFiles, 3);
    EXPECT_EQ(appState.selectedFolders, 1);
    EXPECT_EQ(Text(IDC_SELECTION_LINE), FormatText(LoadResString(IDS_SELECTED_COUNTS).c_str(), 3, 1));
    EXPECT_EQ(Text(IDC_STATUS), L"Not selected, not found: gone.txt");
    EXPECT_EQ(activations, std::vector<std::string>{"launcher-token-410"});
}

TEST_F(StartPathsTest, DataThatIsNoSecondStartsMessageChangesNothing) {
    std::string good = Message({In("plain.txt")}, root, "t");
    EXPECT_EQ(Hand(good, 0x1234), FALSE) << "another kind of copied data";
    EXPECT_EQ(Hand(good.substr(0, good.size() - 1)), FALSE) << "a cut message";
    EXPECT_EQ(Hand("\x02" + good.substr(1)), FALSE) << "another version";
    EXPECT_TRUE(appState.selection.empty());
    EXPECT_TRUE(activations.empty());
}

TEST_F(StartPathsTest, TheCommandLinesPathsAreSelectedAsTheDialogIsSetUp) {
    Close();
    StartMessage start{{"plain.txt", "Photos", std::string(300, 'x')}, root, ""};
    fs::path longName = fs::path(root) / std::string(250, 'y');
    std::ofstream(longName) << "long";
    start.paths.push_back(longName.string());
    UseProgramResources();
    BoxRecorder::Instance().Clear();
    dialog =
        CreateDialogIndirectParamW(&programResources, &mainDialogTemplate, nullptr, MainDialogProc, LPARAM(&start));
    ASSERT_NE(dialog, nullptr);
    SettleReceiver(dialog);
    EXPECT_EQ(appState.selection, (std::vector<std::string>{In("plain.txt"), In("Photos")}));
    EXPECT_EQ(Text(IDC_SELECTION_LINE), FormatText(LoadResString(IDS_SELECTED_COUNTS).c_str(), 1, 1));
    std::wstring refused = L"Not selected, not found: " + std::wstring(300, L'x') +
                           L"; Not selected, path longer than 260 bytes: " + Widen(longName.string());
    EXPECT_EQ(BoxRecorder::Instance().BoxesWithText(refused).size(), 1u) << "the receiver takes the status line";
    EXPECT_TRUE(activations.empty()) << "the first start is not brought forward for its paths";
}

TEST_F(StartPathsTest, ABatchRunningMeanwhileKeepsTheListItTookAtSend) {
    appState.selection = {In("plain.txt")};
    appState.selectedFiles = 1;
    // The batch waits at its connect until the second start's paths have joined.
    StartHeldBatch();
    EXPECT_EQ(Hand(Message({In(newlineName), In("Photos")}, root, "")), TRUE);
    EXPECT_EQ(appState.selection.size(), 3u);
    EndHeldBatch();
    ASSERT_EQ(appState.sendList.files.size(), 1u);
    EXPECT_EQ(appState.sendList.files[0].fileName, "plain.txt");
    EXPECT_TRUE(appState.sendList.directories.empty());
    EXPECT_EQ(appState.selection.size(), 3u) << "the selection keeps what joined it";
}
