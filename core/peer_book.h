// The running peers list (core/peer_list.h) of this instance: fed by discovery (every
// notify and request datagram of a peer) and by the receiver and the sender (address
// streams, batches, answers that reached a peer), shown through the face
// (Face::PeersChanged), kept in the settings file ("Peers") once a connection with a
// peer has succeeded.
//
// One keeper thread of its own writes the settings file and looks host names up, so no
// caller waits for a file, the resolver or a face: every call here only changes the
// list under its lock and, when the list changed, tells the face. The remembered peers
// reach the settings file within PeerTuning's spacing of a connection (a few seconds at
// most); a write replaces the value whole or leaves the old one (core/settings.h).
#pragma once

#include <string>
#include <vector>

#include "core/peer_list.h"

// Loads the remembered peers from the settings file, listed as not yet heard this run,
// in place of whatever was listed; starts the keeper once per process. Called by each
// start of discovery.
void StartPeerBook();
// A peer (dotted address) was heard / a connection with it succeeded. Addresses that no
// peer can have are passed over. The first time a peer is heard in a run, a diagnostic
// line says so, with the wall-clock time: "Heard peer 10.0.0.7 by notify at
// 1766720000.123" (seconds since 1970, UTC).
void PeerHeard(const std::string& address, PeerHeardBy how);
void PeerConnected(const std::string& address, PeerHeardBy how);
// Writes a change of the remembered peers that is still waiting, now, on the calling
// thread: the program's end does not wait for the keeper.
void SavePeersNow();
// The list as it stands; the remembered peers in the settings file's order.
std::vector<PeerEntry> ListedPeers();
std::vector<std::string> RememberedPeers();
