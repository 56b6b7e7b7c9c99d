// `pelican-courier receive` serves until SIGTERM, SIGINT or SIGHUP and then ends as the
// window does: the file in the middle of its arrival is cut to what was written and
// moved aside as NAME.pelican-part, and nothing under NAME is less than whole (an older
// NAME stays as it was); it ends with 0. It does not start where another receiver of
// this user listens or where the transfer port is taken: it ends with 1.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "command/tests/support/command_process.h"
#include "tests/e2e/tests/support/hosts.h"
#include "transfer/tests/support/raw_peer.h"

namespace fs = std::filesystem;
using namespace command_test;
using namespace transfer_test;

namespace {

constexpr int END_SECONDS = 30;  // the program gives storing 1 s; a sanitizer build is slow

// Files of the folder under the receiver's temporary names, as content arrives.
int64_t TemporaryBytes(const fs::path& folder) {
    int64_t bytes = 0;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        std::string name = entry.path().filename().string();
        if (name.rfind(".pelican-", 0) == 0) bytes += int64_t(entry.file_size(error));
    }
    return bytes;
}

struct Case {
    const char* name;
    int signal;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class ReceiveSignal : public testing::TestWithParam<Case> {};

// A batch of one large file from a raw peer that sends half of it and stalls: the signal
// comes while the file is being stored.
TEST_P(ReceiveSignal, EndsLeavingTheInterruptedFileAside) {
    if (ProgramPath().empty()) GTEST_SKIP() << WhyNotRun();
    const Case& c = GetParam();
    fs::path store = fs::path(std::getenv("HOME")) / (std::string("store-") + c.name);
    fs::create_directories(store);
    std::ofstream(store / "big.bin", std::ios::binary) << "old";
    Command receive = StartCommand(c.name, {"receive", "--store", store.string()});
    ASSERT_TRUE(AwaitListening(receive)) << ErrorsOf(receive);

    const size_t size = 64u << 20;
    std::string half(size / 2, 'h');
    int peer = RawConnect(2904);
    ASSERT_GE(peer, 0);
    ASSERT_TRUE(RawSend(peer, "Version:3.0\nTotal:" + std::to_string(size) + "\n\nType:file\nSize:" +
                                  std::to_string(size) + "\nName:big.bin\nDirectory:/\n\n" + half));
    RawAwaitSent(peer);
    // Until some of it is on the disk under the temporary name.
    for (int i = 0; i < 3000 && TemporaryBytes(store) == 0; ++i) usleep(10000);
    ASSERT_GT(TemporaryBytes(store), 0) << "nothing was stored";

    ASSERT_EQ(kill(receive.pid, c.signal), 0);
    int status = AwaitEnd(receive, END_SECONDS);
    RawClose(peer);
    ASSERT_NE(status, -2) << "still running " << END_SECONDS << " s after " << strsignal(c.signal);
    EXPECT_EQ(status, 0) << ErrorsOf(receive);
    EXPECT_EQ(e2e::ReadAll(store / "big.bin"), "old");
    std::string part = e2e::ReadAll(store / "big.bin.pelican-part");
    EXPECT_GT(part.size(), 0u);
    EXPECT_LE(part.size(), half.size());
    EXPECT_EQ(part, std::string(part.size(), 'h'));
    EXPECT_EQ(TemporaryBytes(store), 0) << "a temporary file was left behind";
}

INSTANTIATE_TEST_SUITE_P(Signals, ReceiveSignal,
                         testing::Values(Case{"term", SIGTERM}, Case{"int", SIGINT}, Case{"hup", SIGHUP}),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(ReceiveRole, EndsWithOneWhenThePortIsTaken) {
    if (ProgramPath().empty()) GTEST_SKIP() << WhyNotRun();
    int held = e2e::HoldTransferPort();
    ASSERT_GE(held, 0) << std::strerror(errno);
    fs::path store = fs::path(std::getenv("HOME")) / "store-taken";
    fs::create_directories(store);
    Command receive;
    EXPECT_EQ(RunCommand("taken", {"receive", "--store", store.string()}, &receive, 60), 1);
    EXPECT_NE(ErrorsOf(receive).find("2904"), std::string::npos) << ErrorsOf(receive);
    close(held);
}

// Where this user receives already (another receive, or the window: the same runtime
// folder), a receive finds the role taken and ends with 1, leaving the holder serving.
// It runs in a network namespace of its own, where the port is free: only the role can
// turn it away.
TEST(ReceiveRole, EndsWithOneWhereThisUserReceivesAlready) {
    if (ProgramPath().empty()) GTEST_SKIP() << WhyNotRun();
    const std::string other = "pc-role-" + std::to_string(getpid());
    ASSERT_EQ(e2e::Shell("ip netns add " + other + " && ip -n " + other + " link set lo up"), 0);
    struct Holder {
        const char* name;
        std::vector<std::string> arguments;  // after the store is made
        const char* phrase;
    };
    fs::path store = fs::path(std::getenv("HOME")) / "store-role";
    fs::create_directories(store);
    const Holder holders[] = {
        {"service", {"receive", "--store", store.string()}, "another pelican-courier receive serves this user"},
        // No arguments: the window program, which receives as it starts.
        {"window", {}, "a Pelican Courier window receives for this user"},
    };
    for (const Holder& holder : holders) {
        SCOPED_TRACE(holder.name);
        std::string home = std::string("role-") + holder.name;
        Command first = StartCommand(home, holder.arguments, "", {{"QT_QPA_PLATFORM", "offscreen"}});
        ASSERT_TRUE(AwaitListening(first)) << ErrorsOf(first);
        Command second = StartCommand(home, {"receive", "--store", store.string()}, other);
        EXPECT_EQ(AwaitEnd(second, 60), 1);
        EXPECT_NE(ErrorsOf(second).find(holder.phrase), std::string::npos) << ErrorsOf(second);
        EXPECT_EQ(SocketsInState(first.pid, 2904, "0A"), 1) << "the holder stopped listening";
        kill(first.pid, SIGTERM);
        EXPECT_EQ(AwaitEnd(first, END_SECONDS), 0) << ErrorsOf(first);
    }
    e2e::Shell("ip netns del " + other);
}

}  // namespace
