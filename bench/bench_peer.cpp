// One side of the transfer benchmark: the program's own receiver or sender, headless,
// behind a hidden window laid out like the main window.
//
//   PELICAN_BENCH_ROLE=receive PELICAN_BENCH_STORE=folder   serves one batch into folder
//   PELICAN_BENCH_ROLE=send PELICAN_BENCH_PATHS=a:b:c        sends a, b, c to 127.0.0.1
//
// It exits with 0 when the batch was complete, 1 when it was not, 2 when it could not
// start. Error boxes are printed instead of shown.
//
// With PELICAN_BENCH_RUNNING=1 the receiver stays, as a running instance does, and
// serves batch after batch until it is ended; after each batch it writes one line to
// its standard output, "complete" or "incomplete", once every file is on the disk.
// The sender then stays too: it sends one batch for each line of its standard input
// (paths as in PELICAN_BENCH_PATHS), writes "complete" or "incomplete" once the batch
// has ended, and ends at the end of its input.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "core/text_helpers.h"
#include "platform/commctrl.h"
#include "platform/entry.h"
#include "platform/testing.h"
#include "platform/winbase.h"
#include "resources/resource_ids.h"
#include "transfer/receiver.h"
#include "transfer/sender.h"

namespace {

const DialogItemTemplate windowItems[] = {
    {IDC_STATUS, CONTROL_STATIC_TEXT, WS_CHILD | WS_VISIBLE, L"", 7, 110, 147, 8, 0},
    {IDC_PROGRESS, CONTROL_PROGRESS, WS_CHILD | WS_VISIBLE | PBS_SMOOTH, nullptr, 7, 125, 147, 6, 0},
    {IDC_SEND, CONTROL_BUTTON, WS_CHILD | WS_VISIBLE, L"Send file", 86, 61, 68, 14, 0},
    {IDC_STOP, CONTROL_BUTTON, WS_CHILD | WS_VISIBLE, L"Stop", 7, 61, 68, 14, 0},
    {IDC_OWN_IP, CONTROL_EDIT, WS_CHILD | WS_VISIBLE, L"", 7, 7, 127, 14, 0},
    {IDC_RECIPIENT, CONTROL_EDIT, WS_CHILD | WS_VISIBLE, L"", 7, 30, 127, 14, 0},
    {IDC_STORE_PATH, CONTROL_EDIT, WS_CHILD | WS_VISIBLE, L"", 7, 90, 127, 14, 0},
};
const DLGTEMPLATE windowTemplate = {
    IDD_MAIN, WS_POPUP,    L"Pelican Courier bench",
    161,      167,         L"MS Shell Dlg",
    8,        windowItems, int(sizeof windowItems / sizeof windowItems[0]),
};

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

std::wstring StatusOf(HWND window) {
    WCHAR text[200];
    return std::wstring(text, GetDlgItemTextW(window, IDC_STATUS, text, 200));
}

// The receiver's watcher wakes when a connection has released unattended mode, the
// last thing a receiving connection does once it has shown its result and freed the
// receiver, so that watching costs the program nothing while a batch runs. It also
// looks every PELICAN_BENCH_POLL_MS (100 by default), for a receiver that could not
// start and so never receives.
DWORD PollInterval() {
    std::string value = Environment("PELICAN_BENCH_POLL_MS");
    return value.empty() ? 100 : DWORD(std::atoi(value.c_str()));
}

std::mutex releasesLock;
std::condition_variable released;
unsigned releases = 0;  // unattended mode released, by any connection

void CountRelease(bool on) {
    if (on) return;
    {
        std::lock_guard<std::mutex> held(releasesLock);
        ++releases;
    }
    released.notify_all();
}

// Ends the window when the receiver has shown the end of a batch; a running receiver
// reports the batch instead, and clears the status so that the next end is seen anew.
DWORD WatchReceiver(LPVOID parameter) {
    HWND window = static_cast<HWND>(parameter);
    struct Ending {
        const wchar_t* status;
        int result;
    };
    static const Ending endings[] = {
        {L"Receiving complete.", 0}, {L"Some files were not received.", 1}, {L"Cannot start server", 2}};
    auto interval = std::chrono::milliseconds(PollInterval());
    bool running = Environment("PELICAN_BENCH_RUNNING") == "1";
    unsigned seen = 0;
    for (;;) {
        {
            std::unique_lock<std::mutex> held(releasesLock);
            released.wait_for(held, interval, [&] { return releases != seen; });
            seen = releases;
        }
        if (appState.receiving.load()) continue;
        // Read on the user-interface thread after the result the connection showed.
        std::wstring status = StatusOf(window);
        for (const Ending& ending : endings) {
            if (status != ending.status) continue;
            if (!running || ending.result == 2) {
                EndDialog(window, ending.result);
                return 0;
            }
            SetDlgItemTextW(window, IDC_STATUS, L"");
            std::fputs(ending.result == 0 ? "complete\n" : "incomplete\n", stdout);
            std::fflush(stdout);
        }
    }
}

// Asks the window to send the paths of a line (on the user-interface thread, which owns
// the selection) and returns once the batch has started.
constexpr UINT WM_BENCH_SEND = WM_APP + 1;

// The selection of a colon-separated list of paths, sent as the Send command sends it.
void SendPaths(const std::string& paths) {
    appState.selection.clear();
    for (size_t p = 0; p < paths.size();) {
        size_t q = paths.find(':', p);
        if (q == std::string::npos) q = paths.size();
        if (q > p) appState.selection.push_back(paths.substr(p, q - p));
        p = q + 1;
    }
    StartSend();
}

bool SentWhole(HWND window) {
    while (!AwaitSendEnd(1000)) {}
    return StatusOf(window) == L"Transfer complete.";
}

// Ends the window when the batch has ended.
DWORD WatchSender(LPVOID parameter) {
    HWND window = static_cast<HWND>(parameter);
    EndDialog(window, SentWhole(window) ? 0 : 1);
    return 0;
}

// A running sender: one batch per line of the standard input.
DWORD ServeBatches(LPVOID parameter) {
    HWND window = static_cast<HWND>(parameter);
    std::string line;
    for (int c; (c = std::fgetc(stdin)) != EOF;) {
        if (c != '\n') {
            line += char(c);
            continue;
        }
        SendMessageW(window, WM_BENCH_SEND, 0, reinterpret_cast<LPARAM>(&line));
        std::fputs(SentWhole(window) ? "complete\n" : "incomplete\n", stdout);
        std::fflush(stdout);
        line.clear();
    }
    EndDialog(window, 0);
    return 0;
}

void Start(LPTHREAD_START_ROUTINE routine, LPVOID parameter) {
    HANDLE thread = CreateThread(nullptr, 0, routine, parameter, 0, nullptr);
    if (thread != nullptr) CloseHandle(thread);
}

bool StartRole(HWND window) {
    std::string role = Environment("PELICAN_BENCH_ROLE");
    if (role == "receive") {
        SetDlgItemTextW(window, IDC_STORE_PATH, Widen(Environment("PELICAN_BENCH_STORE")).c_str());
        platform_testing::SetUnattendedModeHook(CountRelease);
        Start(ListenThread, nullptr);
        Start(WatchReceiver, window);
        return true;
    }
    if (role == "send") {
        SetDlgItemTextW(window, IDC_RECIPIENT, L"127.0.0.1");
        if (Environment("PELICAN_BENCH_RUNNING") == "1") {
            Start(ServeBatches, window);
            return true;
        }
        SendPaths(Environment("PELICAN_BENCH_PATHS"));
        Start(WatchSender, window);
        return true;
    }
    std::fprintf(stderr, "PELICAN_BENCH_ROLE must be receive or send\n");
    return false;
}

INT_PTR BenchWindowProc(HWND window, UINT message, WPARAM, LPARAM lParam) {
    if (message == WM_BENCH_SEND) {
        SendPaths(*reinterpret_cast<const std::string*>(lParam));
        return TRUE;
    }
    if (message != WM_INITDIALOG) return 0;
    ShowWindow(window, SW_HIDE);
    appState.mainWindow.store(window);
    appState.mainDialog.store(window);
    SendMessageW(GetDlgItem(window, IDC_PROGRESS), PBM_SETRANGE, 0, MAKELPARAM(0, 100));
    if (!StartRole(window)) EndDialog(window, 2);
    return TRUE;
}

}  // namespace

int WinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int) {
    appState.instance = instance;
    platform_testing::SetMessageBoxAnswerer([](HWND, const std::wstring& text, const std::wstring& caption, UINT) {
        std::fprintf(stderr, "%s: %s\n", Narrow(caption).c_str(), Narrow(text).c_str());
        return IDOK;
    });
    return int(DialogBoxIndirectParamW(instance, &windowTemplate, nullptr, BenchWindowProc, 0));
}
