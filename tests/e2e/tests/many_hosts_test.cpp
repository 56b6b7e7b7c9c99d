// Twelve hosts on one segment: each a network namespace of its own, joined to a bridge
// (in a namespace of its own too) by a veth pair, each running `pelican-courier receive
// --verbose` with a home of its own, started one after another. Every instance comes to
// know every other (its --verbose lines "Heard peer ADDRESS by HOW at TIME" name all
// eleven), none writes anything to its standard error, and each ends with 0 on SIGTERM.
// The bound is generous on purpose: how fast they get there is bench/peers.sh's to say.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "command/tests/support/command_process.h"
#include "tests/e2e/tests/support/hosts.h"

namespace fs = std::filesystem;
using namespace command_test;

namespace {

constexpr int HOSTS = 12;
// Far beyond what it takes (well under a second in the bench), for sanitizer builds on
// two busy cores.
constexpr int KNOW_ALL_SECONDS = 180;

std::string AddressOf(int host) { return "10.31.0." + std::to_string(host + 1); }

// The segment's namespaces: a hub with the bridge, and one per host with eth0 on it.
// Deleted on destruction.
class Segment {
public:
    Segment() : prefix_("pc-many-" + std::to_string(getpid())) {}
    ~Segment() {
        for (int host = 0; host < made_; ++host) e2e::Shell("ip netns del " + Host(host) + " 2>/dev/null");
        e2e::Shell("ip netns del " + Hub() + " 2>/dev/null");
    }
    Segment(const Segment&) = delete;
    Segment& operator=(const Segment&) = delete;

    bool Make() {
        // No querier on this segment: with snooping on, the bridge would stop the group's
        // datagrams once it thought no one had joined.
        if (e2e::Shell("ip netns add " + Hub()) != 0 ||
            e2e::Shell("ip -n " + Hub() + " link add br0 type bridge mcast_snooping 0") != 0 ||
            e2e::Shell("ip -n " + Hub() + " link set br0 up") != 0)
            return false;
        for (int host = 0; host < HOSTS; ++host) {
            // Interface names hold at most 15 characters.
            const std::string end = "m" + std::to_string(getpid() % 100000) + "-" + std::to_string(host);
            const std::string ns = Host(host);
            if (e2e::Shell("ip netns add " + ns) != 0) return false;
            made_ = host + 1;
            if (e2e::Shell("ip link add " + end + " type veth peer name eth0 netns " + ns) != 0 ||
                e2e::Shell("ip link set " + end + " netns " + Hub()) != 0 ||
                e2e::Shell("ip -n " + Hub() + " link set " + end + " master br0 up") != 0 ||
                e2e::Shell("ip -n " + ns + " addr add " + AddressOf(host) + "/24 dev eth0") != 0 ||
                e2e::Shell("ip -n " + ns + " link set eth0 up") != 0 ||
                e2e::Shell("ip -n " + ns + " link set lo up") != 0)
                return false;
        }
        return true;
    }
    std::string Host(int host) const { return prefix_ + "-" + std::to_string(host); }

private:
    std::string Hub() const { return prefix_ + "-hub"; }
    std::string prefix_;
    int made_ = 0;
};

// The other hosts of the segment that a --verbose output names as heard.
std::set<std::string> HeardHosts(const std::string& output, int self) {
    std::set<std::string> segment;
    for (int host = 0; host < HOSTS; ++host)
        if (host != self) segment.insert(AddressOf(host));
    std::set<std::string> heard;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string first, second, address;
        if (words >> first >> second >> address && first == "Heard" && second == "peer" && segment.count(address))
            heard.insert(address);
    }
    return heard;
}

TEST(ManyHosts, TwelveInstancesOnOneSegmentEachHearEveryOtherWithoutAnError) {
    if (ProgramPath().empty()) GTEST_SKIP() << WhyNotRun();
    Segment segment;
    ASSERT_TRUE(segment.Make()) << "could not make the segment's network namespaces";

    std::vector<Command> instances;
    for (int host = 0; host < HOSTS; ++host) {
        // Each its own home and runtime folder: its own receiver lock and settings.
        const std::string name = "host" + std::to_string(host);
        const fs::path store = fs::path(std::getenv("HOME")) / name / "store";
        fs::create_directories(store);
        instances.push_back(
            StartCommand(name, {"receive", "--verbose", "--store", store.string()}, segment.Host(host)));
        usleep(50 * 1000);
    }

    auto everyoneKnowsEveryone = [&] {
        for (int host = 0; host < HOSTS; ++host)
            if (HeardHosts(OutputOf(instances[host]), host).size() != HOSTS - 1) return false;
        return true;
    };
    bool known = false;
    for (int i = 0; i < KNOW_ALL_SECONDS * 10 && !(known = everyoneKnowsEveryone()); ++i) usleep(100 * 1000);

    for (int host = 0; host < HOSTS; ++host) {
        const Command& instance = instances[host];
        SCOPED_TRACE(AddressOf(host));
        EXPECT_EQ(HeardHosts(OutputOf(instance), host).size(), size_t(HOSTS - 1)) << OutputOf(instance);
        EXPECT_EQ(kill(instance.pid, SIGTERM), 0) << "it ended early:\n" << ErrorsOf(instance);
    }
    for (int host = 0; host < HOSTS; ++host) {
        const Command& instance = instances[host];
        SCOPED_TRACE(AddressOf(host));
        EXPECT_EQ(AwaitEnd(instance, 60), 0);
        EXPECT_EQ(ErrorsOf(instance), "");
    }
    EXPECT_TRUE(known);
}

}  // namespace
