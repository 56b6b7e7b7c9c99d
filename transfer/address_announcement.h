// Tells a peer this machine's address over the transfer port.
#pragma once

#include "platform/winsock.h"

// peer: dotted IPv4 address or host name. 0 when the stream was written, -1 when the
// peer cannot be resolved or reached, which is shown in a box.
int AnnounceAddress(const char* peer, bool overwrite);

// The announcement to an address, showing nothing: 0 when the stream was written, else
// the socket layer's error of the socket or the connect that failed (*connecting says
// which). connectTimeoutMs 0: the system's own connect timeout.
int AnnounceAddressTo(const SOCKADDR_IN& peer, bool overwrite, DWORD connectTimeoutMs, bool* connecting);
