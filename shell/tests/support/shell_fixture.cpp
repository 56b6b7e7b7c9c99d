/*
 * Gives the shell's tests a main dialog they can drive and a record of the message boxes shown
 * meanwhile. The work under test runs partly on other threads, so the helpers pump messages until
 * a visible sign of its end, such as a status text, a recorded box or SendRunning turning false.
 * Opening a dialog points appState at the program's resources, creates the window, lets its
 * receiver report, and only then empties the box record. The tests share one process-wide
 * appState, so selection, system call bends and dialog hook have to be put back after each test.
 */
#include "shell/tests/support/shell_fixture.h"

#include <unistd.h>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <vector>

#include "core/app_state.h"
#include "core/user_messages.h"
#include "platform/entry.h"
#include "platform/testing.h"
#include "platform/winreg.h"
#include "resources/resource_ids.h"
#include "resources/resource_parts.h"
#include "shell/main_dialog.h"
#include "transfer/sender.h"

BoxRecorder& BoxRecorder::Instance() {
    static BoxRecorder recorder;
    return recorder;
}

void BoxRecorder::Clear() {
    std::lock_guard<std::mutex> hold(lock_);
    boxes_.clear();
}

std::vector<RecordedBox> BoxRecorder::Boxes() {
    std::lock_guard<std::mutex> hold(lock_);
    return boxes_;
}

std::vector<RecordedBox> BoxRecorder::BoxesWithText(const std::wstring& text) {
    std::vector<RecordedBox> found;
    // Boxes() hands back a copy made under the lock. Taking lock_ here as well would deadlock,
    // since std::mutex is not recursive.
    for (const RecordedBox& box : Boxes())
        if (box.text == text) found.push_back(box);
    return found;
}

void BoxRecorder::Record(const RecordedBox& box) {
    std::lock_guard<std::mutex> hold(lock_);
    boxes_.push_back(box);
}

class ShellEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        platform_testing::SetMessageBoxAnswerer(
            [](HWND owner, const std::wstring& text, const std::wstring& caption, UINT type) {
                BoxRecorder::Instance().Record({owner, text, caption, type});
                return IDOK;
            });
    }
};

namespace {
// The initializer registers the environment before main runs, so the answerer stands before the
// first test's SetUp. GoogleTest owns the object and deletes it.
[[maybe_unused]] ::testing::Environment* const shellEnvironment =
    ::testing::AddGlobalTestEnvironment(new ShellEnvironment);
}

void MainDialogTest::SetUp() { Open(); }

void MainDialogTest::TearDown() {
    // EXPECT rather than ASSERT, so that the window is still closed and the hook removed after a
    // failure.
    EXPECT_FALSE(SendRunning()) << "a test left a batch running";
    Close();
    platform_testing::SetDialogHook(nullptr);
}

void MainDialogTest::Open() {
    UseProgramResources();
    dialog = CreateDialogIndirectParamW(&programResources, &mainDialogTemplate, nullptr, MainDialogProc, 0);
    ASSERT_NE(dialog, nullptr);
    SettleReceiver(dialog);
    BoxRecorder::Instance().Clear();
}

void SettleReceiver(HWND dialog) {
    const std::wstring running = LoadResString(IDS_SERVER_RUNNING);
    const std::wstring failed = LoadResString(IDS_CANNOT_START_SERVER);
    // The result is not checked: a status line that shows neither text costs the full five seconds
    // but fails no test here.
    platform_testing::PumpUntil(
        [&] {
            WCHAR status[200];
            GetDlgItemTextW(dialog, IDC_STATUS, status, 200);
            return status == running || status == failed;
        },
        5000);
}

// Boxes are counted since the last Clear, so a test must not clear the recorder between starting
// its batches and this wait.
void WaitForEmptyBatches(size_t batches) {
    EXPECT_TRUE(platform_testing::PumpUntil(
        [batches] {
            // The sender shows its box and only then ends.
            return BoxRecorder::Instance().BoxesWithText(L"You have to choose files or directories.").size() >=
                       batches &&
                   !SendRunning();
        },
        20000));
}

void UseProgramResources() {
    if (appState.instance != &programResources) appState.instance = &programResources;
}

void MainDialogTest::Close() {
    if (dialog) DestroyWindow(dialog);
    // A null handle makes a second Close do nothing, so a test may close the dialog early and
    // TearDown can still run.
    dialog = nullptr;
}

LRESULT MainDialogTest::Command(WORD id, WORD code) {
    return SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

std::wstring MainDialogTest::Text(int id) {
    WCHAR buffer[600];
    GetDlgItemTextW(dialog, id, buffer, 600);
    return buffer;
}

bool MainDialogTest::Enabled(int id) { return IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE; }

void MainDialogTest::StartHeldBatch() {
    platform_testing::SyscallBend block;
    block.kind = platform_testing::SyscallBend::BLOCK;
    block.error = ECONNREFUSED;
    // The bend has to stand before Send is pressed, or the batch could get past its connect
    // unheld.
    platform_testing::BendSyscall(platform_testing::SYSCALL_CONNECT, block);
    SetDlgItemTextW(dialog, IDC_RECIPIENT, L"127.0.0.1");
    EXPECT_EQ(Command(IDC_SEND), TRUE);
    ASSERT_TRUE(platform_testing::PumpUntil(
        [] { return platform_testing::BlockedSyscalls(platform_testing::SYSCALL_CONNECT) == 1; }, 30000));
    EXPECT_TRUE(SendRunning());
}

void MainDialogTest::EndHeldBatch() {
    platform_testing::ReleaseBlockedSyscalls();
    ASSERT_TRUE(platform_testing::PumpUntil([] { return !SendRunning(); }, 30000));
    // Straightened only once the batch has ended, so the bend covers its whole run.
    platform_testing::StraightenSyscalls();
}

// The key as the program documents it, spelled here on its own.
const WCHAR kSettingsKey[] = L"Software\\Larkspur\\PelicanCourier";

void StoreSetting(const wchar_t* name, const std::wstring& text) {
    HKEY key;
    DWORD disposition;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr,
                              &key, &disposition),
              ERROR_SUCCESS);
    // The size is in bytes and includes the closing null: "abc" gives 2 * (3 + 1) = 8.
    EXPECT_EQ(
        RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()), DWORD(2 * (text.size() + 1))),
        ERROR_SUCCESS);
    RegCloseKey(key);
}

// Returns false when the key or the value cannot be read, and text then keeps what it held.
bool StoredSetting(const wchar_t* name, std::wstring& text) {
    HKEY key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    std::vector<WCHAR> buffer(4096, L'\0');
    // Offers 4000 of the 4096 zeroed characters, so a null follows even a value stored without
    // one, and the assign below stops there.
    DWORD size = 2 * 4000;
    DWORD type = 0;
    LONG result = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &size);
    RegCloseKey(key);
    if (result != ERROR_SUCCESS) return false;
    text.assign(buffer.data());
    return true;
}

// The process id in the folder's name keeps test programs running side by side out of each other's
// files.
ChosenPathsTest::ChosenPathsTest(const std::string& folderName, std::vector<std::string> fileNames)
    : root((std::filesystem::temp_directory_path() / (folderName + "-" + std::to_string(getpid()))).string()),
      fileNames_(std::move(fileNames)) {
    fileNames_.push_back("plain.txt");
}

void ChosenPathsTest::SetUp() {
    // Selection and files are made ready before the dialog opens, so its set-up meets a known
    // state.
    ClearSelection();
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(In("Photos"));
    for (const std::string& name : fileNames_) std::ofstream(In(name)) << "bytes of " << name;
    MainDialogTest::SetUp();
}

void ChosenPathsTest::TearDown() {
    // Needed although EndHeldBatch straightens too: a failed assertion there, or in the test
    // before it, skips that step.
    platform_testing::StraightenSyscalls();
    MainDialogTest::TearDown();
    ClearSelection();
    std::filesystem::remove_all(root);
}

void ChosenPathsTest::ClearSelection() {
    appState.selection.clear();
    appState.selectedFiles = appState.selectedFolders = 0;
}

std::string ChosenPathsTest::In(const std::string& name) const { return root + "/" + name; }

PeerEntry Peer(const char* address, const char* name, bool heard) {
    PeerEntry peer;
    peer.address = address;
    peer.hostName = name;
    peer.heardThisRun = heard;
    return peer;
}
