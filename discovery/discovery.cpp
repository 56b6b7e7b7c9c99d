// Discovery is not built yet: starting, sending and stopping do nothing, so the rest of
// the program runs as it will once peers announce themselves.
#include "discovery/discovery.h"

void StartDiscovery() {}

void SendDiscovery(const char*) {}

void StopDiscovery() {}
