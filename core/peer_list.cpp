/*
 * Keeps one vector of peers in the order they were last heard, while connectedRank separately
 * holds the order in which they last connected. Hearing and connecting share one path, which puts
 * the entry at the front and notes in a PeerChange what differs; connecting then raises the rank
 * as well. A host name takes two calls: TakeLookUp hands out an address, and SetHostName later
 * finds the entry again by that address, since the list may have changed between them.
 */
#include "core/peer_list.h"

#include <algorithm>

#include "core/remembered_peers.h"

namespace {

// Makes room for one more entry by dropping the oldest that is not remembered, else the
// oldest of all.
void MakeRoom(PeerList& list) {
    if (list.entries.size() < PEERS_LISTED_MAX) return;
    // The test comes before the decrement, so the unsigned index reaches 0 and stops without
    // wrapping.
    for (size_t i = list.entries.size(); i-- > 0;) {
        if (!list.entries[i].remembered) {
            list.entries.erase(list.entries.begin() + long(i));
            return;
        }
    }
    list.entries.pop_back();
}

// The entry of address moved to the front (made when missing); nullptr when address is
// no peer's.
PeerEntry* Heard(PeerList& list, const std::string& address, uint64_t nowMs, PeerChange& change) {
    if (!IsPeerAddress(address)) return nullptr;
    change.listed = true;
    PeerEntry entry;
    long at = FindPeer(list, address);
    if (at >= 0) {
        // Copied out before the erase, which destroys the element; the copy keeps its name, rank
        // and marks.
        entry = list.entries[size_t(at)];
        list.entries.erase(list.entries.begin() + at);
    } else {
        MakeRoom(list);
        entry.address = address;
    }
    change.first = !entry.heardThisRun;
    // Uses first, which must be read before heardThisRun is set below. A new peer has at -1 and a
    // moved one above 0; only a leader already heard this run shows nothing new.
    change.shown = at != 0 || change.first;
    entry.heardThisRun = true;
    entry.heardAtMs = nowMs;
    list.entries.insert(list.entries.begin(), entry);
    // Valid only until entries is next changed.
    return &list.entries.front();
}

}  // namespace

long FindPeer(const PeerList& list, const std::string& address) {
    for (size_t i = 0; i < list.entries.size(); ++i)
        if (list.entries[i].address == address) return long(i);
    return -1;
}

PeerChange HearPeer(PeerList& list, const std::string& address, uint64_t nowMs) {
    PeerChange change;
    Heard(list, address, nowMs, change);
    return change;
}

PeerChange ConnectPeer(PeerList& list, const std::string& address, uint64_t nowMs) {
    PeerChange change;
    PeerEntry* entry = Heard(list, address, nowMs, change);
    // Already the peer connected last: the settings file says so already.
    if (entry == nullptr || (entry->remembered && entry->connectedRank == list.lastRank)) return change;
    // Must run before remembered is set, or a first connection by the leading peer would not be
    // shown.
    change.shown = change.shown || !entry->remembered;
    change.remembered = true;
    entry->remembered = true;
    entry->connectedRank = ++list.lastRank;
    return change;
}

PeerList RememberedList(const std::vector<std::string>& addresses) {
    PeerList list;
    // Three good addresses get ranks 3, 2 and 1. A skipped one uses no rank, so the first one kept
    // holds lastRank, and connecting to it again asks for no write.
    uint64_t rank = addresses.size();
    list.lastRank = rank;
    for (const std::string& address : addresses) {
        if (!IsPeerAddress(address) || FindPeer(list, address) >= 0) continue;
        PeerEntry entry;
        entry.address = address;
        entry.remembered = true;
        entry.connectedRank = rank--;
        list.entries.push_back(entry);
    }
    return list;
}

std::vector<std::string> RememberedAddresses(const PeerList& list) {
    std::vector<const PeerEntry*> remembered;
    for (const PeerEntry& entry : list.entries)
        if (entry.remembered) remembered.push_back(&entry);
    std::sort(remembered.begin(), remembered.end(),
              [](const PeerEntry* a, const PeerEntry* b) { return a->connectedRank > b->connectedRank; });
    std::vector<std::string> addresses;
    for (const PeerEntry* entry : remembered) {
        if (addresses.size() == REMEMBERED_PEERS_MAX) break;
        addresses.push_back(entry->address);
    }
    return addresses;
}

bool TakeLookUp(PeerList& list, std::string* address) {
    for (PeerEntry& entry : list.entries) {
        if (entry.lookedUp) continue;
        // Marked when handed out, not when answered, so a look-up that finds nothing is not
        // repeated.
        entry.lookedUp = true;
        *address = entry.address;
        return true;
    }
    return false;
}

bool LookUpWaiting(const PeerList& list) {
    return std::any_of(list.entries.begin(), list.entries.end(), [](const PeerEntry& e) { return !e.lookedUp; });
}

bool SetHostName(PeerList& list, const std::string& address, const std::string& name) {
    long at = FindPeer(list, address);
    if (at < 0) return false;
    PeerEntry& entry = list.entries[size_t(at)];
    entry.lookedUp = true;
    // An empty result for a peer without a name ends here too.
    if (entry.hostName == name) return false;
    entry.hostName = name;
    return true;
}
