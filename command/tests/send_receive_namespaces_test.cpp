// `send` and `receive` between two hosts (two network namespaces joined by a veth pair),
// neither with a display: the tree arrives byte for byte, `receive` writes one line for
// the batch (the sender's address, the files, the bytes, the result) and ends with 0 on
// SIGTERM, and `send` ends with 0. A running `receive` answers a peer's discovery
// request with its address, as the window does.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <iterator>
#include <map>
#include <random>

#include "command/tests/support/command_process.h"
#include "tests/e2e/tests/support/hosts.h"

namespace fs = std::filesystem;
using namespace command_test;

namespace {

constexpr const char* RECEIVER = "10.77.0.1";
constexpr const char* SENDER = "10.77.0.2";

// Every path below root, relative to it, "/" after folders, with each file's content.
std::map<std::string, std::string> TreeWithContent(const fs::path& root) {
    std::map<std::string, std::string> tree;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        std::string relative = entry.path().lexically_relative(root).generic_string();
        if (entry.is_directory()) {
            tree[relative + "/"] = "";
        } else {
            tree[relative] = e2e::ReadAll(entry.path());
        }
    }
    return tree;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t p = 0;
    while (p < text.size()) {
        size_t end = text.find('\n', p);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(p, end - p));
        p = end + 1;
    }
    return lines;
}

TEST(SendReceive, ATreeCrossesBetweenTwoHostsByteForByte) {
    if (ProgramPath().empty()) GTEST_SKIP() << WhyNotRun();
    e2e::TwoHosts hosts("cmd", RECEIVER, SENDER);
    ASSERT_TRUE(hosts.Make());

    const fs::path home = std::getenv("HOME");
    const fs::path chosen = home / "Trip";
    fs::create_directories(chosen / "Notes");
    std::ofstream(chosen / "Notes" / "empty.txt", std::ios::binary);
    std::string big(3u << 20, '\0');
    std::mt19937 random(11);
    for (char& byte : big) byte = char(random());
    std::ofstream(chosen / "big.bin", std::ios::binary) << big;
    const fs::path store = home / "store";
    fs::create_directories(store);

    Command receive = StartCommand("receiver", {"receive", "--store", store.string()}, hosts.a());
    ASSERT_TRUE(AwaitListening(receive)) << ErrorsOf(receive);
    Command send = StartCommand("sender", {"send", "--to", RECEIVER, chosen.string()}, hosts.b());
    int sent = AwaitEnd(send, 120);
    EXPECT_EQ(sent, 0) << ErrorsOf(send);

    // The sender's status follows the receiver's orderly close, which follows its line.
    std::vector<std::string> lines;
    for (int i = 0; i < 500 && lines.empty(); ++i) {
        lines = Lines(OutputOf(receive));
        if (lines.empty()) usleep(20000);
    }
    ASSERT_EQ(kill(receive.pid, SIGTERM), 0);
    EXPECT_EQ(AwaitEnd(receive, 30), 0) << ErrorsOf(receive);

    EXPECT_TRUE(TreeWithContent(store / "Trip") == TreeWithContent(chosen)) << "the stored tree differs";
    EXPECT_EQ(TreeWithContent(store).size(), TreeWithContent(chosen).size() + 1);  // Trip/ itself
    ASSERT_EQ(lines.size(), 1u) << OutputOf(receive);
    const std::string& line = lines[0];
    // "SENDER: FILES files, BYTES bytes: RESULT"
    EXPECT_EQ(line.rfind(std::string(SENDER) + ": 2 files, " + std::to_string(big.size()) + " bytes: ", 0), 0u) << line;
    EXPECT_NE(line.find("complete"), std::string::npos) << line;
}

// The peer of the other host: a small program of the test's own (python3, run inside
// that host's namespace) sends the discovery request to the group through its adapter,
// as an instance's "Request IP" does, and records the address stream that answers it on
// its transfer port.
constexpr const char* REQUESTER = R"(
import socket, sys
own = sys.argv[1]
tcp = socket.socket()
tcp.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
tcp.bind((own, 2904))
tcp.listen(4)
tcp.settimeout(0.5)
udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
udp.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_IF, socket.inet_aton(own))
udp.bind((own, 2904))
request = b" PelicanCourier        request000000000007777"
for attempt in range(120):
    udp.sendto(request, ("239.123.126.129", 2904))
    try:
        connection, _ = tcp.accept()
        break
    except socket.timeout:
        continue
else:
    sys.exit(3)
connection.settimeout(20)
stream = b""
while True:
    piece = connection.recv(4096)
    if not piece:
        break
    stream += piece
sys.stdout.buffer.write(stream)
)";

TEST(SendReceive, ARunningReceiveAnswersADiscoveryRequest) {
    if (ProgramPath().empty()) GTEST_SKIP() << WhyNotRun();
    e2e::TwoHosts hosts("ask", RECEIVER, SENDER);
    ASSERT_TRUE(hosts.Make());
    const fs::path home = std::getenv("HOME");
    const fs::path store = home / "store-asked";
    fs::create_directories(store);
    std::ofstream(home / "requester.py") << REQUESTER;
    Command receive = StartCommand("asked", {"receive", "--store", store.string()}, hosts.a());
    ASSERT_TRUE(AwaitListening(receive)) << ErrorsOf(receive);
    const fs::path answer = home / "answer";
    int asked = e2e::Shell("ip netns exec " + hosts.b() + " python3 " + (home / "requester.py").string() + " " +
                           SENDER + " >" + answer.string());
    kill(receive.pid, SIGTERM);
    EXPECT_EQ(AwaitEnd(receive, 30), 0) << ErrorsOf(receive);
    ASSERT_EQ(asked, 0) << "no answer came";
    const std::string stream = e2e::ReadAll(answer);
    EXPECT_EQ(stream.rfind("Version:3.0\n\nType:ip\n", 0), 0u) << stream;
    EXPECT_NE(stream.find(std::string("\n\n") + RECEIVER + "\n\n"), std::string::npos) << stream;
    EXPECT_TRUE(fs::is_empty(store));
}

}  // namespace
