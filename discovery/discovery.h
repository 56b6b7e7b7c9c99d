// Multicast discovery of peers (group 239.123.126.129, port 2904).
#pragma once

void StartDiscovery();
// message: "request" or "notify".
void SendDiscovery(const char* message);
void StopDiscovery();
