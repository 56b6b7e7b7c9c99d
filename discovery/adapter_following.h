// Discovery follows the adapters after the start: when an interface comes up, goes down
// or changes its address, the discovery sockets are matched to the adapter list again
// (a socket for each new adapter, joined to the group on it; the socket of one that is
// gone, or whose address changed, closed) and the own address is shown again, all
// within a second or so of the change.
#pragma once

#include <cstdint>

// Starts the follower of the discovery start with that generation (appState's
// discoveryGeneration); it ends by itself once another start or a stop has moved the
// generation on. Without a watch on the adapters (the system refused one) discovery
// keeps the sockets of its start, after a diagnostic line.
void StartFollowingAdapters(uint32_t generation);

// Matches the discovery sockets to the adapter list as it is now (discovery.cpp); false,
// touching nothing, once the generation is not the current one.
bool MatchDiscoverySockets(uint32_t generation);
