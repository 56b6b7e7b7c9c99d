// The tests' recording face.
#include "tests/support/recording_face.h"

#include <chrono>
#include <mutex>
#include <thread>

#include "core/app_state.h"
#include "core/text_helpers.h"
#include "resources/resource_ids.h"
#include "selection/path_walk.h"

namespace test_face {

// Keeps in memory what the program would show, for tests to read and steer through the free
// functions below. Overrides may run on worker threads while a test reads, so both sides go
// through the one lock.
class RecordingFace : public Face {
public:
    // Guards the fields below. It is not recursive: an override must release it before calling
    // another one that locks, or a test's callback.
    std::mutex lock;
    std::wstring status, recipient, storePath, ownAddress;
    std::string unchosenStorePath;
    int percent = 0;
    // One flag for two buttons: ControlEnabled reports Stop as its opposite.
    bool sendEnabled = true;
    std::vector<ShownBox> boxes;
    std::vector<BatchReport> reports;
    std::vector<std::string> filesDone;
    // Runs inside ShowError on the calling thread, so the caller waits for it as for an open box.
    std::function<void(const std::wstring&)> whileUp;
    std::function<void()> notify;
    // Good for one analysis: Analyse clears it when it acts on it.
    bool cancelNext = false;
    int notifications = 0;
    int analyses = 0;
    std::vector<PeerEntry> peers;
    int peersChanges = 0;

    std::string Recipient() override {
        std::lock_guard<std::mutex> held(lock);
        return Narrow(recipient);
    }
    bool RecipientEmpty() override {
        std::lock_guard<std::mutex> held(lock);
        return recipient.empty();
    }
    void OfferRecipient(const std::string& address, bool replace) override {
        std::lock_guard<std::mutex> held(lock);
        if (replace || recipient.empty()) recipient = Widen(address);
    }
    std::string StorePath() override {
        std::lock_guard<std::mutex> held(lock);
        return Narrow(storePath);
    }
    std::string UnchosenStorePath() override {
        std::lock_guard<std::mutex> held(lock);
        return unchosenStorePath;
    }
    std::string OwnAddress() override {
        std::lock_guard<std::mutex> held(lock);
        return Narrow(ownAddress);
    }
    void ShowOwnAddress(const std::string& address) override {
        std::lock_guard<std::mutex> held(lock);
        ownAddress = Widen(address);
    }
    void ShowStatus(const std::wstring& text) override {
        std::lock_guard<std::mutex> held(lock);
        status = text;
    }
    void ShowPercent(int position) override {
        std::lock_guard<std::mutex> held(lock);
        percent = position;
    }
    void ShowProgress(const TransferProgress&) override {}
    void FileDone(bool, const std::string& name, int64_t, bool) override {
        std::lock_guard<std::mutex> held(lock);
        // The name is recorded whatever the other arguments say, in the order of the calls.
        filesDone.push_back(name);
    }
    void ShowError(const std::wstring& text) override {
        std::function<void(const std::wstring&)> up;
        {
            std::lock_guard<std::mutex> held(lock);
            // The receiving flag is sampled as the box appears, so a test can tell later what was
            // going on then.
            boxes.push_back(ShownBox{L"Error!", text, appState.receiving.load()});
            // Copied under the lock and called without it: the callback may itself call Boxes or
            // SetControlText, which would otherwise deadlock.
            up = whileUp;
        }
        if (up) up(text);
    }
    void SetSendEnabled(bool enabled) override {
        std::lock_guard<std::mutex> held(lock);
        sendEnabled = enabled;
    }
    // Walks the paths on the calling thread. A null result means a stop was requested, and whole
    // is then left untouched.
    std::shared_ptr<SendList> Analyse(std::vector<std::string> paths, bool* whole) override {
        {
            std::lock_guard<std::mutex> held(lock);
            // Counted before the cancel check, so cancelled analyses are included in AnalysesRun.
            ++analyses;
            if (cancelNext) {
                cancelNext = false;
                // Leaves the same state as a stop during the walk: a null list with the stop flag
                // raised.
                appState.stopRequested.store(true);
                return nullptr;
            }
        }
        // The lock is free during the walk, so tests can go on reading the fields.
        PathWalk walk = WalkPaths(paths);
        // A stop during the walk drops the list before any box about overlong paths is shown.
        if (appState.stopRequested.load()) return nullptr;
        std::wstring tooLong = TooLongText(walk);
        if (!tooLong.empty()) ShowError(tooLong);
        if (whole) *whole = walk.tooLongCount == 0;
        return std::make_shared<SendList>(std::move(walk.list));
    }
    void BatchEnded(const BatchReport& report) override {
        // The window's box for a batch that made no connection.
        if (report.sent && report.end == BATCH_NOT_CONNECTED && !report.text.empty()) ShowError(report.text);
        // Taken only now because ShowError locks too. A test that waits for the report therefore
        // finds its box already recorded.
        std::lock_guard<std::mutex> held(lock);
        reports.push_back(report);
    }
    void PeersChanged(const std::vector<PeerEntry>& now) override {
        std::lock_guard<std::mutex> held(lock);
        peers = now;
        // Counts calls, also those that bring an unchanged list.
        ++peersChanges;
    }
    void NotifyPeers() override {
        std::function<void()> then;
        {
            std::lock_guard<std::mutex> held(lock);
            ++notifications;
            // Copied out for the same reason as in ShowError; the count is already raised when the
            // callback runs.
            then = notify;
        }
        if (then) then();
    }
};

// The first call makes the face and installs it with SetFace; the static's initialiser runs once
// even when threads race to it. Until then nothing is recorded.
RecordingFace& Recorder() {
    static RecordingFace* face = [] {
        auto* made = new RecordingFace;  // never destroyed: workers may outlive the tests
        SetFace(made);
        return made;
    }();
    return *face;
}

namespace {

// The pointer leads into the face itself, so the caller must hold its lock for as long as it uses
// it. Other ids give null.
std::wstring* Field(RecordingFace& face, int id) {
    switch (id) {
        case IDC_STATUS: return &face.status;
        case IDC_RECIPIENT: return &face.recipient;
        case IDC_STORE_PATH: return &face.storePath;
        case IDC_OWN_IP: return &face.ownAddress;
        default: return nullptr;
    }
}

}  // namespace

std::wstring ControlText(int id) {
    RecordingFace& face = Recorder();
    std::lock_guard<std::mutex> held(face.lock);
    std::wstring* field = Field(face, id);
    // An id without a field reads the same as an empty field.
    return field ? *field : std::wstring();
}

void SetControlText(int id, const std::wstring& text) {
    RecordingFace& face = Recorder();
    std::lock_guard<std::mutex> held(face.lock);
    // Text for an id without a field is dropped silently.
    if (std::wstring* field = Field(face, id)) *field = text;
}

void SetUnchosenStorePath(const std::string& path) {
    RecordingFace& face = Recorder();
    std::lock_guard<std::mutex> held(face.lock);
    face.unchosenStorePath = path;
}

int ProgressPosition() {
    RecordingFace& face = Recorder();
    std::lock_guard<std::mutex> held(face.lock);
    return face.percent;
}

bool ControlEnabled(int id) {
    RecordingFace& face = Recorder();
    std::lock_guard<std::mutex> held(face.lock);
    // After SetSendEnabled(false) Send reads false and Stop true; other ids read false.
    return id == IDC_SEND ? face.sendEnabled : id == IDC_STOP ? !face.sendEnabled : false;
}

std::vector<ShownBox> Boxes() {
    RecordingFace& face = Recorder();
    std::lock_guard<std::mutex> held(face.lock);
    // Returned as a copy, so boxes shown later do not change what the caller holds.
    return face.boxes;
}

void ClearBoxes() {
    RecordingFace& face = Recorder();
    std::lock_guard<std::mutex> held(face.lock);
    face.boxes.clear();
}

// Stays in force for every later box until replaced; an empty function removes it.
void WhileABoxIsUp(std::function<void(const std::wstring&)> up) {
    RecordingFace& face = Recorder();
    std::lock_guard<std::mutex> held(face.lock);
    face.whileUp = std::move(up);
}

std::vector<BatchReport> Reports() {
    RecordingFace& face = Recorder();
    std::lock_guard<std::mutex> held(face.lock);
    return face.reports;
}

// Empties the list of finished files as well, but the running counts go on, so tests should
// compare those with an earlier reading.
void ClearReports() {
    RecordingFace& face = Recorder();
    std::lock_guard<std::mutex> held(face.lock);
    face.reports.clear();
    face.filesDone.clear();
}

std::vector<std::string> FilesDone() {
    RecordingFace& face = Recorder();
    std::lock_guard<std::mutex> held(face.lock);
    return face.filesDone;
}

void CancelNextAnalysis() {
    RecordingFace& face = Recorder();
    std::lock_guard<std::mutex> held(face.lock);
    face.cancelNext = true;
}

int AnalysesRun() {
    RecordingFace& face = Recorder();
    std::lock_guard<std::mutex> held(face.lock);
    return face.analyses;
}

int PeerNotifications() {
    RecordingFace& face = Recorder();
    std::lock_guard<std::mutex> held(face.lock);
    return face.notifications;
}

void OnNotifyPeers(std::function<void()> notify) {
    RecordingFace& face = Recorder();
    std::lock_guard<std::mutex> held(face.lock);
    face.notify = std::move(notify);
}

std::vector<PeerEntry> ShownPeers() {
    RecordingFace& face = Recorder();
    std::lock_guard<std::mutex> held(face.lock);
    return face.peers;
}

int PeersChanges() {
    RecordingFace& face = Recorder();
    std::lock_guard<std::mutex> held(face.lock);
    return face.peersChanges;
}

// Polls with no lock held, so done may call the readers above. It is asked at least once, even
// with a limit of 0, and a slow done can overrun the limit.
bool WaitUntil(const std::function<bool()>& done, int milliseconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace test_face
