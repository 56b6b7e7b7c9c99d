// The peers list over a story of hearings and connections at times the test passes in:
// what is listed, in which order, what a face must be told, and what the settings file
// keeps.
#include "core/peer_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/remembered_peers.h"

namespace {

std::vector<std::string> Order(const PeerList& list) {
    std::vector<std::string> addresses;
    for (const PeerEntry& e : list.entries) addresses.push_back(e.address);
    return addresses;
}

std::string Address(size_t i) { return "10.1." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1); }

TEST(PeerList, ListsEveryPeerHeardNewestFirstAndRemembersOnlyConnections) {
    enum Act { HEAR, CONNECT };
    struct Step {
        Act act;
        const char* address;
        bool first, shown, remembered;  // what the step reports
        std::vector<std::string> order;
        std::vector<std::string> file;  // the remembered peers after it
    } steps[] = {
        {HEAR, "10.0.0.1", true, true, false, {"10.0.0.1"}, {}},
        {HEAR, "10.0.0.2", true, true, false, {"10.0.0.2", "10.0.0.1"}, {}},
        // Heard again where it stands: nothing a face shows changed.
        {HEAR, "10.0.0.2", false, false, false, {"10.0.0.2", "10.0.0.1"}, {}},
        {HEAR, "10.0.0.1", false, true, false, {"10.0.0.1", "10.0.0.2"}, {}},
        // A datagram alone never remembers; a connection does.
        {CONNECT, "10.0.0.2", false, true, true, {"10.0.0.2", "10.0.0.1"}, {"10.0.0.2"}},
        {CONNECT, "10.0.0.2", false, false, false, {"10.0.0.2", "10.0.0.1"}, {"10.0.0.2"}},
        {CONNECT, "10.0.0.3", true, true, true, {"10.0.0.3", "10.0.0.2", "10.0.0.1"}, {"10.0.0.3", "10.0.0.2"}},
        // The file's order is of connections, the list's of hearings.
        {HEAR, "10.0.0.2", false, true, false, {"10.0.0.2", "10.0.0.3", "10.0.0.1"}, {"10.0.0.3", "10.0.0.2"}},
        {CONNECT, "10.0.0.2", false, false, true, {"10.0.0.2", "10.0.0.3", "10.0.0.1"}, {"10.0.0.2", "10.0.0.3"}},
        // What no peer can be changes nothing.
        {HEAR, "239.123.126.129", false, false, false, {"10.0.0.2", "10.0.0.3", "10.0.0.1"}, {"10.0.0.2", "10.0.0.3"}},
        {CONNECT, "host-a.lan", false, false, false, {"10.0.0.2", "10.0.0.3", "10.0.0.1"}, {"10.0.0.2", "10.0.0.3"}},
    };
    PeerList list;
    uint64_t now = 100;
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string(step.act == HEAR ? "hear " : "connect ") + step.address);
        PeerChange change =
            step.act == HEAR ? HearPeer(list, step.address, ++now) : ConnectPeer(list, step.address, ++now);
        EXPECT_EQ(change.listed, IsPeerAddress(std::string(step.address)));
        EXPECT_EQ(change.first, step.first);
        EXPECT_EQ(change.shown, step.shown);
        EXPECT_EQ(change.remembered, step.remembered);
        EXPECT_EQ(Order(list), step.order);
        EXPECT_EQ(RememberedAddresses(list), step.file);
        for (const PeerEntry& e : list.entries) EXPECT_TRUE(e.heardThisRun);
    }
    EXPECT_EQ(list.entries[0].heardAtMs, now - 2);
}

TEST(PeerList, ListsTheRememberedPeersAsNotYetHeardUntilTheyAre) {
    PeerList list = RememberedList({"10.0.0.5", "10.0.0.4", "010.0.0.1", "10.0.0.5", "10.0.0.3"});
    EXPECT_EQ(Order(list), (std::vector<std::string>{"10.0.0.5", "10.0.0.4", "10.0.0.3"}));
    EXPECT_EQ(RememberedAddresses(list), Order(list));
    for (const PeerEntry& e : list.entries) {
        EXPECT_FALSE(e.heardThisRun);
        EXPECT_TRUE(e.remembered);
    }
    // Heard this run: first heard, listed first, still remembered in its place.
    PeerChange change = HearPeer(list, "10.0.0.3", 7);
    EXPECT_TRUE(change.first && change.shown && !change.remembered);
    EXPECT_EQ(Order(list), (std::vector<std::string>{"10.0.0.3", "10.0.0.5", "10.0.0.4"}));
    EXPECT_TRUE(list.entries[0].heardThisRun);
    EXPECT_FALSE(list.entries[1].heardThisRun);
    EXPECT_EQ(RememberedAddresses(list), (std::vector<std::string>{"10.0.0.5", "10.0.0.4", "10.0.0.3"}));
    // A connection puts it first in the file too.
    EXPECT_TRUE(ConnectPeer(list, "10.0.0.3", 8).remembered);
    EXPECT_EQ(RememberedAddresses(list), (std::vector<std::string>{"10.0.0.3", "10.0.0.5", "10.0.0.4"}));
}

TEST(PeerList, KeepsItsBoundsUnderAStormAndTheFileToTheLastFifty) {
    PeerList list;
    // Remembered peers survive a storm of forged senders; the oldest heard go first.
    for (size_t i = 0; i < 60; ++i) ConnectPeer(list, Address(i), i);
    for (size_t i = 60; i < 2000; ++i) HearPeer(list, Address(i), i);
    EXPECT_EQ(list.entries.size(), PEERS_LISTED_MAX);
    EXPECT_EQ(list.entries.front().address, Address(1999));
    size_t remembered = 0;
    for (const PeerEntry& e : list.entries) remembered += e.remembered ? 1 : 0;
    EXPECT_EQ(remembered, 60u);
    std::vector<std::string> file = RememberedAddresses(list);
    ASSERT_EQ(file.size(), REMEMBERED_PEERS_MAX);
    EXPECT_EQ(file.front(), Address(59));
    EXPECT_EQ(file.back(), Address(10));
    // A list of nothing but remembered peers gives up the oldest of them.
    PeerList full;
    for (size_t i = 0; i <= PEERS_LISTED_MAX; ++i) ConnectPeer(full, Address(i), i);
    EXPECT_EQ(full.entries.size(), PEERS_LISTED_MAX);
    EXPECT_EQ(full.entries.back().address, Address(1));
}

TEST(PeerList, LooksEachPeerUpOnceNewestFirst) {
    PeerList list = RememberedList({"10.0.0.9"});
    HearPeer(list, "10.0.0.1", 1);
    HearPeer(list, "10.0.0.2", 2);
    std::string address;
    std::vector<std::string> taken;
    while (TakeLookUp(list, &address)) taken.push_back(address);
    EXPECT_EQ(taken, (std::vector<std::string>{"10.0.0.2", "10.0.0.1", "10.0.0.9"}));
    EXPECT_FALSE(LookUpWaiting(list));
    // Heard again, a peer is not looked up again; a new one is.
    HearPeer(list, "10.0.0.1", 3);
    EXPECT_FALSE(LookUpWaiting(list));
    HearPeer(list, "10.0.0.3", 4);
    ASSERT_TRUE(TakeLookUp(list, &address));
    EXPECT_EQ(address, "10.0.0.3");
    // The outcome: a name shown once found; none found, or a peer gone, changes nothing.
    EXPECT_TRUE(SetHostName(list, "10.0.0.3", "pc-3.lan"));
    EXPECT_FALSE(SetHostName(list, "10.0.0.3", "pc-3.lan"));
    EXPECT_FALSE(SetHostName(list, "10.0.0.2", ""));
    EXPECT_FALSE(SetHostName(list, "10.0.0.77", "gone"));
    EXPECT_EQ(list.entries[0].hostName, "pc-3.lan");
}

}  // namespace
