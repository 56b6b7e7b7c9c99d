// The floor under a running stream, over tick counts of the test's own: what it must
// move by when.
#include <gtest/gtest.h>

#include <vector>

#include "platform/winbase.h"
#include "transfer/stream_floor.h"
#include "transfer/tests/support/transfer_fixture.h"
#include "transfer/tests/support/tuning_override.h"

using transfer_test::TuningOverride;

namespace {

struct Receive {
    DWORD at;  // ticks after the start
    int64_t bytes;
};

// The deadline, relative to the start, after the receives.
int64_t DeadlineAfter(const std::vector<Receive>& receives, DWORD start) {
    StreamFloor floor;
    StartFloor(floor, start);
    for (const Receive& r : receives) CountFloorBytes(floor, start + r.at, r.bytes);
    return int32_t(FloorDeadline(floor) - start);
}

TEST(StreamFloor, GivesTheDeadlineTheLastWindowsBytesAllow) {
    TuningOverride tuning;
    transferTuning.floorBytes = 1000;
    transferTuning.floorWindowMs = 3200;  // steps of 100
    struct Case {
        const char* name;
        std::vector<Receive> receives;
        int64_t deadline;
    } cases[] = {
        {"nothing yet: the first window", {}, 3200},
        {"less than the floor: still the first window", {{500, 999}}, 3200},
        {"a trickle never moves it", {{100, 1}, {1000, 1}, {2000, 1}, {3100, 1}}, 3200},
        {"the floor at once: a window from then", {{500, 1000}}, 3700},
        {"the floor over several receives: from the oldest needed", {{200, 400}, {1000, 400}, {2000, 400}}, 200 + 3200},
        {"more than the floor, then a few: dated by the large one", {{200, 5000}, {2000, 10}}, 200 + 3200},
        {"a new floor's worth moves it on", {{200, 5000}, {2000, 1000}}, 2000 + 3200},
        // Receives within a step are one sample, dated by the last of them.
        {"receives within a step", {{1000, 600}, {1050, 600}, {2500, 600}}, 1050 + 3200},
        {"a step counts from its first receive", {{1000, 600}, {1050, 1}, {1120, 600}, {2500, 600}}, 1120 + 3200},
        {"across the tick counter's wrap", {{500, 1000}}, 3700},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DWORD start = std::string(c.name).find("wrap") != std::string::npos ? 0xffffff00u : 1000u;
        EXPECT_EQ(DeadlineAfter(c.receives, start), c.deadline);
    }
}

// However many small receives come, the samples kept stay few and the deadline right.
TEST(StreamFloor, KeepsUpWithManySmallReceives) {
    TuningOverride tuning;
    transferTuning.floorBytes = 64 * 1024;
    transferTuning.floorWindowMs = 60000;
    StreamFloor floor;
    StartFloor(floor, 0);
    // 100 bytes every 10 ms: the last 64 KiB came over the last 6.55 s. The floor dates
    // them up to a step (1875 ms) later, in the peer's favour, never earlier.
    DWORD now = 0;
    for (int i = 0; i < 20000; ++i) CountFloorBytes(floor, now += 10, 100);
    EXPECT_LE(floor.count, 8);
    int64_t behind = int64_t(now) + 60000 - int64_t(FloorDeadline(floor));
    EXPECT_LE(behind, 6550);
    EXPECT_GE(behind, 6550 - 1875);
}

// Past the deadline (the receiver was busy elsewhere), the bytes already here are still
// taken, and so is the peer's close; a wait for more fails.
TEST(StreamFloor, PastTheDeadlineTakesOnlyWhatIsHere) {
    TuningOverride tuning;
    transferTuning.floorBytes = 1 << 20;
    transferTuning.floorWindowMs = 50;
    SOCKET listener = transfer_test::ListenOnPort(2905);
    ASSERT_NE(listener, INVALID_SOCKET);
    SOCKET peer = transfer_test::ConnectToPort(2905);
    SOCKET own = accept(listener, nullptr, nullptr);
    closesocket(listener);
    ASSERT_NE(own, INVALID_SOCKET);
    StreamFloor floor;
    StartFloor(floor, GetTickCount());
    ASSERT_TRUE(transfer_test::SendBytes(peer, std::string(3000, 'a')));
    // Longer than the window: the deadline has passed before the first receive.
    Sleep(100);
    char buffer[1000];
    int taken = 0;
    for (int got; taken < 3000 && (got = ReceiveWithinFloor(own, floor, buffer, sizeof buffer, 0)) > 0;) taken += got;
    EXPECT_EQ(taken, 3000);
    EXPECT_EQ(ReceiveWithinFloor(own, floor, buffer, sizeof buffer, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAETIMEDOUT);
    closesocket(peer);
    int end = SOCKET_ERROR;
    for (int i = 0; i < 1000 && end == SOCKET_ERROR; ++i)
        end = ReceiveWithinFloor(own, floor, buffer, sizeof buffer, 0);
    EXPECT_EQ(end, 0);
    closesocket(own);
}

}  // namespace
