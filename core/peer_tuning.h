// The peer book's figures, in one place, each with its reason. A test may set them
// before it starts the book; the program itself never changes them.
#pragma once

#include "platform/windef.h"

struct PeerTuning {
    // A change of the remembered peers is written this long after the last write at the
    // earliest: a start that hears a hundred peers answer writes the settings file a few
    // times, not a hundred, and a change still reaches the file within this plus one
    // write (well inside 5 s).
    DWORD saveSpacingMs = 1000;
    // A failed write is tried again after this.
    DWORD saveRetryMs = 5000;
    // Host-name look-ups start at most once in this time (a few a second): each may ask
    // the network's name server, and a hundred peers heard at once must not become a
    // hundred queries at once. Each peer is looked up once.
    DWORD lookUpSpacingMs = 400;
    // Peers on the loopback network (127/8) are not looked up: such a peer is this
    // machine (only tests run peers there), its name is no news, and a name server asked
    // about it would only see traffic for nothing. The look-ups' tests, which run in a
    // network namespace of their own, set it.
    bool lookUpLoopback = false;
};

extern PeerTuning peerTuning;
