// A whole transfer between two running instances on two hosts: each host is a network
// namespace joined to the other by a veth pair, each instance has its own HOME and XDG
// directories, and each is driven through its windows by the e2e driver (the program's
// own code, steered by the messages a user's clicks send).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "tests/e2e/tests/support/hosts.h"

namespace fs = std::filesystem;

using namespace e2e;

namespace {

// Every file and folder below root, by relative path; folders map to "/".
std::map<std::string, std::string> Tree(const fs::path& root) {
    std::map<std::string, std::string> tree;
    for (auto& entry : fs::recursive_directory_iterator(root)) {
        std::string rel = fs::relative(entry.path(), root).string();
        tree[rel] = entry.is_directory() ? std::string("/") : ReadAll(entry.path());
    }
    return tree;
}

void WriteFile(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

}  // namespace

TEST(TwoHosts, FolderSentThroughTheWindowsArrivesByteForByte) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to make the two network namespaces (ip netns)";
    if (Shell("command -v ip >/dev/null") != 0) GTEST_SKIP() << "needs iproute2's ip for the network namespaces";
    ASSERT_FALSE(DriverPath().empty()) << "PELICAN_E2E_DRIVER names the driver";

    TwoHosts hosts("e2e", "10.29.4.1", "10.29.4.2");
    ASSERT_TRUE(hosts.Make()) << "could not make the network namespaces";

    fs::path work = fs::temp_directory_path() / ("pelican-e2e-" + std::to_string(getpid()));
    fs::remove_all(work);
    fs::path source = work / "data" / "Photos";
    fs::create_directories(source / "2010" / "empty");
    fs::create_directories(work / "store");
    std::mt19937 random(42);
    std::string big(300 * 1024 + 7, '\0');
    for (auto& c : big) c = char(random());
    WriteFile(source / "a.jpg", big);
    WriteFile(source / "2010" / "b.txt", "hello\n");
    WriteFile(source / "2010" / "empty file", "");

    int receiverCode = -1, senderCode = -1;
    pid_t receiver = StartDriver(hosts.a(), work / "home-a",
                                 {{"PELICAN_E2E_ROLE", "receive"}, {"PELICAN_E2E_PATH", (work / "store").string()}},
                                 "Driver.Receive", work / "receiver.log");
    // The receiver listens from its main dialog's set-up on and has its store path once it
    // prints it.
    for (int i = 0; i < 300 && ReadAll(work / "receiver.log").find("store path:") == std::string::npos; ++i)
        usleep(100 * 1000);
    pid_t sender = StartDriver(
        hosts.b(), work / "home-b",
        {{"PELICAN_E2E_ROLE", "send"}, {"PELICAN_E2E_PATH", source.string()}, {"PELICAN_E2E_PEER", "10.29.4.1"}},
        "Driver.Send", work / "sender.log");
    bool senderEnded = WaitFor(sender, 60, &senderCode);
    bool receiverEnded = WaitFor(receiver, 30, &receiverCode);

    EXPECT_TRUE(senderEnded) << ReadAll(work / "sender.log");
    EXPECT_TRUE(receiverEnded) << ReadAll(work / "receiver.log");
    EXPECT_EQ(senderCode, 0) << ReadAll(work / "sender.log");
    EXPECT_EQ(receiverCode, 0) << ReadAll(work / "receiver.log");
    EXPECT_EQ(Tree(work / "store" / "Photos"), Tree(source));
    if (std::getenv("PELICAN_E2E_KEEP")) {
        std::printf("kept %s\n", work.c_str());
    } else {
        fs::remove_all(work);
    }
}

// The receiving host freezes (a peer stopped, a handheld whose link went without a
// word): its system still holds the connection but takes no more data. The sender gives
// up after its limit (shrunk here from two minutes), ends the batch as not sent and is
// ready for the next.
TEST(TwoHosts, SenderGivesUpOnAReceiverThatFroze) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to make the two network namespaces (ip netns)";
    if (Shell("command -v ip >/dev/null") != 0) GTEST_SKIP() << "needs iproute2's ip for the network namespaces";
    ASSERT_FALSE(DriverPath().empty()) << "PELICAN_E2E_DRIVER names the driver";

    TwoHosts hosts("e2f", "10.29.5.1", "10.29.5.2");
    ASSERT_TRUE(hosts.Make()) << "could not make the network namespaces";
    fs::path work = fs::temp_directory_path() / ("pelican-e2e-frozen-" + std::to_string(getpid()));
    fs::remove_all(work);
    fs::path source = work / "data" / "Big";
    fs::create_directories(source);
    fs::create_directories(work / "store");
    // Far more than the two systems' buffers hold between them.
    WriteFile(source / "big.bin", std::string(48u << 20, 'b'));

    pid_t receiver = StartDriver(hosts.a(), work / "home-a",
                                 {{"PELICAN_E2E_ROLE", "receive"}, {"PELICAN_E2E_PATH", (work / "store").string()}},
                                 "Driver.Receive", work / "receiver.log");
    for (int i = 0; i < 300 && ReadAll(work / "receiver.log").find("store path:") == std::string::npos; ++i)
        usleep(100 * 1000);
    ASSERT_EQ(kill(receiver, SIGSTOP), 0);
    int senderCode = -1;
    pid_t sender = StartDriver(hosts.b(), work / "home-b",
                               {{"PELICAN_E2E_ROLE", "send"},
                                {"PELICAN_E2E_PATH", source.string()},
                                {"PELICAN_E2E_PEER", "10.29.5.1"},
                                {"PELICAN_E2E_EXPECT", "Some files may not sent."},
                                {"PELICAN_E2E_PEER_WAIT_MS", "1500"}},
                               "Driver.Send", work / "sender.log");
    bool senderEnded = WaitFor(sender, 60, &senderCode);
    kill(receiver, SIGKILL);
    waitpid(receiver, nullptr, 0);

    EXPECT_TRUE(senderEnded) << ReadAll(work / "sender.log");
    EXPECT_EQ(senderCode, 0) << ReadAll(work / "sender.log");
    if (std::getenv("PELICAN_E2E_KEEP")) {
        std::printf("kept %s\n", work.c_str());
    } else {
        fs::remove_all(work);
    }
}
