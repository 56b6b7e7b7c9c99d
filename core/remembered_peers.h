// The remembered peers as the settings file holds them: one text of dotted IPv4
// addresses, newest first, separated by single spaces. The file can be edited by hand or
// by anything that runs as the user, so the reader trusts none of it: it reads a bounded
// number of bytes, keeps only canonical dotted addresses ("10.0.0.7", never "010.0.0.7"
// or "10.0.0.7.") that a peer can have, each once, and at most REMEMBERED_PEERS_MAX.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// How many peers are remembered from one run to the next.
constexpr size_t REMEMBERED_PEERS_MAX = 50;
// The longest text the form can take: that many addresses of 15 characters, each with
// its separator. The reader looks at no byte beyond it.
constexpr size_t REMEMBERED_PEERS_TEXT_MAX = REMEMBERED_PEERS_MAX * 16;

// True for a dotted IPv4 address written the one way inet_ntoa writes it (four decimal
// parts 0..255, no leading zeros, no sign, no space) that names a single host: not
// 0.0.0.0, not a group (224.0.0.0 and above, the broadcast address among them).
bool IsPeerAddress(const char* text, size_t length);
inline bool IsPeerAddress(const std::string& text) { return IsPeerAddress(text.data(), text.size()); }

// The addresses the bytes hold, in their order: runs of bytes between spaces (any other
// byte belongs to a run), each kept when it is a peer address not kept before, until
// REMEMBERED_PEERS_MAX are kept or REMEMBERED_PEERS_TEXT_MAX bytes are read. A run cut
// by that limit is dropped.
std::vector<std::string> ParseRememberedPeers(const char* bytes, size_t length);
// The text for addresses: the first REMEMBERED_PEERS_MAX peer addresses among them, each
// once, joined by single spaces. ParseRememberedPeers gives them back.
std::string FormatRememberedPeers(const std::vector<std::string>& addresses);
