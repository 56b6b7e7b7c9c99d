// The floor under a running stream: a peer must move at least transferTuning.floorBytes
// in every transferTuning.floorWindowMs (counted from the start of the floor), or its
// stream ends like a broken one. A receive waits for the peer only until the moment the
// last window's bytes would fall short, and then fails with WSAETIMEDOUT.
//
// The receives are kept in samples, receives less than a 32nd of the window apart
// making one sample, so the floor is checked to within that step (in the peer's
// favour) with a few dozen samples, however small the receives.
#pragma once

#include <cstdint>

#include "platform/windef.h"
#include "platform/winsock.h"

struct StreamFloor {
    static constexpr int SAMPLES = 64;
    struct Sample {
        DWORD firstTick;  // of the sample's first receive
        DWORD tick;       // of its last
        int64_t bytes;    // of all its receives
    };
    bool on = false;
    // The figures in force, taken when the floor starts.
    int64_t bytes = 0;
    DWORD windowMs = 0;
    DWORD stepMs = 1;
    DWORD start = 0;
    // The newest samples, a ring from first, whose bytes (held) just reach bytes: the
    // oldest of them is the one that drops out of the window first.
    Sample samples[SAMPLES];
    int first = 0;
    int count = 0;
    int64_t held = 0;
    // The receive timeout last set on the socket; 0 when none was.
    DWORD timeoutSet = 0;
};

// Starts the floor at now with the tuning figures in force.
void StartFloor(StreamFloor& floor, DWORD now);
// Counts n bytes received at now.
void CountFloorBytes(StreamFloor& floor, DWORD now, int64_t n);
// The tick count by which more bytes must have come.
DWORD FloorDeadline(const StreamFloor& floor);
// recv under the floor (plain recv while it is off): the bytes delivered, 0 when the
// peer closed, SOCKET_ERROR when the receive failed or the floor's deadline passed while
// it waited (WSAETIMEDOUT). A receive that starts after the deadline (the receiver
// itself was busy) still takes the bytes that are there already.
int ReceiveWithinFloor(SOCKET s, StreamFloor& floor, char* out, int max, int flags);
