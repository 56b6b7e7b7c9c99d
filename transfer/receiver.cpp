// The receiver: listens on TCP port 2904 and stores each incoming batch under the
// store path the face gives (the main window's box, or the command line's --store), one
// batch at a time; address streams are read beside it, any number at once.
//
// Every byte of a file record's content is read, also when the file is refused or its
// writing fails, so the reader stays in step with the stream; such a stream ends with
// "Some files were not received.", never with "Receiving complete.". The reader reads
// ahead from a buffer and hands every directory and file to the one owner of storing
// (store_workers.h), which keeps the stored tree the one that stream order gives; all
// of it is written, closed and named before the result is shown.
//
// Every accepted connection ends with a reset (SO_LINGER 0 from its accept on), but for
// a batch stored whole, whose close is orderly and comes after its last file took its
// name: a sender that waits for the close learns from it whether its batch was stored,
// also when the receiver crashed or was killed.
//
// No peer can hold the receiver: connections that have not yet sent their opening
// header are short-lived and make room for new ones (waiting_connections.h), a running
// stream that moves too little ends like a broken one (stream_floor.h), and at most one
// of the receiver's error boxes is up at a time.
#include "transfer/receiver.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "core/download_folder.h"
#include "core/face.h"
#include "core/peer_book.h"
#include "core/reason_texts.h"
#include "core/remembered_peers.h"
#include "core/shared_thread.h"
#include "core/text_helpers.h"
#include "core/user_messages.h"
#include "platform/pm.h"
#include "platform/winbase.h"
#include "platform/winsock.h"
#include "platform/winuser.h"
#include "resources/resource_ids.h"
#include "transfer/store_workers.h"
#include "transfer/stored_path.h"
#include "transfer/transfer_rate.h"
#include "transfer/transfer_stream.h"
#include "transfer/tuning.h"
#include "transfer/waiting_connections.h"

namespace {

constexpr int LISTEN_BACKLOG = 256;
constexpr int64_t SHORTEST_ADDRESS = 7;  // "1.2.3.4"
// After a failed accept (no descriptor, no memory, an aborted connection), before the
// next one.
constexpr DWORD ACCEPT_RETRY_MS = 100;

std::atomic<DWORD> openingHeaderTimeoutMs{5000};
std::atomic<bool> errorBoxUp{false};
// The program is ending: a stream that gets the receiver now is broken off at once.
std::atomic<bool> exiting{false};

// Receiving paused, and the window's listening socket while it listens. The lock is
// never held across a window call, so the user-interface thread can take it at once.
std::mutex listenerLock;
bool receivingPaused = false;            // guarded by listenerLock
SOCKET windowListener = INVALID_SOCKET;  // guarded by listenerLock

// What the accept hands to the connection's thread.
struct AcceptedConnection {
    SOCKET socket;
    in_addr source;
};

// One stream being stored.
struct Reception {
    std::string peer;  // the sender's address
    std::string storePath;
    std::unique_ptr<StreamReader> reader;
    std::unique_ptr<char[]> piece;
    TransferMeter meter;
    std::unique_ptr<StoreWorkers> store;  // made with the first record that stores
    bool showResult = true;
    bool allStored = true;  // every file of the stream was written whole
    // The files not stored whole, the first few in the order they were found, and how
    // many in all; the result names them.
    std::vector<StoreFailure> failures;
    int failureCount = 0;
    // For the report: the first top-level items in stream order (stored paths), and the
    // files that replaced one that stood there.
    std::vector<std::string> topLevel;
    int64_t replacedCount = 0;
    std::vector<std::string> replaced;
    // The Directory value of the last file record, and what it was split into.
    bool folderKnown = false;
    bool folderAccepted = false;
    std::string folderValue;
    std::vector<std::string> folderComponents;
};

StoreWorkers& StoreOf(Reception& r) {
    // No more workers than cores: on a small machine more would only take turns.
    if (!r.store) r.store = std::make_unique<StoreWorkers>(std::min(transferTuning.storeWorkers, ProcessorCount()));
    return *r.store;
}

// SO_LINGER 0 (reset): the connection's close, whoever makes it (this program or the
// system when the program dies), ends it with a reset; off: with an orderly close.
void SetResetOnClose(SOCKET s, bool reset) {
    linger setting{reset ? 1 : 0, 0};
    setsockopt(s, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&setting), sizeof setting);
}

// Ends the connection's work: for a storing connection (one that took the receiver
// and stands in receiveSocket) the connection closed by whoever takes it first, this
// thread or Stop, and then the receiver free for the next sender (in that order: the
// next sender's connection takes receiveSocket as soon as the receiver is free, and
// must not be the one closed here); for any other the connection closed; then
// unattended mode released. Runs before any error box, so that a box waiting for the
// user keeps nobody out. Every close here is a reset: a stream stored whole was closed
// in order before (CloseInOrder).
void EndReception(SOCKET own, bool storing) {
    if (storing) {
        AbortSharedSocket(appState.receiveSocket);
        appState.receiving.store(false);
    } else {
        AbortSocket(own);
    }
    PowerPolicyNotify(PPN_UNATTENDEDMODE, FALSE);
}

// The one orderly close: of a stream stored whole, after its last file took its name.
// It comes before the result is shown, so that Stop or Exit, which reset the
// connection, cannot come between a whole batch and its close. false when one of them
// took the connection first (its sender then sees a reset).
bool CloseInOrder() {
    SOCKET s = appState.receiveSocket.exchange(INVALID_SOCKET);
    if (s == INVALID_SOCKET) return false;
    SetResetOnClose(s, false);
    closesocket(s);
    return true;
}

// A file or folder not stored whole, for the result.
void NoteFailure(Reception& r, std::string path, StoreFailureKind kind) {
    if (r.failures.size() < STORE_FAILURES_KEPT) r.failures.push_back(StoreFailure{std::move(path), kind});
    ++r.failureCount;
}

// Shows the receiver's error box, unless one is up already: a peer that opens refused
// streams one after another gets one box, and a line on the standard error for each
// of the others. Called with no connection held.
void ShowReceiverError(UINT textId) {
    std::wstring text = LoadResString(textId);
    if (errorBoxUp.exchange(true)) {
        std::fprintf(stderr, "Pelican Courier: %ls\n", text.c_str());
        return;
    }
    ShowError(text);
    errorBoxUp.store(false);
}

// Reads and drops content bytes; false when the stream ended on the way.
bool SkipContent(Reception& r, int64_t missing) {
    while (missing > 0) {
        int n = ReadContent(*r.reader, r.piece.get(), int(std::min<int64_t>(missing, transferTuning.contentPiece)));
        if (n <= 0) return false;
        missing -= n;
        CountBytes(r.meter, n);
    }
    return true;
}

// Reads an address record's text (size bytes) into address; false when the stream
// ended first.
bool ReadAddressText(Reception& r, int64_t size, std::string& address) {
    int64_t missing = size;
    while (missing > 0) {
        int n = ReadContent(*r.reader, r.piece.get(), int(missing));
        if (n <= 0) return false;
        address.append(r.piece.get(), size_t(n));
        missing -= n;
    }
    return true;
}

void TakeAddress(Reception& r, const StreamRecord& record) {
    r.showResult = false;
    bool overwrite = (record.flags & 1) != 0;
    bool wanted = overwrite || TheFace().RecipientEmpty();
    if (record.size >= SHORTEST_ADDRESS && record.size <= HEADER_BLOCK_MAX && wanted) {
        std::string address;
        // Only what an address can hold goes into the box (which Send saves): never
        // control characters, never more than an address's length.
        if (ReadAddressText(r, record.size, address) && IsAcceptableAddress(address))
            TheFace().OfferRecipient(address, overwrite);
    }
    // An address not read, with the "\n\n" after it, is read as one more header block,
    // which holds no fields.
    ShowStatusText(IDS_RECIPIENT_RECEIVED);
}

// A top-level item of the batch (a folder below the store path, or a file in it), kept
// while fewer than the report keeps are known; each is kept once, in stream order.
void NoteTopLevel(Reception& r, const std::vector<std::string>& components, const std::string& name) {
    if (r.topLevel.size() == REPORT_NAMES_KEPT) return;
    std::string path = components.empty() ? JoinStorePath(r.storePath, components, 0, name)
                                          : JoinStorePath(r.storePath, components, 1, std::string());
    if (path.empty() || std::find(r.topLevel.begin(), r.topLevel.end(), path) != r.topLevel.end()) return;
    r.topLevel.push_back(std::move(path));
}

// Creates each directory along the value (Photos, then Photos/2010); one that exists
// already, or cannot be made, is passed over silently (files below it then fail to
// open). A refused value creates nothing and counts as not received.
void MakeDirectories(Reception& r, const StreamRecord& record) {
    std::vector<std::string> components;
    if (!DirectoryComponents(Utf8ToLocal(record.directory), components)) {
        r.allStored = false;
        NoteFailure(r, Utf8ToLocal(record.directory), STORE_REFUSED);
        return;
    }
    for (size_t count = 1; count <= components.size(); ++count) {
        std::string path = JoinStorePath(r.storePath, components, count, std::string());
        if (path.empty()) {
            r.allStored = false;
            NoteFailure(r, Utf8ToLocal(record.directory), STORE_REFUSED);
            return;
        }
        StoreOf(r).MakeDirectory(path);
    }
    if (!components.empty()) NoteTopLevel(r, components, std::string());
}

// The file's place under the store path; empty when its Name or Directory is refused.
// The files of one folder follow each other, so the last Directory value is kept split
// (and its top-level folder noted once, not for every file in it).
std::string FilePathOf(Reception& r, const StreamRecord& record) {
    std::string name = Utf8ToLocal(record.name);
    if (!IsAcceptableName(name)) return std::string();
    if (!r.folderKnown || record.directory != r.folderValue) {
        r.folderValue = record.directory;
        r.folderAccepted = DirectoryComponents(Utf8ToLocal(record.directory), r.folderComponents);
        r.folderKnown = true;
        if (r.folderAccepted && !r.folderComponents.empty()) NoteTopLevel(r, r.folderComponents, std::string());
    }
    if (!r.folderAccepted) return std::string();
    std::string path = JoinStorePath(r.storePath, r.folderComponents, r.folderComponents.size(), name);
    if (!path.empty() && r.folderComponents.empty()) NoteTopLevel(r, r.folderComponents, name);
    return path;
}

// Stores one file's content. A file that is refused, cannot be opened or fails to be
// written has the rest of its content read all the same. false when the stream ended
// inside the content; the part that arrived is kept aside as interrupted content.
bool ReceiveFile(Reception& r, const StreamRecord& record) {
    std::string path = FilePathOf(r, record);
    if (path.empty()) {
        r.allStored = false;
        NoteFailure(r, Utf8ToLocal(record.name), STORE_REFUSED);
        return SkipContent(r, record.size);
    }
    StoreWorkers& store = StoreOf(r);
    int64_t missing = std::max<int64_t>(record.size, 0);
    store.BeginFile(path, missing);
    while (missing > 0 && !appState.stopRequested.load()) {
        int room = 0;
        int n = 0;
        char* view = BufferedBytes(*r.reader) == 0 ? store.MappedSpace(missing, room) : nullptr;
        if (view != nullptr) {
            // Straight into the file's storage. A receive that the storage could not
            // take (the file was cut short under it, its storage ran out) leaves the
            // file not stored and the bytes on the connection, which are read past.
            n = ReceiveContentWhole(*r.reader, view, std::min(room, transferTuning.contentPiece));
            if (n < 0 && WSAGetLastError() == WSAEFAULT) {
                store.MappedFailed();
                store.EndFile(false);
                r.allStored = false;
                return SkipContent(r, missing);
            }
            if (n <= 0) break;
            store.MappedFilled(n);
        } else {
            char* space = store.ContentSpace(missing, room);
            n = ReadContent(*r.reader, space, room);
            if (n <= 0) break;
            store.ContentFilled(n);
        }
        missing -= n;
        CountBytes(r.meter, n);
    }
    store.EndFile(missing == 0);
    if (missing > 0) r.allStored = false;
    CountFile(r.meter, false, path, record.size, missing == 0);
    return missing == 0;
}

void ReadRecords(Reception& r, int64_t total) {
    StartMeter(r.meter, IDS_RECEIVING_RATE, total, -1, 0);
    std::string block;
    while (r.reader->lastResult > 0 && !appState.stopRequested.load()) {
        BlockEnd end = ReadHeaderBlock(*r.reader, block);
        StreamRecord record = ParseRecord(block, end == BLOCK_CLOSED);
        if (record.type == "ip") {
            TakeAddress(r, record);
        } else if (record.type == "directory") {
            MakeDirectories(r, record);
        } else if (record.type == "file") {
            // A file record cut off by the end of the connection has no content to
            // come and opens nothing: its Name line may be cut off too.
            if (end == BLOCK_CLOSED) {
                r.allStored = false;
                break;
            }
            if (!ReceiveFile(r, record)) break;
        }
    }
    // Every file is written, closed and named before the result is shown.
    if (r.store) {
        if (!r.store->Finish()) r.allStored = false;
        int count = 0;
        for (StoreFailure& failure : r.store->TakeFailures(count)) {
            if (r.failures.size() < STORE_FAILURES_KEPT) r.failures.push_back(std::move(failure));
        }
        r.failureCount += count;
        // The batch's count is of files that took their names whole, not of those whose
        // content arrived.
        r.meter.progress.filesDone = r.store->StoredFiles();
        r.replaced = r.store->Replaced(r.replacedCount);
        if (r.replaced.size() > REPORT_NAMES_KEPT) r.replaced.resize(REPORT_NAMES_KEPT);
    }
    r.store.reset();
}

// A stored path as the user knows it: below the store path.
std::wstring ShownName(const Reception& r, const std::string& path) {
    std::string name = path;
    if (name.compare(0, r.storePath.size(), r.storePath) == 0) {
        name.erase(0, r.storePath.size());
        if (!name.empty() && name[0] == '/') name.erase(0, 1);
    }
    return Widen(name);
}

// The line after text 121: why, and the first files it happened to ("No space left:
// big.bin, a.txt and 3 more"); the byte count when no file failed (a Total that the
// files did not reach, or a record cut off by the end).
std::wstring ReasonLine(const Reception& r, int64_t total, bool stopped) {
    if (r.failures.empty()) {
        return FormatText(LoadResString(IDS_REASON_SHORT).c_str(), static_cast<long long>(r.meter.progress.bytesDone),
                          static_cast<long long>(total));
    }
    constexpr int NAMES_SHOWN = 3;
    StoreFailureKind kind = r.failures.front().kind;
    std::wstring names;
    int listed = 0;
    for (const StoreFailure& failure : r.failures) {
        if (failure.kind != kind || listed == NAMES_SHOWN) continue;
        if (listed++ > 0) names += L", ";
        names += ShownName(r, failure.path);
    }
    if (r.failureCount > listed)
        names = FormatText(LoadResString(IDS_REASON_MORE).c_str(), names.c_str(), r.failureCount - listed);
    UINT id = kind == STORE_NO_SPACE       ? IDS_REASON_NO_SPACE
              : kind == STORE_CANNOT_WRITE ? IDS_REASON_CANNOT_WRITE
              : kind == STORE_REFUSED      ? IDS_REASON_REFUSED
              : stopped                    ? IDS_REASON_STOPPED
                                           : IDS_REASON_BROKEN;
    return FormatText(LoadResString(id).c_str(), names.c_str());
}

// Whether the stream was stored whole: every byte of a batch's Total and every file,
// or an address stream read to its end; never after Stop.
bool StoredWhole(const Reception& r, int64_t total) {
    if (appState.stopRequested.load() || !r.allStored) return false;
    return r.showResult ? r.meter.progress.bytesDone == total : r.reader->lastResult == 0;
}

// The report of a batch's end, for the face; text as the status line shows it.
BatchReport Report(const Reception& r, BatchEnd end, BatchReason reason, std::wstring text) {
    BatchReport report;
    report.sent = false;
    report.end = end;
    report.reason = reason;
    report.peer = r.peer;
    report.progress = r.meter.progress;
    report.storeFolder = r.storePath;
    report.topLevelNames = r.topLevel;
    report.filesReplaced = r.replacedCount;
    report.replacedNames = r.replaced;
    report.text = std::move(text);
    return report;
}

// Shows the result of a batch. A batch not stored whole says why on the line after
// text 121, in the status line and on the standard error; after Stop only the standard
// error says it (the status line keeps "Canceled.").
void ShowResult(Reception& r, int64_t total, bool whole) {
    if (!r.showResult) return;
    bool stopped = appState.stopRequested.load();
    if (whole) {
        if (total == 0) ShowProgress(r.meter, 100);
        ShowStatusText(IDS_RECEIVING_COMPLETE);
        TheFace().BatchEnded(Report(r, BATCH_WHOLE, REASON_NONE, LoadResString(IDS_RECEIVING_COMPLETE)));
        return;
    }
    std::wstring text = LoadResString(IDS_NOT_ALL_RECEIVED) + L"\n" + ReasonLine(r, total, stopped);
    std::fprintf(stderr, "Pelican Courier: %ls\n", text.c_str());
    if (!stopped) TheFace().ShowStatus(text);
    TheFace().BatchEnded(Report(r, BATCH_SHORT, stopped ? REASON_STOPPED : REASON_NOT_STORED, text));
}

// A batch larger than the store's free space is refused before anything is written;
// true when it fits (or the free space cannot be told).
bool FitsFreeSpace(const Reception& r, int64_t total) {
    ULONGLONG available = 0;
    if (total <= 0 || !GetDiskFreeSpaceExA(r.storePath.c_str(), &available, nullptr, nullptr)) return true;
    if (ULONGLONG(total) <= available) return true;
    std::wstring text = FormatText(LoadResString(IDS_NO_FREE_SPACE).c_str(), static_cast<long long>(total),
                                   static_cast<long long>(available));
    std::fprintf(stderr, "Pelican Courier: %ls\n", text.c_str());
    TheFace().ShowStatus(text);
    TheFace().BatchEnded(Report(r, BATCH_REFUSED, REASON_NO_FREE_SPACE, text));
    return false;
}

// Address streams. An address stream is tiny and stores nothing, so it never takes the
// receiver: any number are read side by side, also while a batch is being stored, and
// none waits for another or for a batch. Each stays in the set of waiting connections
// (waiting_connections.h) until it has been read, under its opening header's deadline,
// so a peer that opens thousands of connections holds no more threads or memory than
// that set allows, and none for longer than the deadline.

// Whether the opening header is an address stream's to be read beside the receiver:
// this version's, without a Total line (a batch always has one). Without a store path
// the receiver turns every stream away, address streams included, as it always has.
bool IsAddressStream(const std::string& block, BlockEnd end, const StreamReader& reader) {
    if (block.empty() || reader.lastResult < 0 || TheFace().StorePath().empty()) return false;
    OpeningHeader header = ParseOpeningHeader(block, end == BLOCK_CLOSED);
    return !header.hasTotal && header.version == STREAM_VERSION;
}

// One address record of an address stream: the recipient offered as TakeAddress offers
// it (the text read whatever the box holds, since the peer is listed by it), and the
// peer listed and remembered: by the record's text when that is a dotted address, else
// by the connection's source. Nothing when the stream ended inside the record.
void TakeAnnouncedAddress(Reception& r, const StreamRecord& record) {
    std::string address;
    if (record.size < 0 || record.size > HEADER_BLOCK_MAX || !ReadAddressText(r, record.size, address)) return;
    bool overwrite = (record.flags & 1) != 0;
    if (record.size >= SHORTEST_ADDRESS && IsAcceptableAddress(address) && (overwrite || TheFace().RecipientEmpty()))
        TheFace().OfferRecipient(address, overwrite);
    PeerConnected(IsPeerAddress(address) ? address : r.peer, HEARD_BY_ADDRESS_STREAM);
    // The status line belongs to a batch being stored.
    if (!appState.receiving.load()) ShowStatusText(IDS_RECIPIENT_RECEIVED);
}

// Reads the rest of an address stream, its opening header read, up to its address
// record, which ends it (the stream holds one); then the connection leaves the waiting
// set and is closed (with a reset, as every end but a batch stored whole), without
// waiting for the sender's close. A record of any other kind ends it too: an address
// stream carries no files.
void ReceiveAddressStream(SOCKET connection, std::unique_ptr<StreamReader> reader, in_addr source) {
    Reception r;
    char peer[16];
    r.peer = inet_ntoa_r(source, peer);
    r.reader = std::move(reader);
    r.piece = std::make_unique_for_overwrite<char[]>(HEADER_BLOCK_MAX);
    std::string block;
    while (r.reader->lastResult > 0) {
        BlockEnd end = ReadHeaderBlock(*r.reader, block);
        if (r.reader->lastResult < 0) break;
        StreamRecord record = ParseRecord(block, end == BLOCK_CLOSED);
        if (record.type == "ip") {
            TakeAnnouncedAddress(r, record);
            break;
        }
        if (!record.type.empty()) break;
    }
    LeaveWaiting(connection);
    EndReception(connection, false);
}

// A batch's opening header arrived: the connection with its sender succeeded.
void NoteBatchPeer(in_addr source) {
    char peer[16];
    PeerConnected(inet_ntoa_r(source, peer), HEARD_BY_CONNECTION);
}

}  // namespace

// One accepted connection's stream; parameter: its AcceptedConnection, taken over.
DWORD ReceiveConnection(LPVOID parameter);

SOCKET OpenListener(int* error, ListenStep* failedStep) {
    ListenStep ignored;
    if (failedStep == nullptr) failedStep = &ignored;
    *error = 0;
    *failedStep = LISTEN_SOCKET;
    SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (listener == INVALID_SOCKET) {
        *error = WSAGetLastError();
        return INVALID_SOCKET;
    }
    // A restarted instance may bind at once, while connections of the last one linger.
    int reuse = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&reuse), sizeof reuse);
    SOCKADDR_IN address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(TRANSFER_PORT);
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    *failedStep = LISTEN_BIND;
    if (bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) == SOCKET_ERROR) {
        *error = WSAGetLastError();
        closesocket(listener);
        return INVALID_SOCKET;
    }
    *failedStep = LISTEN_LISTEN;
    if (listen(listener, LISTEN_BACKLOG) == SOCKET_ERROR) {
        *error = WSAGetLastError();
        closesocket(listener);
        return INVALID_SOCKET;
    }
    return listener;
}

DWORD ListenThread(LPVOID) {
    ShowStatusText(IDS_SERVER_STARTING);
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) {
        ShowError(FormatText(L"WSAStart error %d\n", WSAGetLastError()));
        ShowStatusText(IDS_CANNOT_START_SERVER);
        appState.listenerSettled.store(true);
        return 0;
    }
    int error = 0;
    ListenStep failed = LISTEN_SOCKET;
    SOCKET listener = INVALID_SOCKET;
    bool paused = false;
    {
        // Opened under the lock, so that a pause can never miss the socket.
        std::lock_guard<std::mutex> held(listenerLock);
        paused = receivingPaused;
        if (!paused) listener = OpenListener(&error, &failed);
        if (listener != INVALID_SOCKET) windowListener = listener;
    }
    if (paused) {
        ShowStatusText(IDS_RECEIVING_PAUSED);
        appState.listenerSettled.store(true);
        return 0;
    }
    if (listener == INVALID_SOCKET) {
        // The window's text of the step, and under it why in words.
        std::wstring text =
            failed == LISTEN_SOCKET ? WithReason(FormatText(LoadResString(IDS_LISTEN_SOCKET_ERROR).c_str(), error),
                                                 ListenSocketReason(error, REASON_SENTENCE))
            : failed == LISTEN_BIND
                ? WithReason(FormatText(L"Error bind %d\n", error), BindFailedReason(error, REASON_SENTENCE))
                : WithReason(FormatText(L"Error listen %d\n", error), ListenFailedReason(error, REASON_SENTENCE));
        ShowError(text);
        ShowStatusText(IDS_CANNOT_START_SERVER);
        appState.listenerSettled.store(true);
        return 0;
    }
    ShowStatusText(IDS_SERVER_RUNNING);
    appState.listenerSettled.store(true);
    return AcceptThread(reinterpret_cast<LPVOID>(listener));
}

void SetReceivingPaused(bool paused) {
    std::lock_guard<std::mutex> held(listenerLock);
    receivingPaused = paused;
    if (!paused || windowListener == INVALID_SOCKET) return;
    // The accept blocked on it returns and its thread ends; a stream accepted before
    // goes on to its end on its own thread.
    closesocket(windowListener);
    windowListener = INVALID_SOCKET;
}

bool ReceivingPaused() {
    std::lock_guard<std::mutex> held(listenerLock);
    return receivingPaused;
}

DWORD AcceptThread(LPVOID parameter) {
    SOCKET listener = reinterpret_cast<SOCKET>(parameter);
    for (;;) {
        SOCKADDR_IN source{};
        int sourceLength = sizeof source;
        SOCKET connection = accept(listener, reinterpret_cast<sockaddr*>(&source), &sourceLength);
        if (connection == INVALID_SOCKET) {
            // Only a closed listening socket ends the receiver; running out of
            // descriptors or memory, or a connection that went before it was taken,
            // passes.
            int error = WSAGetLastError();
            if (error == WSAEBADF || error == WSAENOTSOCK || error == WSAEINVAL) break;
            Sleep(ACCEPT_RETRY_MS);
            continue;
        }
        // From its accept on, every end of the connection but the orderly close of a
        // batch stored whole is a reset, also when this process dies.
        SetResetOnClose(connection, true);
        if (!AdmitWaiting(connection, source.sin_addr.s_addr)) {
            AbortSocket(connection);  // turned away: a reset, as every end but a batch stored whole
            continue;
        }
        auto* accepted = new AcceptedConnection{connection, source.sin_addr};
        HANDLE thread = CreateThread(nullptr, 0, ReceiveConnection, accepted, 0, nullptr);
        if (thread == nullptr) {
            delete accepted;
            LeaveWaiting(connection);
            AbortSocket(connection);
        } else {
            CloseHandle(thread);
        }
    }
    return 0;
}

DWORD ReceiveConnection(LPVOID parameter) {
    std::unique_ptr<AcceptedConnection> accepted(static_cast<AcceptedConnection*>(parameter));
    SOCKET connection = accepted->socket;
    PowerPolicyNotify(PPN_UNATTENDEDMODE, TRUE);
    // The opening header is read before anything is shared: a connection that closes
    // without a byte (a port probe), fails, has not sent its opening header within a
    // few seconds, or was evicted from the waiting set meanwhile is closed silently and
    // keeps no sender out.
    auto reader = std::make_unique_for_overwrite<StreamReader>();
    reader->socket = connection;
    reader->hasDeadline = true;
    reader->deadline = GetTickCount() + openingHeaderTimeoutMs.load();
    std::string block;
    BlockEnd end = ReadHeaderBlock(*reader, block);
    if (IsAddressStream(block, end, *reader)) {
        ReceiveAddressStream(connection, std::move(reader), accepted->source);
        return 0;
    }
    // An evicted connection (shut down to make room) ends here, whatever it read.
    bool evicted = !LeaveWaiting(connection);
    if (evicted || (block.empty() && end == BLOCK_CLOSED) || reader->lastResult < 0) {
        EndReception(connection, false);
        return 0;
    }
    NoteBatchPeer(accepted->source);
    // From here on a stream that moves too little ends like a broken one.
    reader->hasDeadline = false;
    StartFloor(reader->floor, GetTickCount());
    if (appState.receiving.exchange(true)) {
        // Another stream is being stored; this peer sees its connection closed.
        EndReception(connection, false);
        return 0;
    }
    Reception r;
    char peer[16];
    inet_ntoa_r(accepted->source, peer);
    r.peer = peer;
    r.reader = std::move(reader);
    r.storePath = TheFace().StorePath();
    if (r.storePath.empty()) {
        appState.receiving.store(false);
        EndReception(connection, false);
        TheFace().BatchEnded(Report(r, BATCH_REFUSED, REASON_NO_STORE_PATH, LoadResString(IDS_SET_STORE_PATH)));
        ShowReceiverError(IDS_SET_STORE_PATH);
        return 0;
    }
    // A first start's store folder is made by its first batch, so that a window nobody
    // has set up yet stores what a peer sends and no folder appears unasked. A path the
    // user chose is never made: its folder missing refuses the batch, as before.
    if (r.storePath == TheFace().UnchosenStorePath()) MakeFolderWithParents(r.storePath);
    appState.stopRequested.store(false);
    appState.receiveSocket.store(connection);
    if (exiting.load()) {
        // The program ends: nothing more is stored.
        appState.stopRequested.store(true);
        AbortSharedSocket(appState.receiveSocket);
    }
    SetSendEnabled(false);
    ShowStatusText(IDS_RECEIVING);
    TheFace().ShowPercent(0);

    OpeningHeader header = ParseOpeningHeader(block, end == BLOCK_CLOSED);
    if (header.version != STREAM_VERSION) {
        TheFace().ShowStatus(std::wstring());
        TheFace().BatchEnded(Report(r, BATCH_REFUSED, REASON_OLD_VERSION, LoadResString(IDS_OLD_VERSION)));
        // Send enabled before the receiver is free: the next stream's disabling must
        // come after it.
        EnableSendUnlessSending();
        EndReception(connection, true);
        ShowReceiverError(IDS_OLD_VERSION);
        return 0;
    }
    if (!FitsFreeSpace(r, header.total)) {
        EnableSendUnlessSending();
        EndReception(connection, true);
        return 0;
    }
    r.piece = std::make_unique_for_overwrite<char[]>(transferTuning.contentPiece);
    ReadRecords(r, header.total);
    bool whole = StoredWhole(r, header.total) && CloseInOrder();
    ShowResult(r, header.total, whole);
    EnableSendUnlessSending();
    EndReception(connection, true);
    return 0;
}

void FinishStoringOnExit() {
    exiting.store(true);
    appState.stopRequested.store(true);
    AbortSharedSocket(appState.receiveSocket);
    DWORD start = GetTickCount();
    while (appState.receiving.load() && GetTickCount() - start < transferTuning.exitStoringMs) Sleep(5);
}

void SetOpeningHeaderTimeout(DWORD milliseconds) { openingHeaderTimeoutMs.store(milliseconds); }
