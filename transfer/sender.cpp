// The sender: has the selection analysed into a send list and sends it as one batch to
// the recipient the face gives (the main window's "Recepient IP:" box, or the command
// line's --to).
//
// The stream is byte for byte the one of the protocol; only the work is arranged for
// speed: the headers and the contents of small files are gathered into large pieces,
// a thread of its own sends each piece while the next is gathered (a batch of one
// piece needs no such thread), and a few threads read the small files ahead of a list
// of more than one chunk (on two cores or fewer none: the sender's thread then reads
// every file straight into the piece being gathered). A file is opened before its
// record is sent, so a file that cannot be opened is left out whole; a file that ends
// before its announced size ends the batch (both sides then report the failure), and
// of a file that grew only the announced size is sent; only regular files are opened.
// "Transfer complete." is shown only once the receiver has closed the connection in
// order after the last byte: bytes handed to the system may still take a long while to
// arrive. No wait lasts for ever: Stop breaks each one (the name look-up, the connect,
// the sends, the wait for the close), and a receiver that takes no data or does not
// close for two minutes (transfer/tuning.h) ends the batch as not sent.
#include "transfer/sender.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "core/face.h"
#include "core/peer_book.h"
#include "core/shared_thread.h"
#include "core/text_helpers.h"
#include "core/user_messages.h"
#include "platform/pm.h"
#include "platform/winbase.h"
#include "platform/winsock.h"
#include "resources/resource_ids.h"
#include "transfer/piece_pipeline.h"
#include "transfer/read_ahead.h"
#include "transfer/transfer_rate.h"
#include "transfer/transfer_stream.h"
#include "transfer/tuning.h"

namespace {

// appState.sending is taken by the Send command and released when its SendThread ends:
// one batch at a time. Released under batchEndLock, so that AwaitSendEnd sees every end.
std::mutex batchEndLock;
std::condition_variable batchEnded;

void ReleaseBatch() {
    {
        std::lock_guard<std::mutex> held(batchEndLock);
        appState.sending.store(false);
    }
    batchEnded.notify_all();
}

// The batch's bytes on their way out: gathered into pieces of transferTuning.outgoingPiece bytes.
// A batch that fits in one piece (most of what a user sends) is sent from the sender's
// own thread at its end; once a batch fills its first piece, that piece is sent here
// and a thread of its own sends each further piece while the next is read from the
// files. Without that thread (none could start) every piece is sent from here.
struct Outgoing {
    SOCKET socket = INVALID_SOCKET;
    std::unique_ptr<char[]> first;  // the first piece; left uncleared, so a small batch touches little of it
    std::shared_ptr<PiecePipeline> pipeline;
    bool pipelineTried = false;
    char* buffer = nullptr;  // the piece being gathered
    size_t used = 0;
    int64_t content = 0;  // of the gathered bytes, how many are file content
    TransferMeter meter;
    bool failed = false;
    int error = 0;         // the failed send's error (WSAECONNRESET: the receiver reset the connection)
    int64_t fileSize = 0;  // of the file last sent or left out
    int64_t leftOut = 0;   // files that could not be opened or sized
};

void StartOutgoing(Outgoing& out, SOCKET s) {
    out.socket = s;
    out.first.reset(new char[transferTuning.outgoingPiece]);
    out.buffer = out.first.get();
}

// After a failed send the rest fails at once: the connection is gone. The first
// failure's error is kept for the batch's report.
std::atomic<int> firstSendError{0};

bool SendPiece(SOCKET s, const char* data, int size) {
    if (send(s, data, size, 0) != SOCKET_ERROR) return true;
    int none = 0;
    firstSendError.compare_exchange_strong(none, WSAGetLastError());
    return false;
}

// Hands the gathered bytes on to be sent and counts the content among them. more: the
// batch goes on after them.
bool Flush(Outgoing& out, bool more = true) {
    if (out.used > 0 && !out.failed) {
        if (out.pipeline) {
            if (!HandOver(*out.pipeline, int(out.used))) out.failed = true;
            out.buffer = PieceToFill(*out.pipeline);
        } else {
            if (!SendPiece(out.socket, out.buffer, int(out.used))) out.failed = true;
            if (more && !out.failed && !out.pipelineTried) {
                out.pipelineTried = true;
                SOCKET s = out.socket;
                out.pipeline = StartPipeline(transferTuning.outgoingPiece, [s](void*, const char* data, int size) {
                    return SendPiece(s, data, size);
                });
                if (out.pipeline) {
                    out.buffer = PieceToFill(*out.pipeline);
                    out.first.reset();
                }
            }
        }
    }
    out.used = 0;
    if (!out.failed && out.content > 0) CountBytes(out.meter, out.content);
    out.content = 0;
    return !out.failed;
}

// Waits until everything handed on has been sent; false when a send failed.
bool EndOutgoing(Outgoing& out) {
    if (out.pipeline && !EndPipeline(*out.pipeline)) out.failed = true;
    return !out.failed;
}

bool Gather(Outgoing& out, const std::string& text) {
    // A header is at most a few hundred bytes: names and paths are limited.
    if (text.size() > transferTuning.outgoingPiece) {
        out.failed = true;
        return false;
    }
    if (out.used + text.size() > transferTuning.outgoingPiece && !Flush(out)) return false;
    text.copy(out.buffer + out.used, text.size());
    out.used += text.size();
    return true;
}

// Read-ahead workers that fit the machine. The sender's own thread and its sending
// thread keep two cores busy already; on a machine with few cores more readers would
// only take turns with them (and with the receiver, where it runs on the same
// machine), so there the sender's thread reads the small files itself.
int ReadWorkers() { return std::clamp(ProcessorCount() - 2, 0, transferTuning.readWorkersMax); }

enum FileOutcome { FILE_SENT, FILE_LEFT_OUT, BATCH_ENDS };

// Sends a file that was read ahead: its record, then what was read of it. Its content
// is let go as soon as it is gathered: emptying a string keeps its room, so a batch of
// many small files would otherwise hold every one of them until its end.
FileOutcome SendPrepared(Outgoing& out, const FileEntry& entry, PreparedFile& file) {
    out.fileSize = file.size;
    if (file.size < 0 || !file.opened) return FILE_LEFT_OUT;
    std::string content;
    content.swap(file.content);
    if (!Gather(out, FileRecordHeader(file.size, LocalToUtf8(entry.fileName), LocalToUtf8(entry.relativeDirectory))) ||
        !Gather(out, content)) {
        return BATCH_ENDS;
    }
    out.content += int64_t(content.size());
    return int64_t(content.size()) == file.size ? FILE_SENT : BATCH_ENDS;
}

// Sends the content of a large file straight from its pages, which this thread maps
// ahead while the sending thread sends the piece before; only the system reads them
// (a file cut short meanwhile makes a send fail, ending the batch). false, with none
// of its content sent, when it cannot be mapped: the caller then reads it.
bool SendMapped(Outgoing& out, HANDLE file, int64_t size) {
    if (!Flush(out) || !out.pipeline) return false;
    HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    const char* view =
        mapping ? static_cast<const char*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, size_t(size))) : nullptr;
    if (view == nullptr) {
        if (mapping) CloseHandle(mapping);
        return false;
    }
    int64_t released = 0;
    for (int64_t at = 0; at < size && !out.failed && !appState.stopRequested.load();) {
        int piece = int(std::min<int64_t>(size - at, int64_t(transferTuning.outgoingPiece)));
        PrefetchViewPages(view + at, size_t(piece));
        // Once this piece is handed over, every piece before the last one is sent.
        if (!HandOverBytes(*out.pipeline, view + at, piece)) out.failed = true;
        int64_t sent = at - int64_t(transferTuning.outgoingPiece);
        if (sent - released >= transferTuning.sendReleaseStep) {
            ReleaseViewPages(view + released, size_t(sent - released));
            released = sent;
        }
        CountBytes(out.meter, piece);
        at += piece;
    }
    if (!DrainPipeline(*out.pipeline)) out.failed = true;
    out.buffer = PieceToFill(*out.pipeline);
    UnmapViewOfFile(view);
    CloseHandle(mapping);
    return true;
}

// Sends one file's record and content.
FileOutcome SendFile(Outgoing& out, const FileEntry& entry) {
    // Opened before its record goes out, and sized by the open handle: a file that cannot
    // be opened (or is a directory now) is left out like one whose size cannot be read.
    HANDLE file =
        CreateFileA(entry.localPath.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    out.fileSize = -1;
    if (file == INVALID_HANDLE_VALUE) return FILE_LEFT_OUT;
    LONGLONG size = 0;
    if (!GetFileSizeEx(file, &size) || size < 0) {
        CloseHandle(file);
        return FILE_LEFT_OUT;
    }
    out.fileSize = size;
    if (!Gather(out, FileRecordHeader(size, LocalToUtf8(entry.fileName), LocalToUtf8(entry.relativeDirectory)))) {
        CloseHandle(file);
        return BATCH_ENDS;
    }
    if (size >= transferTuning.mappedSendMin && SendMapped(out, file, size)) {
        CloseHandle(file);
        return out.failed || appState.stopRequested.load() ? BATCH_ENDS : FILE_SENT;
    }
    int64_t missing = size;
    while (missing > 0) {
        if (appState.stopRequested.load()) break;
        if (out.used == transferTuning.outgoingPiece && !Flush(out)) break;
        DWORD room = DWORD(std::min<int64_t>(missing, int64_t(transferTuning.outgoingPiece - out.used)));
        DWORD read = 0;
        if (!ReadFile(file, out.buffer + out.used, room, &read, nullptr)) read = 0;
        out.used += read;
        out.content += read;
        missing -= read;
        if (read < room) break;  // the file ended early, or could no longer be read
    }
    CloseHandle(file);
    return missing == 0 ? FILE_SENT : BATCH_ENDS;
}

// Sends the batch; true when every file of the list went out whole.
bool SendBatch(Outgoing& out, const SendList& list) {
    Gather(out, BatchOpeningHeader(list.totalBytes));
    for (const std::string& directory : list.directories) {
        Gather(out, DirectoryRecord(LocalToUtf8(ReplaceAll("\\", "/", directory))));
    }
    // The rate counts file content only, from the first file record on.
    StartMeter(out.meter, IDS_SENDING_RATE, list.totalBytes, int64_t(list.files.size()), 0);
    bool whole = true;
    // Without read workers every file is read straight into the piece being gathered:
    // no copy of its own, nothing held for it.
    int workers = ReadWorkers();
    std::shared_ptr<ReadAhead> ahead = workers > 0 ? ReadAhead::Start(list.files, workers) : nullptr;
    for (size_t i = 0; i < list.files.size(); ++i) {
        if (appState.stopRequested.load() || out.failed) break;
        const FileEntry& entry = list.files[i];
        FileOutcome outcome;
        if (ahead) {
            PreparedFile& file = ahead->Take(i);
            outcome = file.large ? SendFile(out, entry) : SendPrepared(out, entry, file);
        } else {
            outcome = SendFile(out, entry);
        }
        CountFile(out.meter, true, entry.localPath, out.fileSize, outcome == FILE_SENT);
        if (outcome == FILE_LEFT_OUT) {
            whole = false;
            ++out.leftOut;
        }
        if (outcome == BATCH_ENDS) {
            whole = false;
            break;
        }
    }
    if (ahead) ahead->End();
    if (!appState.stopRequested.load()) Flush(out, false);
    return EndOutgoing(out) && whole;
}

// A name look-up takes as long as the resolver likes (a name server that does not
// answer: half a minute and more), and nothing can break it off. So it runs on a thread
// of its own, which the batch leaves behind on Stop; the record is shared, and the
// thread left behind finishes on it alone.
struct LookUp {
    std::string name;
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    bool found = false;
    in_addr address{};
};

void LookUpName(LookUp& lookUp) {
    in_addr address{};
    bool found = ResolveHostIPv4(lookUp.name.c_str(), &address) == 0;
    {
        std::lock_guard<std::mutex> held(lookUp.lock);
        lookUp.finished = true;
        lookUp.found = found;
        lookUp.address = address;
    }
    lookUp.done.notify_all();
}

enum AddressOutcome { ADDRESS_FOUND, ADDRESS_NOT_FOUND, ADDRESS_STOPPED };

// How often a wait looks again at what no call it waits in tells: the wait for the
// look-up at stopRequested (Stop is seen within this many milliseconds), the wait for
// the receiver's close at the bytes still on their way.
constexpr DWORD STOP_CHECK_MS = 20;

// The recipient's address, from a dotted address or a name.
AddressOutcome RecipientAddress(const std::string& recipient, in_addr& address) {
    address.s_addr = inet_addr(recipient.c_str());
    if (address.s_addr != INADDR_NONE) return ADDRESS_FOUND;
    auto lookUp = std::make_shared<LookUp>();
    lookUp->name = recipient;
    // Without a thread of its own the look-up runs here, as it cannot be broken off anyway.
    if (!StartSharedThread<&LookUpName>(lookUp)) LookUpName(*lookUp);
    std::unique_lock<std::mutex> held(lookUp->lock);
    while (!lookUp->done.wait_for(held, std::chrono::milliseconds(STOP_CHECK_MS), [&] { return lookUp->finished; })) {
        if (appState.stopRequested.load()) return ADDRESS_STOPPED;
    }
    address = lookUp->address;
    return lookUp->found ? ADDRESS_FOUND : ADDRESS_NOT_FOUND;
}

// The batch's connection, made to give up on a receiver that stops taking data (see
// transferTuning.sendUserTimeoutMs); INVALID_SOCKET when no socket could be made. An
// option the system refuses costs only that limit: Stop still ends every wait.
SOCKET OpenSendingSocket() {
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) return s;
    unsigned timeout = transferTuning.sendUserTimeoutMs;
    setsockopt(s, IPPROTO_TCP, TCP_USER_TIMEOUT, reinterpret_cast<const char*>(&timeout), int(sizeof timeout));
    return s;
}

// The last byte handed to the system is not the last byte stored: the batch has arrived
// once the receiver, having read to the end of the stream, closes the connection in
// order. The sending side is shut down so that the receiver sees the stream's end;
// whatever it sends meanwhile is read and dropped. Stop closes the socket, which ends
// the wait at once. Anything but CLOSED_IN_ORDER when the connection broke instead (a
// receiver that did not store the whole batch resets it), or when the receiver has not
// closed within transferTuning.receiverCloseWaitMs of the last byte's arrival: once it
// has taken our end of the stream, nothing else ever ends this wait. Until then bytes
// are still on their way (megabytes in the two systems' buffers, which a slow link takes
// long to carry) and the connection's own limit (TCP_USER_TIMEOUT) watches them, so the
// time counts from the moment the receiver's system has acknowledged everything.
enum CloseOutcome { CLOSED_IN_ORDER, CLOSE_RESET, CLOSE_BROKEN, CLOSE_NEVER };

CloseOutcome BrokenBy(int error) { return error == WSAECONNRESET ? CLOSE_RESET : CLOSE_BROKEN; }

CloseOutcome AwaitReceiverClose(SOCKET s) {
    if (shutdown(s, SD_SEND) == SOCKET_ERROR) return BrokenBy(WSAGetLastError());
    // The wait is for the socket to become readable, not a receive with a limit of its
    // own: such a receive's running out could not be told from the connection's time-out,
    // which it would have taken. While bytes are pending, it looks again every
    // STOP_CHECK_MS to see them arrive.
    const DWORD limit = transferTuning.receiverCloseWaitMs;
    DWORD start = GetTickCount();
    char dropped[512];
    for (;;) {
        int pending = PendingSendBytes(s);
        if (pending == SOCKET_ERROR) {
            // Ended with no error of its own (WSAENOTCONN): a reset always leaves one,
            // and nothing here takes it before this look (a failed send ends the batch
            // before the wait). The system's count can then still show bytes outstanding
            // though the receiver took every one and closed in order (seen on loopback
            // under load): the receive below tells how it ended. Otherwise it broke with
            // bytes on their way, or Stop closed it.
            int error = WSAGetLastError();
            if (error != WSAENOTCONN) return BrokenBy(error);
            pending = 0;
        }
        if (pending > 0) start = GetTickCount();
        DWORD waited = GetTickCount() - start;
        if (waited >= limit) return CLOSE_NEVER;
        int ready = WaitReadable(s, pending > 0 ? STOP_CHECK_MS : limit - waited);
        if (ready == SOCKET_ERROR) return BrokenBy(WSAGetLastError());
        if (ready == 0) continue;
        int got = recv(s, dropped, int(sizeof dropped), 0);
        if (got == 0) return CLOSED_IN_ORDER;
        if (got == SOCKET_ERROR) return BrokenBy(WSAGetLastError());
    }
}

// Ends the batch, on every way out: Send switched back on when the batch had switched it
// off, the connection closed (unless Stop took it first), unattended mode released, and
// the batch released, so that the next batch's switching off comes after this switching
// on; then the face learns how it ended (the window's box, if any, comes now, so that a
// box waiting for the user holds nothing up).
void EndBatch(bool sendWasDisabled, const BatchReport& report) {
    if (sendWasDisabled) SetSendEnabled(true);
    CloseSharedSocket(appState.sendSocket);
    PowerPolicyNotify(PPN_UNATTENDEDMODE, FALSE);
    ReleaseBatch();
    TheFace().BatchEnded(report);
}

BatchReport Report(const std::string& recipient, BatchEnd end, BatchReason reason, int error = 0,
                   std::wstring text = std::wstring()) {
    BatchReport report;
    report.sent = true;
    report.end = end;
    report.reason = reason;
    report.error = error;
    report.peer = recipient;
    report.text = std::move(text);
    return report;
}

// Why a batch that had its connection did not arrive whole.
BatchReason ShortReason(const Outgoing& out, bool listWhole, CloseOutcome close, int* error) {
    *error = 0;
    if (appState.stopRequested.load()) return REASON_STOPPED;
    if (out.failed || close == CLOSE_RESET || close == CLOSE_BROKEN) {
        *error = out.failed ? firstSendError.load() : 0;
        bool reset = out.failed ? *error == WSAECONNRESET : close == CLOSE_RESET;
        return reset ? REASON_RECEIVER_RESET : REASON_BROKEN;
    }
    if (close == CLOSE_NEVER) return REASON_NO_CLOSE;
    if (out.leftOut > 0 || !listWhole) return REASON_LEFT_OUT;
    return REASON_FILE_SHRANK;
}

// The batch's connection succeeded: its recipient is a real peer, remembered by its
// address (a recipient given by name included).
void NoteConnectedPeer(in_addr recipient) {
    char text[16];
    PeerConnected(inet_ntoa_r(recipient, text), HEARD_BY_CONNECTION);
}

}  // namespace

void StartSend() {
    if (appState.sending.exchange(true)) return;
    // The analysis works on a copy: the selection belongs to the user-interface thread.
    auto* selection = new std::vector<std::string>(appState.selection);
    HANDLE thread = CreateThread(nullptr, 0, SendThread, selection, 0, nullptr);
    if (thread == nullptr) {
        delete selection;
        ReleaseBatch();
        return;
    }
    CloseHandle(thread);
}

bool SendRunning() { return appState.sending.load(); }

bool AwaitSendEnd(DWORD milliseconds) {
    std::unique_lock<std::mutex> held(batchEndLock);
    return batchEnded.wait_for(held, std::chrono::milliseconds(milliseconds), [] { return !appState.sending.load(); });
}

bool SendPaths(std::vector<std::string> paths) {
    if (appState.sending.exchange(true)) return false;
    SendThread(new std::vector<std::string>(std::move(paths)));
    return true;
}

// parameter: the selection to send (a std::vector<std::string> from StartSend, owned
// by this thread from here on).
DWORD SendThread(LPVOID parameter) {
    std::unique_ptr<std::vector<std::string>> selection(static_cast<std::vector<std::string>*>(parameter));
    Face& face = TheFace();
    ShowStatusText(IDS_PREPARING);
    PowerPolicyNotify(PPN_UNATTENDEDMODE, TRUE);
    appState.stopRequested.store(false);
    appState.sendList = SendList();
    firstSendError.store(0);
    std::string recipient;

    // Paths the analysis had to leave out (too long to be sent) make the batch short.
    bool listWhole = true;
    std::shared_ptr<SendList> list =
        face.Analyse(selection ? std::move(*selection) : std::vector<std::string>(), &listWhole);
    if (!list || appState.stopRequested.load()) {
        // Cancelled: "Preparing..." stays, nothing is sent, Send was never switched off.
        EndBatch(false, Report(recipient, BATCH_CANCELLED, REASON_STOPPED));
        return 0;
    }
    appState.sendList = std::move(*list);
    SetSendEnabled(false);
    const SendList& sendList = appState.sendList;
    if (sendList.directories.empty() && sendList.files.empty()) {
        EndBatch(true, Report(recipient, BATCH_NOT_CONNECTED, REASON_NOTHING_CHOSEN, 0,
                              LoadResString(IDS_CHOOSE_FILES_FIRST)));
        return 0;
    }

    ShowStatusText(IDS_CONNECTING);
    SOCKET s = OpenSendingSocket();
    if (s == INVALID_SOCKET) {
        int error = WSAGetLastError();
        EndBatch(true, Report(recipient, BATCH_NOT_CONNECTED, REASON_NO_SOCKET, error,
                              FormatText(LoadResString(IDS_SOCKET_ERROR).c_str(), error)));
        return 0;
    }
    appState.sendSocket.store(s);
    // Stop sets stopRequested before it takes the socket: one that came before the store
    // found no socket to close, and is seen here; one that comes later closes this one,
    // which breaks the connect and every wait after it.
    if (appState.stopRequested.load()) {
        EndBatch(true, Report(recipient, BATCH_NOT_CONNECTED, REASON_STOPPED));
        return 0;
    }
    recipient = face.Recipient();
    SOCKADDR_IN address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(TRANSFER_PORT);
    switch (RecipientAddress(recipient, address.sin_addr)) {
        case ADDRESS_FOUND: break;
        case ADDRESS_NOT_FOUND:
            EndBatch(true, Report(recipient, BATCH_NOT_CONNECTED, REASON_BAD_ADDRESS, 0,
                                  FormatText(L"Invalid address %ls\n", Widen(recipient).c_str())));
            return 0;
        case ADDRESS_STOPPED: EndBatch(true, Report(recipient, BATCH_NOT_CONNECTED, REASON_STOPPED)); return 0;
    }
    if (connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) == SOCKET_ERROR) {
        int error = WSAGetLastError();
        if (appState.stopRequested.load()) {
            EndBatch(true, Report(recipient, BATCH_NOT_CONNECTED, REASON_STOPPED));
        } else {
            EndBatch(true, Report(recipient, BATCH_NOT_CONNECTED, REASON_CONNECT_FAILED, error,
                                  FormatText(L"Connect error %d\n", error)));
        }
        return 0;
    }
    NoteConnectedPeer(address.sin_addr);

    face.ShowPercent(0);
    ShowStatusText(IDS_SENDING);
    Outgoing out;
    StartOutgoing(out, s);
    bool whole = SendBatch(out, sendList) && listWhole;
    CloseOutcome close = CLOSE_BROKEN;
    if (!out.failed && !appState.stopRequested.load()) close = AwaitReceiverClose(s);
    BatchReport report = Report(recipient, BATCH_WHOLE, REASON_NONE);
    if (whole && close == CLOSED_IN_ORDER && out.meter.progress.bytesDone == sendList.totalBytes &&
        !appState.stopRequested.load()) {
        if (sendList.totalBytes == 0) ShowProgress(out.meter, 100);
        report.text = LoadResString(IDS_TRANSFER_COMPLETE);
    } else {
        report.end = BATCH_SHORT;
        report.reason = ShortReason(out, listWhole, close, &report.error);
        // After Stop the status line keeps "Canceled.".
        if (!appState.stopRequested.load()) report.text = LoadResString(IDS_NOT_ALL_SENT);
    }
    if (!report.text.empty()) face.ShowStatus(report.text);
    report.progress = out.meter.progress;
    report.filesLeftOut = out.leftOut;
    EndBatch(true, report);
    return 0;
}
