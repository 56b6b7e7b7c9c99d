// The transfer tests' stand-in for the main window, and the peer's raw socket calls.
#include "transfer/tests/support/test_main_window.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

#include "core/app_state.h"
#include "platform/commctrl.h"
#include "platform/entry.h"
#include "platform/testing.h"
#include "platform/winbase.h"
#include "resources/resource_ids.h"
#include "transfer/receiver.h"

namespace transfer_test {
namespace {

// The controls that the helpers below reach by id. The template takes its count from the array's
// size, so a new row needs no other change.
const DialogItemTemplate windowItems[] = {
    {IDC_STATUS, CONTROL_STATIC_TEXT, WS_CHILD | WS_VISIBLE, L"", 7, 110, 147, 8, 0},
    {IDC_PROGRESS, CONTROL_PROGRESS, WS_CHILD | WS_VISIBLE | PBS_SMOOTH, nullptr, 7, 125, 147, 6, 0},
    {IDC_SEND, CONTROL_BUTTON, WS_CHILD | WS_VISIBLE, L"Send file", 86, 61, 68, 14, 0},
    {IDC_STOP, CONTROL_BUTTON, WS_CHILD | WS_VISIBLE, L"Stop", 7, 61, 68, 14, 0},
    {IDC_OWN_IP, CONTROL_EDIT, WS_CHILD | WS_VISIBLE | WS_BORDER, L"", 7, 7, 127, 14, 0},
    {IDC_RECIPIENT, CONTROL_EDIT, WS_CHILD | WS_VISIBLE | WS_BORDER, L"", 7, 30, 127, 14, 0},
    {IDC_STORE_PATH, CONTROL_EDIT, WS_CHILD | WS_VISIBLE | WS_BORDER, L"", 7, 90, 127, 14, 0},
};
const DLGTEMPLATE windowTemplate = {
    IDD_MAIN,
    WS_POPUP | WS_CAPTION,
    L"Pelican Courier test",
    161,
    167,
    L"MS Shell Dlg",
    8,
    windowItems,
    int(sizeof windowItems / sizeof windowItems[0]),
};

// Only WM_INITDIALOG is answered; 0 leaves every other message to the dialog's default handling,
// so a click on Send or Stop starts nothing here.
INT_PTR WindowProc(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG ? TRUE : 0; }

HWND window = nullptr;
std::vector<ShownBox> boxes;  // user-interface thread only

}  // namespace

// The window is made on the first call and handed out again afterwards. The control helpers go
// through here, so any of them may be the first. The pointer has no lock, so the first call must
// not race with another.
HWND MainWindow() {
    if (window != nullptr) return window;
    appState.instance = &programResources;
    window = CreateDialogIndirectParamW(&programResources, &windowTemplate, nullptr, WindowProc, 0);
    // The low word is the minimum and the high word the maximum, so positions read as 0 to 100.
    SendMessageW(GetDlgItem(window, IDC_PROGRESS), PBM_SETRANGE, 0, MAKELPARAM(0, 100));
    appState.mainWindow.store(window);
    appState.mainDialog.store(window);
    InstallBoxRecorder();
    return window;
}

std::wstring ControlText(int id) {
    // Room for 1023 characters and the terminator; a longer text comes back cut. The returned
    // length leaves the terminator out.
    WCHAR text[1024];
    UINT length = GetDlgItemTextW(MainWindow(), id, text, 1024);
    return std::wstring(text, length);
}

void SetControlText(int id, const std::wstring& text) { SetDlgItemTextW(MainWindow(), id, text.c_str()); }

int ProgressPosition() { return int(SendMessageW(GetDlgItem(MainWindow(), IDC_PROGRESS), PBM_GETPOS, 0, 0)); }

bool ControlEnabled(int id) { return IsWindowEnabled(GetDlgItem(MainWindow(), id)) != FALSE; }

// This is the live list, not a copy: boxes shown later appear in it, and ClearBoxes empties it
// under a reference still held.
const std::vector<ShownBox>& Boxes() { return boxes; }
void ClearBoxes() { boxes.clear(); }

bool PumpUntil(const std::function<bool()>& done) { return platform_testing::PumpUntil(done, 60000); }

// The whole text must match. A status line that already shows it ends the wait at once, so a test
// waiting for a second occurrence has to change the text in between.
bool PumpUntilStatus(const std::wstring& text) {
    return PumpUntil([&] { return ControlText(IDC_STATUS) == text; });
}

bool StartReceiver() {
    MainWindow();
    HANDLE thread = CreateThread(nullptr, 0, ListenThread, nullptr, 0, nullptr);
    if (thread == nullptr) return false;
    // Closing the handle does not end the thread; it runs on with nobody to join it.
    CloseHandle(thread);
    return PumpUntilStatus(L"Server running");
}

void PressStop() {
    // The flag is set before the sockets go, so that a thread whose socket call then fails already
    // finds the stop requested.
    appState.stopRequested.store(true);
    AbortSharedSocket(appState.receiveSocket);
    CloseSharedSocket(appState.sendSocket);
    SetControlText(IDC_STATUS, L"Canceled.");
}

TempFolder::TempFolder() {
    std::random_device random;
    path = std::filesystem::temp_directory_path() / ("pelican-test-" + std::to_string(random()));
    std::filesystem::create_directories(path);
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    // A test may have taken rights away from the folder, and without them its entries could not be
    // removed. Only the folder itself gets them back, not those below it. The error_code forms
    // keep the destructor from throwing.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(path, ignored);
}

// A file that cannot be opened gives an empty string, just like an empty file; a test that cares
// must check that it exists.
std::string ReadWholeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void WriteWholeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    // The temporary stream closes at the end of the statement, so the file is written out on
    // return. Earlier content is replaced.
    std::ofstream(path, std::ios::binary) << bytes;
}

std::vector<std::string> TreeOf(const std::filesystem::path& root) {
    std::vector<std::string> tree;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        std::string relative = entry.path().lexically_relative(root).generic_string();
        tree.push_back(entry.is_directory() ? relative + "/" : relative);
    }
    // Directory iteration has no set order; sorting lets a test compare with a fixed list such as
    // "a/", "a/b".
    std::sort(tree.begin(), tree.end());
    return tree;
}

std::string PatternBytes(size_t size, unsigned seed) {
    static const std::string trap = "\n\nType:file\nSize:3\nName:trap\nDirectory:/\n\n";
    // The standard fixes mt19937's sequence for a seed, so the same size and seed give the same
    // bytes in every run.
    std::mt19937 random(seed);
    std::string bytes;
    bytes.reserve(size);
    while (bytes.size() < size) {
        if (random() % 64 == 0) {
            bytes += trap;
        } else {
            bytes += char(random() % 256);
        }
    }
    // A trap of 42 bytes added when one byte is missing overshoots by 41; the excess is cut,
    // perhaps in mid-header.
    bytes.resize(size);
    return bytes;
}

SOCKET ConnectToPort(uint16_t port) {
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    SOCKADDR_IN address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = inet_addr("127.0.0.1");
    if (connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) == SOCKET_ERROR) {
        closesocket(s);
        return INVALID_SOCKET;
    }
    return s;
}

SOCKET ListenOnPort(uint16_t port) {
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    int reuse = 1;
    // Has to come before bind to count. It lets a test take the port again while connections of an
    // earlier one are still in TIME_WAIT.
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&reuse), sizeof reuse);
    SOCKADDR_IN address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = inet_addr("127.0.0.1");
    if (bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) == SOCKET_ERROR ||
        listen(s, 16) == SOCKET_ERROR) {
        closesocket(s);
        return INVALID_SOCKET;
    }
    return s;
}

bool SendBytes(SOCKET s, const std::string& bytes) {
    // A single send: a partial count is reported as a failure, not continued.
    return send(s, bytes.data(), int(bytes.size()), 0) == int(bytes.size());
}

std::string ReceiveUntilClosed(SOCKET s) {
    std::string bytes;
    char piece[65536];
    for (;;) {
        int n = recv(s, piece, sizeof piece, 0);
        // A reset ends the loop like an orderly close, so the result alone does not show which one
        // came.
        if (n <= 0) return bytes;
        bytes.append(piece, size_t(n));
    }
}

void InstallBoxRecorder() {
    platform_testing::SetMessageBoxAnswerer([](HWND, const std::wstring& text, const std::wstring& caption, UINT) {
        // Runs in place of the box, so receiving is sampled at the moment the program shows it.
        // The IDOK below lets the caller go on without a user.
        boxes.push_back(ShownBox{caption, text, appState.receiving.load()});
        return IDOK;
    });
}

}  // namespace transfer_test
