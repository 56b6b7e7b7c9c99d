// The face of the command line: the engine's reports become lines on standard error
// (the progress line, errors, the sender's message) and, for a receiver, one line a
// batch on standard output. The engine calls it from several threads at once; one lock
// keeps each call's lines whole and in order.
#pragma once

#include <mutex>
#include <string>

#include "core/face.h"
#include "platform/console.h"
#include "platform/winbase.h"

struct TerminalFaceSettings {
    std::string recipient;  // --to, or the saved recipient
    std::string store;      // --store, or the saved store path
    // This machine's address as announced to peers, taken at the start as the window's
    // own-address box is (and again when the adapters change): every answer to
    // discovery names it.
    std::string ownAddress;
    bool progressLine = false;  // redraw a progress line on standard error (a terminal)
    bool fileLines = false;     // a line a sent file on standard error (no terminal)
    int columns = 80;           // the terminal's width; the progress line is cut to fit
    // Where the lines go and the clock the redraws are counted by; a test records them.
    bool (*writeError)(const std::string& utf8) = WriteStandardError;
    bool (*writeOutput)(const std::string& utf8) = WriteStandardOutput;
    DWORD (*tick)() = GetTickCount;
};

class TerminalFace : public Face {
public:
    explicit TerminalFace(TerminalFaceSettings settings);

    std::string Recipient() override;
    bool RecipientEmpty() override;
    void OfferRecipient(const std::string& address, bool replace) override;
    std::string StorePath() override;
    std::string OwnAddress() override;
    void ShowOwnAddress(const std::string& address) override;
    void ShowStatus(const std::wstring& text) override;
    void ShowPercent(int percent) override;
    void ShowProgress(const TransferProgress& progress) override;
    void FileDone(bool sent, const std::string& name, int64_t size, bool whole) override;
    void ShowError(const std::wstring& text) override;
    void SetSendEnabled(bool enabled) override;
    std::shared_ptr<SendList> Analyse(std::vector<std::string> paths, bool* whole) override;
    void BatchEnded(const BatchReport& report) override;
    void NotifyPeers() override;

    // The last batch's report; false when no batch has ended.
    bool LastReport(BatchReport* report);

private:
    // Ends a progress line that is drawn, so that the next line starts a line of its own.
    void EndProgressLine();
    void DrawProgress(const TransferProgress& progress, DWORD now);

    std::mutex lock_;
    const TerminalFaceSettings settings_;
    std::string ownAddress_;  // settings_.ownAddress, then what the adapter follower found
    bool progressDrawn_ = false;
    DWORD lastDraw_ = 0;
    bool ended_ = false;
    BatchReport lastReport_;
};
