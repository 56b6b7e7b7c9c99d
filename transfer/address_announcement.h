// Tells a peer this machine's address over the transfer port.
#pragma once

// peer: dotted IPv4 address or host name. 0 when the stream was written, -1 when the
// peer cannot be resolved or reached.
int AnnounceAddress(const char* peer, bool overwrite);
