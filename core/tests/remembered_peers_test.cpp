// The remembered peers' form in the settings file: a table of texts as a hand, another
// program or an older version may have left them, each read to what a peer can be.
#include "core/remembered_peers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// count addresses 10.0.X.Y, distinct, of 8 to 10 characters.
std::vector<std::string> Many(size_t count) {
    std::vector<std::string> addresses;
    for (size_t i = 0; i < count; ++i)
        addresses.push_back("10.0." + std::to_string(i / 200) + "." + std::to_string(i % 200 + 1));
    return addresses;
}

// Puts one space between addresses and none at the ends. It neither filters nor limits, unlike
// FormatRememberedPeers, so it can build texts that are too long for the reader.
std::string Joined(const std::vector<std::string>& addresses) {
    std::string text;
    for (const std::string& a : addresses) text += (text.empty() ? "" : " ") + a;
    return text;
}

TEST(RememberedPeers, TellsAPeerAddressFromAnythingElse) {
    struct Row {
        const char* text;
        bool peer;
    } rows[] = {
        {"10.0.0.7", true},         {"1.2.3.4", true},    {"223.255.255.254", true},
        {"192.168.100.200", true},  {"127.0.0.1", true},  {"0.0.0.1", true},
        {"0.0.0.0", false},         {"224.0.0.1", false}, {"239.123.126.129", false},
        {"255.255.255.255", false}, {"010.0.0.7", false}, {"10.00.0.7", false},
        {"10.0.0.256", false},      {"10.0.0", false},    {"10.0.0.7.", false},
        {".10.0.0.7", false},       {"10..0.7", false},   {"10.0.0.7 ", false},
        {"+1.2.3.4", false},        {"1.2.3.4a", false},  {"host-a.lan", false},
        {"1111.2.3.4", false},      {"", false},          {"1.2.3.4.5", false},
    };
    for (const Row& row : rows) EXPECT_EQ(IsPeerAddress(std::string(row.text)), row.peer) << row.text;
}

TEST(RememberedPeers, ReadsWhatAPeerCanBeAndNoMore) {
    const std::vector<std::string> fifty = Many(REMEMBERED_PEERS_MAX);
    const std::vector<std::string> sixty = Many(REMEMBERED_PEERS_MAX + 10);
    // Runs of 15-character addresses up to the byte limit and one beyond it.
    std::vector<std::string> longest;
    for (int i = 0; i < 51; ++i) longest.push_back("192.168." + std::to_string(100 + i) + ".200");
    const std::string longText = Joined(longest);
    const std::string fortyNine = Joined(std::vector<std::string>(longest.begin(), longest.begin() + 49));
    std::vector<std::string> fortyNineAndOne(longest.begin(), longest.begin() + 49);
    fortyNineAndOne.push_back("10.0.0.1");
    struct Row {
        const char* name;
        // A std::string and not a plain pointer, because one row holds a zero byte. That row gives
        // its length, 18, by hand: two addresses of eight characters, the zero and a space.
        std::string bytes;
        std::vector<std::string> kept;
    } rows[] = {
        {"nothing", "", {}},
        {"one", "10.0.0.7", {"10.0.0.7"}},
        {"in their order", "10.0.0.9 10.0.0.7 172.16.0.1", {"10.0.0.9", "10.0.0.7", "172.16.0.1"}},
        {"spaces around and between", "  10.0.0.9   10.0.0.7 ", {"10.0.0.9", "10.0.0.7"}},
        {"the same twice is kept once", "10.0.0.9 10.0.0.7 10.0.0.9", {"10.0.0.9", "10.0.0.7"}},
        {"runs that are no peer's are passed over",
         "010.0.0.1 host 0.0.0.0 224.1.1.1 10.0.0.2, 10.0.0.3\t10.0.0.4 10.0.0.5",
         {"10.0.0.5"}},
        {"a zero byte spoils only its run", std::string("10.0.0.1\0 10.0.0.2", 18), {"10.0.0.2"}},
        {"fifty are all kept", Joined(fifty), fifty},
        {"beyond fifty are dropped", Joined(sixty), fifty},
        {"no byte beyond the text limit is read: the run cut there is dropped", longText,
         std::vector<std::string>(longest.begin(), longest.begin() + 50)},
        {"a run that ends right at the limit is kept, and nothing after it read",
         fortyNine + std::string(REMEMBERED_PEERS_TEXT_MAX - fortyNine.size() - 8, ' ') + "10.0.0.1 5.6.7.8",
         fortyNineAndOne},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The reader gets a pointer and a length, so the length and not a closing zero tells it
        // where the text ends.
        EXPECT_EQ(ParseRememberedPeers(row.bytes.data(), row.bytes.size()), row.kept);
    }
}

TEST(RememberedPeers, WritesTheFirstFiftyPeerAddressesOnceAndReadsThemBack) {
    std::vector<std::string> given = Many(60);
    // The bad text and the repeated address both land among the first fifty entries. If either
    // used up a place, fewer than REMEMBERED_PEERS_MAX distinct addresses would come back.
    given.insert(given.begin() + 3, "not an address");
    given.insert(given.begin() + 5, given[0]);
    std::string text = FormatRememberedPeers(given);
    // What is written must stay within the limit the reader applies, or the last address would be
    // lost at the next start.
    EXPECT_LE(text.size(), REMEMBERED_PEERS_TEXT_MAX);
    EXPECT_EQ(ParseRememberedPeers(text.data(), text.size()), Many(REMEMBERED_PEERS_MAX));
    EXPECT_EQ(FormatRememberedPeers({"10.0.0.1", "10.0.0.2"}), "10.0.0.1 10.0.0.2");
    EXPECT_EQ(FormatRememberedPeers({}), "");
}

}  // namespace
