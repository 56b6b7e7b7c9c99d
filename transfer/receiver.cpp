// The receiver: listens on TCP port 2904 and stores each incoming stream under the
// store path of the main window, one stream at a time.
//
// Every byte of a file record's content is read, also when the file is refused or its
// writing fails, so the reader stays in step with the stream; such a stream ends with
// "Some files were not received.", never with "Receiving complete.". The reader reads
// ahead from a buffer; small files are written by a few store workers and large ones
// by a writer behind the stream (see store_workers.h, piece_pipeline.h), and all of
// them are on the disk before the result is shown.
#include "transfer/receiver.h"

#include <memory>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "core/text_helpers.h"
#include "core/user_messages.h"
#include "platform/commctrl.h"
#include "platform/pm.h"
#include "platform/winbase.h"
#include "platform/winsock.h"
#include "resources/resource_ids.h"
#include "transfer/piece_pipeline.h"
#include "transfer/store_workers.h"
#include "transfer/stored_path.h"
#include "transfer/transfer_rate.h"
#include "transfer/transfer_stream.h"

namespace {

constexpr int LISTEN_BACKLOG = 256;
// Content moves in pieces this large: far fewer receives and writes than the stream's
// 20480 bytes, with the same bytes in the same places.
constexpr int CONTENT_PIECE = 1024 * 1024;
constexpr int64_t SHORTEST_ADDRESS = 7;  // "1.2.3.4"
constexpr int STORE_WORKERS = 4;

// One stream being stored.
struct Reception {
    HWND window = nullptr;
    std::string storePath;
    std::unique_ptr<StreamReader> reader;
    std::unique_ptr<char[]> piece;
    TransferMeter meter;
    StoreWorkers store;                     // started with the first small file
    std::shared_ptr<PiecePipeline> writer;  // started with the first large file
    bool writerTried = false;
    bool largePending = false;  // a large file was handed to the writer since it drained
    std::string lastLargePath;  // the large file last handed to the writer
    bool storeTried = false;
    bool showResult = true;
    bool allStored = true;  // every file of the stream was written whole
};

std::string StorePathOf(HWND window) {
    WCHAR text[MAX_PATH];
    UINT length = GetDlgItemTextW(window, IDC_STORE_PATH, text, MAX_PATH);
    return Narrow(std::wstring(text, length));
}

bool BoxIsEmpty(HWND window, int id) {
    WCHAR text[2];
    return GetDlgItemTextW(window, id, text, 2) == 0;
}

// Ends the connection's work: for a storing connection (one that took the receiver
// and stands in receiveSocket) the connection closed by whoever takes it first, this
// thread or Stop, and then the receiver free for the next sender (in that order: the
// next sender's connection takes receiveSocket as soon as the receiver is free, and
// must not be the one closed here); for any other the connection closed; then
// unattended mode released. Runs before any error box, so that a box waiting for the
// user keeps nobody out.
void EndReception(SOCKET own, bool storing) {
    if (storing) {
        CloseSharedSocket(appState.receiveSocket);
        appState.receiving.store(false);
    } else {
        closesocket(own);
    }
    PowerPolicyNotify(PPN_UNATTENDEDMODE, FALSE);
}

// Reads and drops content bytes; false when the stream ended on the way.
bool SkipContent(Reception& r, int64_t missing) {
    while (missing > 0) {
        int n = ReadContent(*r.reader, r.piece.get(), int(std::min<int64_t>(missing, CONTENT_PIECE)));
        if (n <= 0) return false;
        missing -= n;
        CountBytes(r.meter, n);
    }
    return true;
}

void TakeAddress(Reception& r, const StreamRecord& record) {
    r.showResult = false;
    bool wanted = (record.flags & 1) != 0 || BoxIsEmpty(r.window, IDC_RECIPIENT);
    if (record.size >= SHORTEST_ADDRESS && record.size <= HEADER_BLOCK_MAX && wanted) {
        std::string address;
        int64_t missing = record.size;
        while (missing > 0) {
            int n = ReadContent(*r.reader, r.piece.get(), int(missing));
            if (n <= 0) break;
            address.append(r.piece.get(), size_t(n));
            missing -= n;
        }
        if (missing == 0) SetDlgItemTextW(r.window, IDC_RECIPIENT, Widen(address).c_str());
    }
    // An address not taken, with the "\n\n" after it, is read as one more header
    // block, which holds no fields.
    ShowStatusText(r.window, IDS_RECIPIENT_RECEIVED);
}

// Creates each directory along the value (Photos, then Photos/2010); one that exists
// already, or cannot be made, is passed over silently (files below it then fail to
// open). A refused value creates nothing and counts as not received.
void MakeDirectories(Reception& r, const StreamRecord& record) {
    std::vector<std::string> components;
    if (!DirectoryComponents(Utf8ToLocal(record.directory), components)) {
        r.allStored = false;
        return;
    }
    for (size_t count = 1; count <= components.size(); ++count) {
        std::string path = JoinStorePath(r.storePath, components, count, std::string());
        if (path.empty()) {
            r.allStored = false;
            return;
        }
        CreateDirectoryA(path.c_str(), nullptr);
    }
}

// The file's place under the store path; empty when its Name or Directory is refused.
std::string FilePathOf(const Reception& r, const StreamRecord& record) {
    std::string name = Utf8ToLocal(record.name);
    std::vector<std::string> components;
    if (!IsAcceptableName(name) || !DirectoryComponents(Utf8ToLocal(record.directory), components)) {
        return std::string();
    }
    return JoinStorePath(r.storePath, components, components.size(), name);
}

// A piece of a large file on its way to the disk: the writer closes the file after
// its last piece.
struct PieceTarget {
    HANDLE file;
    bool last;
};

bool WritePiece(void* tag, const char* data, int size) {
    std::unique_ptr<PieceTarget> target(static_cast<PieceTarget*>(tag));
    DWORD written = 0;
    bool whole = size == 0 || (WriteFile(target->file, data, DWORD(size), &written, nullptr) && written == DWORD(size));
    if (target->last) CloseHandle(target->file);
    return whole;
}

// Waits until the large files handed to the writer are on the disk.
void DrainWriter(Reception& r) {
    if (r.writer && !DrainPipeline(*r.writer)) r.allStored = false;
    r.largePending = false;
}

// Stores a file of more than one piece. A writer of its own writes each piece while
// the next is received, also across files (it closes each file after its last piece).
// false when the stream ended inside the content; the part that arrived is stored all
// the same.
bool ReceiveLargeFile(Reception& r, HANDLE file, int64_t size) {
    if (!r.writer && !r.writerTried) {
        r.writerTried = true;
        r.writer = StartPipeline(CONTENT_PIECE, WritePiece);
    }
    PiecePipeline* writer = r.writer.get();
    if (writer == nullptr) {
        CloseHandle(file);
        r.allStored = false;
        return SkipContent(r, size);
    }
    r.largePending = true;
    int64_t missing = size;
    bool inStep = true;
    while (inStep) {
        char* piece = PieceToFill(*writer);
        int wanted = int(std::min<int64_t>(missing, CONTENT_PIECE));
        int got = 0;
        while (got < wanted) {
            if (appState.stopRequested.load()) break;
            int n = ReadContent(*r.reader, piece + got, wanted - got);
            if (n <= 0) break;
            got += n;
        }
        missing -= got;
        if (got < wanted) inStep = false;
        bool last = missing == 0 || !inStep;
        // After a failed write the pieces are still read, to stay in step.
        HandOver(*writer, got, new PieceTarget{file, last});
        CountBytes(r.meter, got);
        if (last) break;
    }
    if (!inStep) r.allStored = false;
    return inStep;
}

// Takes a small file's content off the stream and queues it for the store workers (or
// writes it here when no worker could be started). false when the stream ended inside
// the content; the part that arrived is stored all the same.
bool ReceiveSmallFile(Reception& r, std::string path, int64_t size) {
    if (r.store.workers.empty() && !r.storeTried) {
        r.storeTried = true;
        StartStoreWorkers(r.store, STORE_WORKERS);
    }
    std::string content(size_t(std::max<int64_t>(size, 0)), '\0');
    size_t got = 0;
    while (got < content.size() && !appState.stopRequested.load()) {
        int n = ReadContent(*r.reader, content.data() + got, int(content.size() - got));
        if (n <= 0) break;
        got += size_t(n);
    }
    if (got > 0) CountBytes(r.meter, int64_t(got));
    bool inStep = got == content.size();
    content.resize(got);
    if (!inStep) r.allStored = false;
    if (r.store.workers.empty()) {
        if (!WriteSmallFile(SmallFile{std::move(path), std::move(content)})) r.allStored = false;
    } else {
        StoreSmallFile(r.store, std::move(path), std::move(content));
    }
    return inStep;
}

// Stores one file's content. A file that is refused, cannot be opened or fails to be
// written has the rest of its content read and dropped. false when the stream ended
// inside the content.
bool ReceiveFile(Reception& r, const StreamRecord& record) {
    std::string path = FilePathOf(r, record);
    if (path.empty()) {
        r.allStored = false;
        return SkipContent(r, record.size);
    }
    // The files of the other kind before this one are written first, so that a name
    // received twice ends with its last content.
    if (record.size <= int64_t(SMALL_FILE_MAX)) {
        if (r.largePending) DrainWriter(r);
        return ReceiveSmallFile(r, std::move(path), record.size);
    }
    if (!FinishStoring(r.store)) r.allStored = false;
    // A name received twice as large files waits for the writer too: opening it again
    // truncates the file, and the first one's last pieces would land after that.
    if (r.largePending && (record.size <= CONTENT_PIECE || path == r.lastLargePath)) DrainWriter(r);
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        r.allStored = false;
        return SkipContent(r, record.size);
    }
    if (record.size > CONTENT_PIECE) {
        r.lastLargePath = path;
        return ReceiveLargeFile(r, file, record.size);
    }
    int64_t missing = record.size;
    bool inStep = true;
    while (missing > 0) {
        if (appState.stopRequested.load()) {
            inStep = false;
            break;
        }
        int n = ReadContent(*r.reader, r.piece.get(), int(std::min<int64_t>(missing, CONTENT_PIECE)));
        if (n <= 0) {
            inStep = false;
            break;
        }
        DWORD written = 0;
        if (!WriteFile(file, r.piece.get(), DWORD(n), &written, nullptr) || written != DWORD(n)) {
            // Disk full, folder gone, read-only: the file stays short and counts as
            // not received; the rest of its content is read past.
            CloseHandle(file);
            r.allStored = false;
            CountBytes(r.meter, n);
            return SkipContent(r, missing - n);
        }
        missing -= n;
        CountBytes(r.meter, n);
    }
    // A partial file stays where it got to.
    CloseHandle(file);
    if (!inStep) r.allStored = false;
    return inStep;
}

void ReadRecords(Reception& r, int64_t total) {
    StartMeter(r.meter, r.window, IDS_RECEIVING_RATE, total, 0);
    std::string block;
    while (r.reader->lastResult > 0 && !appState.stopRequested.load()) {
        BlockEnd end = ReadHeaderBlock(*r.reader, block);
        StreamRecord record = ParseRecord(block, end == BLOCK_CLOSED);
        if (record.type == "ip") {
            TakeAddress(r, record);
        } else if (record.type == "directory") {
            MakeDirectories(r, record);
        } else if (record.type == "file") {
            if (!ReceiveFile(r, record)) break;
        }
    }
    // Every file is on the disk before the result is shown.
    if (!EndStoreWorkers(r.store)) r.allStored = false;
    if (r.writer && !EndPipeline(*r.writer)) r.allStored = false;
}

void ShowResult(Reception& r, int64_t total) {
    if (!r.showResult || appState.stopRequested.load()) return;
    if (r.meter.done == total && r.allStored) {
        if (total == 0) ShowProgress(r.meter, 100);
        ShowStatusText(r.window, IDS_RECEIVING_COMPLETE);
    } else {
        ShowStatusText(r.window, IDS_NOT_ALL_RECEIVED);
    }
}

}  // namespace

DWORD ListenThread(LPVOID) {
    HWND window = appState.mainWindow.load();
    ShowStatusText(window, IDS_SERVER_STARTING);
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) {
        ShowError(FormatText(L"WSAStart error %d\n", WSAGetLastError()));
        ShowStatusText(window, IDS_CANNOT_START_SERVER);
        return 0;
    }
    SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    // A restarted instance may bind at once, while connections of the last one linger.
    int reuse = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&reuse), sizeof reuse);
    SOCKADDR_IN address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(TRANSFER_PORT);
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    if (bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) == SOCKET_ERROR) {
        int error = WSAGetLastError();
        closesocket(listener);
        ShowError(FormatText(L"Error bind %d\n", error));
        ShowStatusText(window, IDS_CANNOT_START_SERVER);
        return 0;
    }
    if (listen(listener, LISTEN_BACKLOG) == SOCKET_ERROR) {
        int error = WSAGetLastError();
        closesocket(listener);
        ShowError(FormatText(L"Error listen %d\n", error));
        ShowStatusText(window, IDS_CANNOT_START_SERVER);
        return 0;
    }
    ShowStatusText(window, IDS_SERVER_RUNNING);
    for (;;) {
        SOCKET connection = accept(listener, nullptr, nullptr);
        if (connection == INVALID_SOCKET) break;
        HANDLE thread = CreateThread(nullptr, 0, ReceiveConnection, reinterpret_cast<LPVOID>(connection), 0, nullptr);
        if (thread == nullptr) {
            closesocket(connection);
        } else {
            CloseHandle(thread);
        }
    }
    return 0;
}

DWORD ReceiveConnection(LPVOID acceptedSocket) {
    SOCKET connection = reinterpret_cast<SOCKET>(acceptedSocket);
    PowerPolicyNotify(PPN_UNATTENDEDMODE, TRUE);
    // The opening header is read before anything is shared: a connection that closes
    // without a byte (a port probe) is closed silently and keeps no sender out.
    auto reader = std::make_unique<StreamReader>();
    reader->socket = connection;
    std::string block;
    BlockEnd end = ReadHeaderBlock(*reader, block);
    if (block.empty() && end == BLOCK_CLOSED) {
        EndReception(connection, false);
        return 0;
    }
    if (appState.receiving.exchange(true)) {
        // Another stream is being stored; this peer sees its connection closed.
        EndReception(connection, false);
        return 0;
    }
    Reception r;
    r.window = appState.mainWindow.load();
    r.reader = std::move(reader);
    r.storePath = StorePathOf(r.window);
    if (r.storePath.empty()) {
        appState.receiving.store(false);
        EndReception(connection, false);
        ShowError(LoadResString(IDS_SET_STORE_PATH));
        return 0;
    }
    appState.stopRequested.store(false);
    appState.receiveSocket.store(connection);
    SetSendEnabled(false);
    ShowStatusText(r.window, IDS_RECEIVING);
    SendMessageW(GetDlgItem(r.window, IDC_PROGRESS), PBM_SETPOS, 0, 0);

    OpeningHeader header = ParseOpeningHeader(block, end == BLOCK_CLOSED);
    if (header.version != STREAM_VERSION) {
        SetDlgItemTextW(r.window, IDC_STATUS, L"");
        EndReception(connection, true);
        ShowError(LoadResString(IDS_OLD_VERSION));
        return 0;
    }
    r.piece = std::make_unique<char[]>(CONTENT_PIECE);
    ReadRecords(r, header.total);
    ShowResult(r, header.total);
    SetSendEnabled(true);
    EndReception(connection, true);
    return 0;
}
