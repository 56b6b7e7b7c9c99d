// One side of the transfer benchmark: the program's own receiver or sender, headless,
// with a small face of its own that keeps the status line and prints error boxes.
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
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "core/face.h"
#include "core/text_helpers.h"
#include "platform/entry.h"
#include "platform/testing.h"
#include "platform/winbase.h"
#include "selection/path_walk.h"
#include "transfer/receiver.h"
#include "transfer/sender.h"

namespace {

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

// The bench's face: the recipient is this machine, the store the given folder; the
// status line is kept for the watchers, boxes go to the standard error, and the
// analysis runs straight on the sender's thread.
class BenchFace : public Face {
public:
    std::string store;
    std::string Recipient() override { return "127.0.0.1"; }
    bool RecipientEmpty() override { return false; }
    void OfferRecipient(const std::string&, bool) override {}
    std::string StorePath() override { return store; }
    std::string OwnAddress() override { return "127.0.0.1"; }
    void ShowStatus(const std::wstring& text) override {
        std::lock_guard<std::mutex> held(lock_);
        status_ = text;
    }
    std::wstring Status() {
        std::lock_guard<std::mutex> held(lock_);
        return status_;
    }
    void ShowPercent(int) override {}
    void ShowProgress(const TransferProgress&) override {}
    void FileDone(bool, const std::string&, int64_t, bool) override {}
    void ShowError(const std::wstring& text) override { std::fprintf(stderr, "Error!: %s\n", Narrow(text).c_str()); }
    void SetSendEnabled(bool) override {}
    std::shared_ptr<SendList> Analyse(std::vector<std::string> paths, bool* whole) override {
        PathWalk walk = WalkPaths(paths);
        if (whole) *whole = walk.tooLongCount == 0;
        return std::make_shared<SendList>(std::move(walk.list));
    }
    void BatchEnded(const BatchReport& report) override {
        if (report.sent && report.end == BATCH_NOT_CONNECTED && !report.text.empty()) ShowError(report.text);
    }
    void NotifyPeers() override {}

private:
    std::mutex lock_;
    std::wstring status_;
};

BenchFace face;

// The peer's end: WinMain returns the result once a watcher has set it.
std::mutex endLock;
std::condition_variable endChanged;
int endResult = -1;

void EndWith(int result) {
    {
        std::lock_guard<std::mutex> held(endLock);
        endResult = result;
    }
    endChanged.notify_all();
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

// Ends the peer when the receiver has shown the end of a batch; a running receiver
// reports the batch instead, and clears the status so that the next end is seen anew.
DWORD WatchReceiver(LPVOID) {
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
        std::wstring status = face.Status();
        for (const Ending& ending : endings) {
            if (status != ending.status) continue;
            if (!running || ending.result == 2) {
                EndWith(ending.result);
                return 0;
            }
            face.ShowStatus(L"");
            std::fputs(ending.result == 0 ? "complete\n" : "incomplete\n", stdout);
            std::fflush(stdout);
        }
    }
}

// Sends a colon-separated list of paths as one batch, as the Send command sends the
// selection; true when it went out whole.
bool SendWhole(const std::string& paths) {
    std::vector<std::string> chosen;
    for (size_t p = 0; p < paths.size();) {
        size_t q = paths.find(':', p);
        if (q == std::string::npos) q = paths.size();
        if (q > p) chosen.push_back(paths.substr(p, q - p));
        p = q + 1;
    }
    ::SendPaths(std::move(chosen));
    return face.Status() == L"Transfer complete.";
}

DWORD SendOnce(LPVOID) {
    EndWith(SendWhole(Environment("PELICAN_BENCH_PATHS")) ? 0 : 1);
    return 0;
}

// A running sender: one batch per line of the standard input.
DWORD ServeBatches(LPVOID) {
    std::string line;
    for (int c; (c = std::fgetc(stdin)) != EOF;) {
        if (c != '\n') {
            line += char(c);
            continue;
        }
        std::fputs(SendWhole(line) ? "complete\n" : "incomplete\n", stdout);
        std::fflush(stdout);
        line.clear();
    }
    EndWith(0);
    return 0;
}

void Start(LPTHREAD_START_ROUTINE routine, LPVOID parameter) {
    HANDLE thread = CreateThread(nullptr, 0, routine, parameter, 0, nullptr);
    if (thread != nullptr) CloseHandle(thread);
}

bool StartRole() {
    std::string role = Environment("PELICAN_BENCH_ROLE");
    if (role == "receive") {
        face.store = Environment("PELICAN_BENCH_STORE");
        platform_testing::SetUnattendedModeHook(CountRelease);
        Start(ListenThread, nullptr);
        Start(WatchReceiver, nullptr);
        return true;
    }
    if (role == "send") {
        Start(Environment("PELICAN_BENCH_RUNNING") == "1" ? ServeBatches : SendOnce, nullptr);
        return true;
    }
    std::fprintf(stderr, "PELICAN_BENCH_ROLE must be receive or send\n");
    return false;
}

}  // namespace

int WinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int) {
    appState.instance = instance;
    SetFace(&face);
    if (!StartRole()) return 2;
    std::unique_lock<std::mutex> held(endLock);
    endChanged.wait(held, [] { return endResult >= 0; });
    return endResult;
}
