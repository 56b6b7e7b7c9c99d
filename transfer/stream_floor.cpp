// The floor under a running stream: the samples of recent receives and the receive
// that waits no longer than they allow.
#include "transfer/stream_floor.h"

#include <algorithm>

#include "platform/winbase.h"
#include "transfer/tuning.h"

void StartFloor(StreamFloor& floor, DWORD now) {
    floor.on = true;
    floor.bytes = std::max<int64_t>(transferTuning.floorBytes, 1);
    floor.windowMs = std::max<DWORD>(transferTuning.floorWindowMs, 1);
    floor.stepMs = std::max<DWORD>(floor.windowMs / 32, 1);
    floor.start = now;
    floor.first = 0;
    floor.count = 0;
    floor.held = 0;
    floor.timeoutSet = 0;
}

void CountFloorBytes(StreamFloor& floor, DWORD now, int64_t n) {
    if (n <= 0) return;
    StreamFloor::Sample* last =
        floor.count > 0 ? &floor.samples[(floor.first + floor.count - 1) % StreamFloor::SAMPLES] : nullptr;
    if (last != nullptr && (now - last->firstTick < floor.stepMs || floor.count == StreamFloor::SAMPLES)) {
        last->tick = now;
        last->bytes += n;
    } else {
        floor.samples[(floor.first + floor.count) % StreamFloor::SAMPLES] = {now, now, n};
        ++floor.count;
    }
    floor.held += n;
    // Only the newest samples that reach the floor's bytes matter.
    while (floor.count > 1 && floor.held - floor.samples[floor.first].bytes >= floor.bytes) {
        floor.held -= floor.samples[floor.first].bytes;
        floor.first = (floor.first + 1) % StreamFloor::SAMPLES;
        --floor.count;
    }
}

DWORD FloorDeadline(const StreamFloor& floor) {
    // Fewer bytes than the floor since the start: the first window is the one that ends.
    if (floor.held < floor.bytes) return floor.start + floor.windowMs;
    return floor.samples[floor.first].tick + floor.windowMs;
}

int ReceiveWithinFloor(SOCKET s, StreamFloor& floor, char* out, int max, int flags) {
    if (!floor.on) return recv(s, out, max, flags);
    for (;;) {
        int32_t left = int32_t(FloorDeadline(floor) - GetTickCount());
        // Past the deadline a receive only takes what is here already (the receiver, its
        // storage slow, may be the one behind) or the peer's close, waiting a
        // millisecond: a peer that keeps bytes coming into every such look moves about
        // as much as the floor asks. Otherwise a receive may outlast the deadline by a
        // step at most, and its timeout is set again only when it is a step off.
        bool look = left <= 0;
        DWORD wait = look ? 1 : DWORD(left);
        bool reset = look ? floor.timeoutSet != 1
                          : floor.timeoutSet <= 1 || wait + floor.stepMs < floor.timeoutSet ||
                                wait > floor.timeoutSet + floor.stepMs;
        if (reset) {
            if (setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&wait), sizeof wait) ==
                SOCKET_ERROR)
                return SOCKET_ERROR;
            floor.timeoutSet = wait;
        }
        int got = recv(s, out, max, flags);
        if (got > 0) CountFloorBytes(floor, GetTickCount(), got);
        // A receive that ran out before the deadline (its timeout a step short) begins
        // again.
        if (got >= 0 || WSAGetLastError() != WSAETIMEDOUT || look) return got;
    }
}
