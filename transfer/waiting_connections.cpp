// The receiver's set of connections waiting for their opening header, and who leaves
// it when a new one comes.
#include "transfer/waiting_connections.h"

#include <algorithm>
#include <mutex>

#include "transfer/tuning.h"

namespace {

// The set is changed by the listening thread (admitting, evicting) and by each
// connection's thread (leaving); an eviction shuts its connection down under the lock,
// so the owning thread, which closes only after it has left, never finds it closed.
std::mutex waitingLock;
std::vector<WaitingConnection> waitingSet;  // oldest first

bool HasBytesWaiting(SOCKET s) {
    unsigned long waiting = 0;
    return ioctlsocket(s, FIONREAD, &waiting) == 0 && waiting > 0;
}

}  // namespace

int ChooseEviction(const std::vector<WaitingConnection>& waiting, uint32_t source, int max, int perSource,
                   const std::function<bool(SOCKET)>& hasBytesWaiting) {
    int fromSource = 0;
    int oldestOfSource = WAITING_ROOM;
    for (size_t i = 0; i < waiting.size(); ++i) {
        if (waiting[i].source != source) continue;
        if (oldestOfSource == WAITING_ROOM) oldestOfSource = int(i);
        ++fromSource;
    }
    if (fromSource >= std::max(perSource, 1)) return oldestOfSource;
    if (int(waiting.size()) < std::max(max, 1)) return WAITING_ROOM;
    for (size_t i = 0; i < waiting.size(); ++i)
        if (!hasBytesWaiting(waiting[i].socket)) return int(i);
    return WAITING_FULL;
}

bool AdmitWaiting(SOCKET s, uint32_t source) {
    std::lock_guard<std::mutex> guard(waitingLock);
    int evicted = ChooseEviction(waitingSet, source, transferTuning.waitingConnectionsMax,
                                 transferTuning.waitingPerSource, HasBytesWaiting);
    if (evicted == WAITING_FULL) return false;
    if (evicted >= 0) {
        shutdown(waitingSet[size_t(evicted)].socket, SD_BOTH);
        waitingSet.erase(waitingSet.begin() + evicted);
    }
    waitingSet.push_back({s, source});
    return true;
}

bool LeaveWaiting(SOCKET s) {
    std::lock_guard<std::mutex> guard(waitingLock);
    auto found = std::find_if(waitingSet.begin(), waitingSet.end(),
                              [s](const WaitingConnection& w) { return w.socket == s; });
    if (found == waitingSet.end()) return false;
    waitingSet.erase(found);
    return true;
}

int WaitingCount() {
    std::lock_guard<std::mutex> guard(waitingLock);
    return int(waitingSet.size());
}
