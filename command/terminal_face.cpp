// The terminal face: what each of the engine's calls writes.
#include "command/terminal_face.h"

#include "command/command_texts.h"
#include "command/progress_line.h"
#include "core/app_state.h"
#include "core/text_helpers.h"
#include "discovery/discovery.h"
#include "selection/path_walk.h"

TerminalFace::TerminalFace(TerminalFaceSettings settings)
    : settings_(std::move(settings)), ownAddress_(settings_.ownAddress) {}

std::string TerminalFace::Recipient() { return settings_.recipient; }
bool TerminalFace::RecipientEmpty() { return settings_.recipient.empty(); }
// The recipient is what the command was given; a peer heard meanwhile does not change it.
void TerminalFace::OfferRecipient(const std::string&, bool) {}
std::string TerminalFace::StorePath() { return settings_.store; }

std::string TerminalFace::OwnAddress() {
    std::lock_guard<std::mutex> held(lock_);
    return ownAddress_;
}

// Nothing is written: the address only goes into the answers from now on.
void TerminalFace::ShowOwnAddress(const std::string& address) {
    std::lock_guard<std::mutex> held(lock_);
    ownAddress_ = address;
}

// The progress line says what the window's status line and bar say.
void TerminalFace::ShowStatus(const std::wstring&) {}
void TerminalFace::ShowPercent(int) {}
void TerminalFace::SetSendEnabled(bool) {}

void TerminalFace::DrawProgress(const TransferProgress& progress, DWORD now) {
    std::string line = Narrow(ProgressLineText(progress, now));
    size_t room = settings_.columns > 1 ? size_t(settings_.columns - 1) : 1;
    if (line.size() > room) line.resize(room);
    // "\r" back to the line's start, the text, then erase what a longer line left.
    settings_.writeError("\r" + line + "\x1b[K");
    progressDrawn_ = true;
    lastDraw_ = now;
}

void TerminalFace::EndProgressLine() {
    if (!progressDrawn_) return;
    settings_.writeError("\n");
    progressDrawn_ = false;
}

void TerminalFace::ShowProgress(const TransferProgress& progress) {
    if (!settings_.progressLine) return;
    std::lock_guard<std::mutex> hold(lock_);
    DWORD now = settings_.tick();
    if (progressDrawn_ && now - lastDraw_ < PROGRESS_REDRAW_MS) return;
    DrawProgress(progress, now);
}

void TerminalFace::FileDone(bool sent, const std::string& name, int64_t size, bool whole) {
    if (!sent || !settings_.fileLines) return;
    std::lock_guard<std::mutex> hold(lock_);
    settings_.writeError(Narrow(FileSentLine(name, size, whole)) + "\n");
}

void TerminalFace::ShowError(const std::wstring& text) {
    std::lock_guard<std::mutex> hold(lock_);
    EndProgressLine();
    settings_.writeError(MessageLine(OneLine(text)));
}

std::shared_ptr<SendList> TerminalFace::Analyse(std::vector<std::string> paths, bool* whole) {
    PathWalk walk = WalkPaths(paths);
    if (appState.stopRequested.load()) return nullptr;
    std::wstring tooLong = TooLongText(walk);
    if (!tooLong.empty()) {
        std::lock_guard<std::mutex> hold(lock_);
        // The box's text, a path a line, as it is: only its last line break is the message's.
        while (!tooLong.empty() && tooLong.back() == L'\n') tooLong.pop_back();
        settings_.writeError(MessageLine(tooLong));
    }
    if (whole != nullptr) *whole = walk.tooLongCount == 0;
    return std::make_shared<SendList>(std::move(walk.list));
}

void TerminalFace::BatchEnded(const BatchReport& report) {
    std::lock_guard<std::mutex> hold(lock_);
    if (progressDrawn_) DrawProgress(report.progress, settings_.tick());
    EndProgressLine();
    ended_ = true;
    lastReport_ = report;
    if (report.sent) {
        std::wstring text = SentBatchText(report);
        if (!text.empty()) settings_.writeError(MessageLine(text));
    } else {
        settings_.writeOutput(Narrow(ReceivedBatchLine(report)) + "\n");
    }
}

void TerminalFace::NotifyPeers() { SendDiscovery("notify"); }

bool TerminalFace::LastReport(BatchReport* report) {
    std::lock_guard<std::mutex> hold(lock_);
    if (ended_ && report != nullptr) *report = lastReport_;
    return ended_;
}
