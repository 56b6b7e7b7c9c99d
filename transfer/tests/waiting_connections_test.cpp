// Which waiting connection makes room for a new one.
#include <gtest/gtest.h>

#include <set>

#include "transfer/waiting_connections.h"

namespace {

// Sources are plain numbers here, and the 9 in some rows is a source with nothing waiting. The
// socket values are labels too: none of them is opened.
constexpr uint32_t A = 1, B = 2, C = 3;

// The expected value is an index into waiting, or one of the two WAITING_ constants. With B, A, C,
// A waiting and a limit of 2 per source, a third A gives 1, its own oldest, although a set of 8
// has room.
TEST(ChooseEviction, PicksTheConnectionThatMakesRoom) {
    struct Case {
        const char* name;
        std::vector<WaitingConnection> waiting;  // oldest first
        std::set<SOCKET> withBytes;
        uint32_t source;
        int max, perSource;
        int expected;
    } cases[] = {
        {"empty set", {}, {}, A, 4, 2, WAITING_ROOM},
        {"room left", {{10, A}, {11, B}}, {}, C, 4, 2, WAITING_ROOM},
        {"second of a source", {{10, A}, {11, B}}, {}, A, 4, 2, WAITING_ROOM},
        {"third of a source evicts its own oldest", {{10, B}, {11, A}, {12, C}, {13, A}}, {}, A, 8, 2, 1},
        {"even one with bytes waiting", {{10, B}, {11, A}, {12, A}}, {11}, A, 8, 2, 1},
        {"full set, own oldest before anyone else's", {{10, B}, {11, A}, {12, A}}, {}, A, 3, 2, 1},
        {"full set evicts the oldest", {{10, A}, {11, B}, {12, C}}, {}, 9, 3, 2, 0},
        {"full set passes over bytes waiting", {{10, A}, {11, B}, {12, C}}, {10, 11}, 9, 3, 2, 2},
        {"full set, every one with bytes waiting", {{10, A}, {11, B}}, {10, 11}, C, 2, 2, WAITING_FULL},
        {"a limit of 1 per source", {{10, A}}, {}, A, 4, 1, 0},
        {"figures below 1 count as 1", {{10, A}}, {}, B, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Answers from the row's set, so whether bytes are waiting is decided without a real
        // socket.
        EXPECT_EQ(ChooseEviction(c.waiting, c.source, c.max, c.perSource,
                                 [&](SOCKET s) { return c.withBytes.count(s) > 0; }),
                  c.expected);
    }
}

}  // namespace
