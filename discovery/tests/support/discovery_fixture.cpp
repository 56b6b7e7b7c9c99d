#include "discovery/tests/support/discovery_fixture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>

#include "core/app_state.h"
#include "discovery/discovery.h"
#include "platform/entry.h"
#include "platform/testing.h"
#include "resources/resource_ids.h"

namespace fs = std::filesystem;

namespace discovery_test {
namespace {

const DialogItemTemplate windowItems[] = {
    {IDC_OWN_IP, CONTROL_EDIT, WS_CHILD | WS_VISIBLE | WS_BORDER, L"", 7, 7, 127, 14, 0},
    {IDC_RECIPIENT, CONTROL_EDIT, WS_CHILD | WS_VISIBLE | WS_BORDER, L"", 7, 30, 127, 14, 0},
    {IDC_STATUS, CONTROL_STATIC_TEXT, WS_CHILD | WS_VISIBLE, L"", 7, 50, 147, 8, 0},
};
const DLGTEMPLATE windowTemplate = {
    IDD_MAIN,
    WS_POPUP | WS_CAPTION,
    L"Pelican Courier test",
    161,
    80,
    L"MS Shell Dlg",
    8,
    windowItems,
    int(sizeof windowItems / sizeof windowItems[0]),
};

// As the main dialog does, it sends the "notify" it is asked for.
INT_PTR WindowProc(HWND, UINT message, WPARAM, LPARAM) {
    if (message == WM_NOTIFY_PEERS) SendDiscovery("notify");
    return message == WM_INITDIALOG || message == WM_NOTIFY_PEERS ? TRUE : 0;
}

HWND window = nullptr;
std::mutex boxesLock;
std::vector<std::wstring> boxes;
std::function<void()> whileUp;  // user-interface thread only

}  // namespace

HWND MainWindow() {
    if (window != nullptr) return window;
    appState.instance = &programResources;
    window = CreateDialogIndirectParamW(&programResources, &windowTemplate, nullptr, WindowProc, 0);
    appState.mainWindow.store(window);
    appState.mainDialog.store(window);
    platform_testing::SetMessageBoxAnswerer([](HWND, const std::wstring& text, const std::wstring&, UINT) {
        {
            std::lock_guard<std::mutex> hold(boxesLock);
            boxes.push_back(text);
        }
        if (whileUp) whileUp();
        return IDOK;
    });
    return window;
}

std::wstring ControlText(int id) {
    WCHAR text[256];
    UINT length = GetDlgItemTextW(MainWindow(), id, text, 256);
    return std::wstring(text, length);
}

void SetControlText(int id, const std::wstring& text) { SetDlgItemTextW(MainWindow(), id, text.c_str()); }

std::vector<std::wstring> BoxTexts() {
    std::lock_guard<std::mutex> hold(boxesLock);
    return boxes;
}

void ClearBoxes() {
    std::lock_guard<std::mutex> hold(boxesLock);
    boxes.clear();
}

void WhileABoxIsUp(std::function<void()> up) { whileUp = std::move(up); }

bool PumpUntil(const std::function<bool()>& done) { return platform_testing::PumpUntil(done, 30000); }

AdapterTree::AdapterTree() {
    static std::atomic<int> count{0};
    root_ = fs::temp_directory_path() /
            ("pelican-net-" + std::to_string(getpid()) + "-" + std::to_string(count.fetch_add(1)));
    fs::remove_all(root_);
    fs::create_directories(root_);
    platform_testing::SetNetClassRoot(root_.string());
}

AdapterTree::~AdapterTree() {
    platform_testing::SetNetClassRoot("/sys/class/net");
    std::error_code ignored;
    fs::remove_all(root_, ignored);
}

void AdapterTree::Add(const std::string& name, int index, Medium medium) {
    fs::create_directories(root_ / name);
    std::ofstream(root_ / name / "ifindex") << index << "\n";
    if (medium == WIRELESS) fs::create_directories(root_ / name / "wireless");
    if (medium == PHY80211) std::ofstream(root_ / name / "phy80211") << "";
}

bool Shell(const std::string& command) { return std::system(command.c_str()) == 0; }

bool OwnNetwork() { return geteuid() == 0 && std::getenv("PELICAN_NETWORK_GIVEN") == nullptr; }

TestInterfaces::~TestInterfaces() {
    for (const std::string& name : names_) Shell("ip link del " + name + " 2>/dev/null");
}

bool TestInterfaces::Add(const std::string& name, const std::string& address) {
    names_.push_back(name);
    return Shell("ip link add " + name + " type veth peer name " + name + "p") &&
           Shell("ip addr add " + address + "/24 dev " + name) && Shell("ip link set " + name + " up") &&
           Shell("ip link set " + name + "p up");
}

std::string OutputOf(const std::function<void()>& fn) {
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    fn();
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

}  // namespace discovery_test
