// The peers this instance knows of: every peer heard this run (a notify or a request
// datagram, an address stream) and every peer remembered from a connection, this run or
// an earlier one. A datagram's sender address may be forged, so hearing a peer only lists
// it; only a TCP connection that succeeded, in either direction, makes it remembered,
// and only remembered peers go into the settings file.
//
// Pure functions of the list and of the time the caller passes in (milliseconds of a
// steady clock); the caller holds the list under its own lock (core/peer_book.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// How a peer was heard.
enum PeerHeardBy {
    HEARD_BY_NOTIFY,          // its start's notify datagram
    HEARD_BY_REQUEST,         // its "Request IP" datagram
    HEARD_BY_ADDRESS_STREAM,  // its address stream arrived
    HEARD_BY_CONNECTION,      // a batch or an answer went between us
};

// One peer, as a face shows it.
struct PeerEntry {
    std::string address;   // dotted IPv4 (core/remembered_peers.h: IsPeerAddress)
    std::string hostName;  // the system resolver's name for it; empty while none is known
    // Heard (or connected) this run; false for a peer remembered from an earlier run that
    // has not been heard since this start.
    bool heardThisRun = false;
    // A connection with it succeeded: it is kept in the settings file.
    bool remembered = false;
    // Its host name was looked up (found or not): one look-up per peer.
    bool lookedUp = false;
    uint64_t heardAtMs = 0;      // when it was last heard; 0: not this run
    uint64_t connectedRank = 0;  // higher: connected more recently; 0: never
};

struct PeerList {
    // Newest first: the peer heard last leads; remembered peers not yet heard this run
    // follow every peer heard, in the order the settings file gave them.
    std::vector<PeerEntry> entries;
    uint64_t lastRank = 0;  // the highest connectedRank given out
};

// Peers listed at most: a storm of datagrams from forged addresses must not grow the
// list without bound. When a new peer finds it full, the oldest peer that is not
// remembered goes (or, when every one is, the oldest of all).
constexpr size_t PEERS_LISTED_MAX = 256;

// What hearing or connecting a peer changed.
struct PeerChange {
    bool listed = false;      // address is a peer address: the peer is listed (nothing changes otherwise)
    bool first = false;       // it had not been heard before in this run
    bool shown = false;       // what a face shows changed: the list's order, its peers or their marks
    bool remembered = false;  // the remembered peers (their set or order) changed: the file is written again
};
// A peer heard at nowMs: listed (or moved) first, marked heard this run.
PeerChange HearPeer(PeerList& list, const std::string& address, uint64_t nowMs);
// A connection with the peer succeeded: heard as above, and remembered as the peer
// connected last.
PeerChange ConnectPeer(PeerList& list, const std::string& address, uint64_t nowMs);
// A fresh list of the addresses read from the settings file (newest first): remembered,
// not yet heard this run, ranked in that order.
PeerList RememberedList(const std::vector<std::string>& addresses);
// The remembered peers, the one connected last first, at most REMEMBERED_PEERS_MAX: what
// the settings file holds.
std::vector<std::string> RememberedAddresses(const PeerList& list);
// Takes the next peer whose host name is to be looked up (the newest not yet looked up)
// and marks it looked up, so that no peer is looked up twice; false when there is none.
bool TakeLookUp(PeerList& list, std::string* address);
// Whether a peer waits for its look-up.
bool LookUpWaiting(const PeerList& list);
// Records the look-up's outcome for the peer of that address (name empty: none found);
// false when the peer is no longer listed or its name did not change.
bool SetHostName(PeerList& list, const std::string& address, const std::string& name);
// The entry of that address, or -1.
long FindPeer(const PeerList& list, const std::string& address);
