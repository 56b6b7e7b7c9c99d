// `send` and `receive` between two hosts (two network namespaces joined by a veth pair),
// neither with a display: the tree arrives byte for byte, `receive` writes one line for
// the batch (the sender's address, the files, the bytes, the result) and ends with 0 on
// SIGTERM, and `send` ends with 0.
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

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every path below root, relative to it, "/" after folders, with each file's content.
std::map<std::string, std::string> TreeWithContent(const fs::path& root) {
    std::map<std::string, std::string> tree;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        std::string relative = entry.path().lexically_relative(root).generic_string();
        if (entry.is_directory()) {
            tree[relative + "/"] = "";
        } else {
            tree[relative] = ReadAll(entry.path());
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
    EXPECT_EQ(line.rfind(std::string(SENDER) + ": 2 files, " + std::to_string(big.size()) + " bytes: ", 0), 0u)
        << line;
    EXPECT_NE(line.find("complete"), std::string::npos) << line;
}

}  // namespace
