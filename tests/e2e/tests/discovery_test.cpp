// Two running instances find each other by multicast with no address typed: each host
// is a network namespace joined to the other by a veth pair, each instance has its own
// HOME and XDG directories and is driven by the e2e driver, and every check reads the
// instances' own "Recepient IP:" boxes, as their drivers print them.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/e2e/tests/support/hosts.h"

namespace fs = std::filesystem;

using namespace e2e;

namespace {

const char* const ADDRESS_A = "10.29.5.1";
const char* const ADDRESS_B = "10.29.5.2";

// One instance: its home, its log and the commands file its driver follows.
struct Instance {
    fs::path home;
    pid_t pid = -1;
    size_t seen = 0;  // how far the log has been read

    fs::path Log() const { return home / "driver.log"; }
    void Command(const std::string& line) const { std::ofstream(home / "commands", std::ios::app) << line << "\n"; }

    // Waits for a line of the log after what was seen so far, and moves past it.
    bool WaitForLine(const std::string& line, int seconds = 30) {
        for (int i = 0; i < seconds * 10; ++i) {
            // A newline before the log, so the first line is found like the others.
            std::string log = "\n" + ReadAll(Log());
            size_t found = log.find("\n" + line + "\n", seen);
            if (found != std::string::npos) {
                seen = found + line.size() + 1;  // the newline that ends it starts the next search
                return true;
            }
            usleep(100 * 1000);
        }
        return false;
    }
    // The last "recipient:" line of the log.
    std::string LastRecipient() const {
        std::string log = ReadAll(Log());
        size_t at = log.rfind("\nrecipient: ");
        if (at == std::string::npos) return "";
        size_t end = log.find('\n', at + 1);
        return log.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
    }
};

void Start(Instance& instance, const std::string& netns) {
    fs::create_directories(instance.home / "store");
    std::ofstream(instance.home / "commands").close();
    instance.pid = StartDriver(netns, instance.home,
                               {{"PELICAN_E2E_ROLE", "discover"},
                                {"PELICAN_E2E_PATH", (instance.home / "store").string() + "/"},
                                {"PELICAN_E2E_COMMANDS", (instance.home / "commands").string()}},
                               "Driver.Discover", instance.Log());
}

}  // namespace

TEST(TwoHostsDiscovery, InstancesFillEachOthersRecipientBox) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to make the two network namespaces (ip netns)";
    if (Shell("command -v ip >/dev/null") != 0) GTEST_SKIP() << "needs iproute2's ip for the network namespaces";
    ASSERT_FALSE(DriverPath().empty()) << "the e2e driver is built beside this test, or PELICAN_E2E_DRIVER names it";

    TwoHosts hosts("disc", ADDRESS_A, ADDRESS_B);
    ASSERT_TRUE(hosts.Make()) << "could not make the network namespaces";
    fs::path work = fs::temp_directory_path() / ("pelican-discovery-" + std::to_string(getpid()));
    fs::remove_all(work);
    Instance a{work / "home-a"}, b{work / "home-b"};
    auto logs = [&] { return "A:\n" + ReadAll(a.Log()) + "\nB:\n" + ReadAll(b.Log()); };

    // A starts alone: its "notify" finds nobody, and each shows its own wired address.
    Start(a, hosts.a());
    ASSERT_TRUE(a.WaitForLine(std::string("own: ") + ADDRESS_A)) << logs();
    ASSERT_TRUE(a.WaitForLine("recipient: ")) << logs();
    // B's start: its "notify" fills A's empty box, and A's answer fills B's.
    Start(b, hosts.b());
    ASSERT_TRUE(b.WaitForLine(std::string("own: ") + ADDRESS_B)) << logs();
    EXPECT_TRUE(a.WaitForLine(std::string("recipient: ") + ADDRESS_B)) << logs();
    EXPECT_TRUE(b.WaitForLine(std::string("recipient: ") + ADDRESS_A)) << logs();

    // "Request IP" on A replaces B's address, and B's answer fills A's emptied box.
    b.Command("box 10.99.99.99");
    ASSERT_TRUE(b.WaitForLine("recipient: 10.99.99.99")) << logs();
    a.Command("box ");
    ASSERT_TRUE(a.WaitForLine("recipient: ")) << logs();
    a.Command("request");
    EXPECT_TRUE(b.WaitForLine(std::string("recipient: ") + ADDRESS_A)) << logs();
    EXPECT_TRUE(a.WaitForLine(std::string("recipient: ") + ADDRESS_B)) << logs();

    // A "notify" leaves an address in B's box alone; B still answers, filling A's box.
    b.Command("box 10.88.88.88");
    ASSERT_TRUE(b.WaitForLine("recipient: 10.88.88.88")) << logs();
    a.Command("box ");
    ASSERT_TRUE(a.WaitForLine("recipient: ")) << logs();
    a.Command("notify");
    EXPECT_TRUE(a.WaitForLine(std::string("recipient: ") + ADDRESS_B)) << logs();
    // B decided on its box before it answered; its driver prints a change before it
    // acknowledges the next command.
    b.Command("check");
    ASSERT_TRUE(b.WaitForLine("done 3")) << logs();
    EXPECT_EQ(b.LastRecipient(), "recipient: 10.88.88.88") << logs();

    // A starts again, fresh, while B runs with an empty box: now A's start fills B's box.
    int code = -1;
    a.Command("quit");
    EXPECT_TRUE(WaitFor(a.pid, 30, &code)) << logs();
    EXPECT_EQ(code, 0) << logs();
    b.Command("box ");
    ASSERT_TRUE(b.WaitForLine("recipient: ")) << logs();
    Instance again{work / "home-a-again"};
    Start(again, hosts.a());
    EXPECT_TRUE(b.WaitForLine(std::string("recipient: ") + ADDRESS_A)) << logs();
    EXPECT_TRUE(again.WaitForLine(std::string("recipient: ") + ADDRESS_B)) << "again:\n" << ReadAll(again.Log());

    again.Command("quit");
    b.Command("quit");
    EXPECT_TRUE(WaitFor(again.pid, 30, &code)) << ReadAll(again.Log());
    EXPECT_EQ(code, 0) << ReadAll(again.Log());
    EXPECT_TRUE(WaitFor(b.pid, 30, &code)) << logs();
    EXPECT_EQ(code, 0) << logs();
    if (std::getenv("PELICAN_E2E_KEEP")) {
        std::printf("kept %s\n", work.c_str());
    } else {
        fs::remove_all(work);
    }
}
