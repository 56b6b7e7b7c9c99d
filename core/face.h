// The face the transfer engine reports through and takes its inputs from.
//
// The sender, the receiver and discovery never touch a control: what they show (the
// status line, the progress, errors, a batch's end) and what they need (the recipient,
// the store path, the own address) go through the one face the program runs with: the
// main window, the terminal of the command line, or a test's record. The engine calls it
// from its worker threads, several at a time; each face makes its calls safe (the main
// window carries them to the user-interface thread, in the order they were made).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/peer_list.h"
#include "core/send_list.h"

// How far a running transfer has come; what the meter last counted.
struct TransferProgress {
    int64_t bytesDone = 0;
    int64_t bytesTotal = 0;  // the batch's Total
    int64_t filesDone = 0;
    int64_t filesTotal = -1;  // -1: not known (a receiver: the stream carries no count)
    uint32_t startTick = 0;   // GetTickCount when the counting started
};

// How a batch ended, for the faces that say more than the window's texts (the command
// line's exit status and its message).
enum BatchEnd {
    BATCH_WHOLE,          // every file went out whole and the receiver closed in order, or every file was stored
    BATCH_SHORT,          // connected, but not all of it arrived or was stored
    BATCH_NOT_CONNECTED,  // the sender made no connection
    BATCH_REFUSED,        // the receiver turned the batch away before storing anything
    BATCH_CANCELLED,      // the analysis was cancelled: nothing was sent
};

// Why, in terms a face can put into words of its own (the string table has them).
enum BatchReason {
    REASON_NONE,
    // The sender made no connection.
    REASON_NOTHING_CHOSEN,  // the selection held nothing to send
    REASON_NO_SOCKET,       // error: the system's
    REASON_BAD_ADDRESS,     // the recipient is neither an address nor a known name
    REASON_CONNECT_FAILED,  // error: the system's (refused, unreachable, timed out...)
    // Connected, but short.
    REASON_LEFT_OUT,        // files the sender could not read were left out
    REASON_RECEIVER_RESET,  // the receiver reset the connection: it did not store the whole batch
    REASON_BROKEN,          // the connection broke or timed out; error: the system's
    REASON_NO_CLOSE,        // the receiver took everything but never closed
    REASON_FILE_SHRANK,     // a file ended before its announced size while it was sent
    REASON_STOPPED,         // Stop (or the signal that stands for it)
    // The receiver's side.
    REASON_NOT_STORED,     // the receiver did not store every file (the text says which)
    REASON_NO_STORE_PATH,  // refused: no store path
    REASON_OLD_VERSION,    // refused: another stream version
    REASON_NO_FREE_SPACE,  // refused: larger than the store's free space
};

// How many names a report keeps of its top-level items and of the files it replaced.
constexpr size_t REPORT_NAMES_KEPT = 5;

// The end of one batch, sent or received. An address stream ends with no report.
struct BatchReport {
    bool sent = true;  // true: this side sent it; false: this side received it
    BatchEnd end = BATCH_WHOLE;
    BatchReason reason = REASON_NONE;
    int error = 0;     // the system's error number where the reason has one, else 0
    std::string peer;  // the recipient as given (sent), or the sender's address (received)
    TransferProgress progress;
    int64_t filesLeftOut = 0;  // the sender's files that could not be read
    // A received batch: the folder it was stored under, the first REPORT_NAMES_KEPT of
    // its top-level items in stream order (stored paths), and the files it replaced (a
    // file of that name was there before the batch): their count and the first
    // REPORT_NAMES_KEPT by stored path. Empty and 0 for a batch sent.
    std::string storeFolder;
    std::vector<std::string> topLevelNames;
    int64_t filesReplaced = 0;
    std::vector<std::string> replacedNames;
    // What the main window shows for it: the status line's text, or the error box's
    // text for a batch that made no connection; empty where it shows nothing new.
    std::wstring text;
};

class Face {
public:
    virtual ~Face() = default;

    // The recipient as the user gave it (the "Recepient IP:" box, or --to), at most
    // ADDRESS_MAX_CHARACTERS characters.
    virtual std::string Recipient() = 0;
    virtual bool RecipientEmpty() = 0;
    // A peer's address heard from discovery or an address stream: it replaces the
    // recipient when replace is set, else it fills an empty one only. Check and fill are
    // one step, so two peers heard at once cannot both fill it.
    virtual void OfferRecipient(const std::string& address, bool replace) = 0;
    // Where batches are stored; empty when none is set.
    virtual std::string StorePath() = 0;
    // The store path the face shows while the user has chosen none, which the receiver
    // may make when a batch arrives and it is missing; empty: the face has none, and a
    // missing store folder refuses the batch.
    virtual std::string UnchosenStorePath() { return std::string(); }
    // This machine's address as it is announced to peers; may be empty.
    virtual std::string OwnAddress() = 0;
    // The own address has changed since the start (an adapter came, went or changed its
    // address): OwnAddress gives address from now on; empty when there is none. Called
    // from discovery's adapter follower, which holds a lock meanwhile: it must not wait
    // for the user-interface thread (a window posts the text).
    virtual void ShowOwnAddress(const std::string& address) { (void)address; }

    // The status line.
    virtual void ShowStatus(const std::wstring& text) = 0;
    // The progress bar, 0..100; called only when the position changes.
    virtual void ShowPercent(int percent) = 0;
    // After every stretch of bytes counted and every file done.
    virtual void ShowProgress(const TransferProgress& progress) = 0;
    // A file sent (sent) or stored; whole: all of its content went or arrived. The name
    // is the local path (sent) or the stored path (received); size -1 when not known.
    virtual void FileDone(bool sent, const std::string& name, int64_t size, bool whole) = 0;
    // An error the user must see: the window shows it in a box and returns once it is
    // dismissed.
    virtual void ShowError(const std::wstring& text) = 0;
    // true: Send enabled and Stop disabled; false: the reverse.
    virtual void SetSendEnabled(bool enabled) = 0;
    // The analysis of paths into a send list, as the face shows it (the window behind
    // its "Wait..." dialog). null when it was cancelled; whole set to false when paths
    // had to be left out (too long to be sent).
    virtual std::shared_ptr<SendList> Analyse(std::vector<std::string> paths, bool* whole) = 0;
    // A batch has ended, after everything it shows.
    virtual void BatchEnded(const BatchReport& report) = 0;
    // The receiver listens: peers may now be told that this instance started (the
    // window does it from its user-interface thread).
    virtual void NotifyPeers() = 0;
    // The peers list has changed (core/peer_book.h): every peer known, newest first, as
    // a drop-down of recipients would offer them. Calls come in the order of the
    // changes, each with the whole list, from discovery's receivers, the receiver's and
    // the sender's threads and the book's keeper; the window queues them to its thread
    // and must not wait for it (the next change waits for this call). A face that shows
    // no list ignores them.
    virtual void PeersChanged(const std::vector<PeerEntry>&) {}
};

// The face the program runs with; set once, before any worker starts. Until then a
// quiet face that shows nothing and gives empty texts.
Face& TheFace();
void SetFace(Face* face);
