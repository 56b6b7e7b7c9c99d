#include "core/peer_book.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>

#include "core/diagnostics.h"
#include "core/face.h"
#include "core/peer_tuning.h"
#include "core/remembered_peers.h"
#include "core/settings.h"
#include "core/text_helpers.h"
#include "platform/winbase.h"
#include "platform/winsock.h"

PeerTuning peerTuning;

namespace {

constexpr uint64_t NEVER = UINT64_MAX;

// Everything but shownLock is guarded by lock.
struct Book {
    std::mutex lock;
    std::condition_variable changed;
    PeerList list;
    PeerTuning tuning;
    bool saveWanted = false;
    uint64_t saveDueMs = 0;
    uint64_t lastSaveMs = 0;
    uint64_t nextLookUpMs = 0;
    bool keeperStarted = false;
    // Held while the face is told, so that its calls come in the order of the changes:
    // whoever holds it takes the list as it stands then.
    std::mutex shownLock;
    // Held from taking a write's text until it is written, so that of two writes (the
    // keeper's and a stop's) the later text is the one that stays.
    std::mutex writeLock;
};
// Never destroyed: the keeper may still wait on it when the program ends (nobody waits
// for workers), and destroying a condition that a thread waits on never returns.
Book& book = *new Book;

uint64_t NowMs() {
    return uint64_t(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

const char* HowText(PeerHeardBy how) {
    switch (how) {
        case HEARD_BY_NOTIFY: return "notify";
        case HEARD_BY_REQUEST: return "request";
        case HEARD_BY_ADDRESS_STREAM: return "address stream";
        case HEARD_BY_CONNECTION: return "connection";
    }
    return "?";
}

void PrintFirstHeard(const std::string& address, PeerHeardBy how) {
    if (!Verbose()) return;
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    constexpr uint64_t UNIX_EPOCH = 116444736000000000ULL;
    uint64_t intervals = (uint64_t(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    uint64_t ms = intervals > UNIX_EPOCH ? (intervals - UNIX_EPOCH) / 10000 : 0;
    DiagnosticPrintf("Heard peer %s by %s at %llu.%03u\n", address.c_str(), HowText(how),
                     static_cast<unsigned long long>(ms / 1000), unsigned(ms % 1000));
}

void ShowPeers() {
    std::lock_guard<std::mutex> shown(book.shownLock);
    std::vector<PeerEntry> peers;
    {
        std::lock_guard<std::mutex> held(book.lock);
        peers = book.list.entries;
    }
    TheFace().PeersChanged(peers);
}

// A write of the remembered peers is due: at once unless the last one was too recent.
// Called with the lock held.
void WantSave(uint64_t now) {
    if (book.saveWanted) return;
    book.saveWanted = true;
    uint64_t earliest = book.lastSaveMs == 0 ? now : book.lastSaveMs + book.tuning.saveSpacingMs;
    book.saveDueMs = earliest > now ? earliest : now;
    book.changed.notify_all();
}

bool WriteRemembered(const std::string& text) { return WriteSettingText(peersSetting, Widen(text)); }

// Writes the remembered peers as they stand, when a write is wanted and due (or at all,
// with force); a failed write is tried again later. Called without the lock.
void SaveIfWanted(bool force) {
    std::lock_guard<std::mutex> writing(book.writeLock);
    std::string text;
    {
        std::lock_guard<std::mutex> held(book.lock);
        uint64_t now = NowMs();
        if (!book.saveWanted || (!force && book.saveDueMs > now)) return;
        book.saveWanted = false;
        book.lastSaveMs = now;
        text = FormatRememberedPeers(RememberedAddresses(book.list));
    }
    if (WriteRemembered(text)) return;
    std::fprintf(stderr, "Pelican Courier: the remembered peers could not be written\n");
    std::lock_guard<std::mutex> held(book.lock);
    if (!book.saveWanted) {
        book.saveWanted = true;
        book.saveDueMs = NowMs() + book.tuning.saveRetryMs;
    }
}

std::string LookUp(const std::string& address, bool loopbackToo) {
    in_addr peer{};
    peer.s_addr = inet_addr(address.c_str());
    if (!loopbackToo && (ntohl(peer.s_addr) >> 24) == 127) return std::string();
    char name[256];
    return LookUpHostName(peer, name, sizeof name) == 0 ? std::string(name) : std::string();
}

DWORD KeeperThread(LPVOID) {
    std::unique_lock<std::mutex> held(book.lock);
    for (;;) {
        uint64_t now = NowMs();
        if (book.saveWanted && book.saveDueMs <= now) {
            held.unlock();
            SaveIfWanted(false);
            held.lock();
            continue;
        }
        uint64_t lookUpAt = LookUpWaiting(book.list) ? book.nextLookUpMs : NEVER;
        std::string address;
        if (lookUpAt <= now && TakeLookUp(book.list, &address)) {
            book.nextLookUpMs = now + book.tuning.lookUpSpacingMs;
            const bool loopbackToo = book.tuning.lookUpLoopback;
            held.unlock();
            std::string name = LookUp(address, loopbackToo);
            held.lock();
            if (SetHostName(book.list, address, name)) {
                held.unlock();
                ShowPeers();
                held.lock();
            }
            continue;
        }
        uint64_t due = book.saveWanted && book.saveDueMs < lookUpAt ? book.saveDueMs : lookUpAt;
        if (due == NEVER) {
            book.changed.wait(held);
        } else {
            book.changed.wait_for(held, std::chrono::milliseconds(due - now));
        }
    }
}

std::vector<std::string> ReadRemembered() {
    std::wstring text;
    if (!ReadSettingText(peersSetting, text)) return {};
    // The form is ASCII; any other character only spoils the run it stands in.
    std::string bytes;
    bytes.reserve(text.size());
    for (wchar_t c : text) bytes.push_back(c > 0 && c < 0x80 ? char(c) : '?');
    return ParseRememberedPeers(bytes.data(), bytes.size());
}

// Hears or connects the peer under the lock; tells the face after, when what it shows
// changed (a peer heard again in its place changes nothing shown).
void Note(const std::string& address, PeerHeardBy how, bool connected) {
    PeerChange change;
    {
        std::lock_guard<std::mutex> held(book.lock);
        uint64_t now = NowMs();
        change = connected ? ConnectPeer(book.list, address, now) : HearPeer(book.list, address, now);
        if (change.remembered) WantSave(now);
        if (change.first) book.changed.notify_all();  // a new peer to look up
    }
    if (change.first) PrintFirstHeard(address, how);
    if (change.shown) ShowPeers();
}

}  // namespace

void StartPeerBook() {
    std::vector<std::string> remembered = ReadRemembered();
    bool start = false;
    {
        std::lock_guard<std::mutex> held(book.lock);
        book.tuning = peerTuning;
        book.list = RememberedList(remembered);
        book.saveWanted = false;
        book.lastSaveMs = 0;
        book.nextLookUpMs = 0;
        start = !book.keeperStarted;
        book.keeperStarted = true;
    }
    book.changed.notify_all();
    if (start) {
        HANDLE thread = CreateThread(nullptr, 0, KeeperThread, nullptr, 0, nullptr);
        if (thread != nullptr) {
            CloseHandle(thread);
        } else {
            std::lock_guard<std::mutex> held(book.lock);
            book.keeperStarted = false;
        }
    }
    ShowPeers();
}

void PeerHeard(const std::string& address, PeerHeardBy how) { Note(address, how, false); }

void PeerConnected(const std::string& address, PeerHeardBy how) { Note(address, how, true); }

void SavePeersNow() { SaveIfWanted(true); }

std::vector<PeerEntry> ListedPeers() {
    std::lock_guard<std::mutex> held(book.lock);
    return book.list.entries;
}

std::vector<std::string> RememberedPeers() {
    std::lock_guard<std::mutex> held(book.lock);
    return RememberedAddresses(book.list);
}
