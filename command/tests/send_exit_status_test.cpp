// `pelican-courier send`'s exit status and message, one row per way a batch ends, each
// against a peer made from the test's own bytes in the test's own network namespace:
// 0 for a batch that arrived whole and was closed in order, 1 for one that ended short
// once connected, 2 for one that made no connection and for a usage error; standard
// error names the reason in words.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <fstream>
#include <thread>

#include "command/tests/support/command_process.h"
#include "tests/e2e/tests/support/hosts.h"
#include "transfer/tests/support/raw_peer.h"

namespace fs = std::filesystem;
using namespace command_test;
using namespace transfer_test;

namespace {

// Given no route but an "unreachable" one, a connect fails at once with "no route to
// host" (a blackhole route would fail it with EINVAL, which no network gives).
constexpr const char* UNREACHABLE = "10.9.9.9";
// The addresses of the peers that answer no connect: a listener whose queue is full
// drops every opening, as a vanished host does (the connect waits its whole limit).
constexpr const char* SILENT = "127.0.0.2";

enum Peer {
    PEER_NONE,           // nothing listens
    PEER_READS_ALL,      // reads the whole stream, closes in order
    PEER_BUSY,           // reads the opening header, resets (a receiver busy with another batch)
    PEER_NOT_STORED,     // reads the whole stream, resets (it did not store all of it)
    PEER_READS_NOTHING,  // accepts and reads nothing
    PEER_NEVER_ACCEPTS,  // answers no connect
};

struct Row {
    const char* name;
    Peer peer;
    const char* to;   // --to
    size_t size;      // the file's size
    bool unreadable;  // the folder holds a FIFO too, which the sender leaves out
    bool interrupt;   // SIGINT once connecting (PEER_NEVER_ACCEPTS) or connected
    int status;
    const char* phrase;  // in the standard error
};

void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

const Row ROWS[] = {
    {"whole", PEER_READS_ALL, "127.0.0.1", 300000, false, false, 0, ""},
    {"busy", PEER_BUSY, "127.0.0.1", 16u << 20, false, false, 1,
     "the receiver did not store the whole batch (busy, out of space, or no store folder)"},
    {"not_stored", PEER_NOT_STORED, "127.0.0.1", 3000, false, false, 1,
     "the receiver did not store the whole batch (busy, out of space, or no store folder)"},
    {"unreadable_file", PEER_READS_ALL, "127.0.0.1", 3000, true, false, 1,
     "left out, as they could not be read: 1 file"},
    {"interrupt_after_connecting", PEER_READS_NOTHING, "127.0.0.1", 3000, false, true, 1, "stopped: "},
    {"refused", PEER_NONE, "127.0.0.1", 5, false, false, 2, "nobody is receiving on 127.0.0.1 (connection refused)"},
    {"unreachable", PEER_NONE, UNREACHABLE, 5, false, false, 2, "10.9.9.9 cannot be reached (host unreachable)"},
    {"bad_name", PEER_NONE, "nohost.invalid", 5, false, false, 2,
     "nohost.invalid is neither an IPv4 address nor a known name"},
    {"interrupt_before_connecting", PEER_NEVER_ACCEPTS, SILENT, 5, false, true, 2,
     "stopped before a connection was made"},
};

class SendExitStatus : public testing::TestWithParam<Row> {
protected:
    static void SetUpTestSuite() {
        if (!ProgramPath().empty()) {
            ASSERT_EQ(e2e::Shell(std::string("ip route add unreachable ") + UNREACHABLE + "/32"), 0);
        }
    }
    static void TearDownTestSuite() {
        if (!ProgramPath().empty()) e2e::Shell(std::string("ip route del unreachable ") + UNREACHABLE + "/32");
    }
};

TEST_P(SendExitStatus, SaysHowTheBatchEnded) {
    if (ProgramPath().empty()) GTEST_SKIP() << WhyNotRun();
    const Row& row = GetParam();
    fs::path folder = fs::path(std::getenv("HOME")) / (std::string("chosen-") + row.name);
    fs::create_directories(folder);
    std::ofstream(folder / "a.bin", std::ios::binary) << std::string(row.size, 'a');
    if (row.unreadable) {
        ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
    }

    RawListener listener;
    if (row.peer != PEER_NONE) {
        listener = ListenRaw(row.to, row.peer == PEER_NEVER_ACCEPTS ? 0 : 4);
        ASSERT_GE(listener.fd, 0);
    }
    if (row.peer == PEER_NEVER_ACCEPTS) {
        ASSERT_TRUE(FillBacklog(listener));
    }
    // The queue's own filler waits in its opening too: the command's is the one more.
    const int openingBefore = SocketsInState(0, 2904, "02");
    std::atomic<bool> accepted{false}, over{false};
    std::string received;
    std::thread peer([&] {
        if (row.peer == PEER_NONE || row.peer == PEER_NEVER_ACCEPTS) return;
        int fd = AcceptRaw(listener);
        accepted.store(true);
        if (fd < 0) return;
        if (row.peer == PEER_READS_ALL || row.peer == PEER_NOT_STORED) received = ReceiveRawUntilEnd(fd);
        if (row.peer == PEER_BUSY) {
            char opening[32];
            ::recv(fd, opening, sizeof opening, MSG_WAITALL);
        }
        if (row.peer == PEER_READS_NOTHING)
            while (!over.load()) usleep(5000);
        if (row.peer == PEER_BUSY || row.peer == PEER_NOT_STORED) {
            ResetClose(fd);
        } else {
            RawClose(fd);
        }
    });

    Command send = StartCommand(row.name, {"send", "--to", row.to, folder.string()});
    if (row.interrupt) {
        // SIGINT once the command is in its connect (one more opening in the namespace),
        // or once the peer has its connection.
        bool ready = false;
        for (int i = 0; i < 6000 && !ready; ++i) {
            ready = row.peer == PEER_NEVER_ACCEPTS ? SocketsInState(0, 2904, "02") > openingBefore : accepted.load();
            if (!ready) usleep(10000);
        }
        EXPECT_TRUE(ready) << "the command did not come to its connect";
        kill(send.pid, SIGINT);
    }
    int status = AwaitEnd(send, 120);
    over.store(true);
    if (row.peer == PEER_NEVER_ACCEPTS) CloseRaw(listener);  // before the join: nothing to accept
    peer.join();
    if (listener.fd >= 0) CloseRaw(listener);

    std::string errors = ErrorsOf(send);
    EXPECT_EQ(status, row.status) << "standard error: " << errors;
    EXPECT_NE(errors.find(row.phrase), std::string::npos) << "standard error: " << errors;
    if (row.status == 0) {
        EXPECT_EQ(received.substr(received.size() - std::min(received.size(), row.size)), std::string(row.size, 'a'));
    }
}

INSTANTIATE_TEST_SUITE_P(Ends, SendExitStatus, testing::ValuesIn(ROWS),
                         [](const testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

// A usage error ends with 2 before anything is sent: nothing connects to the listener.
TEST(SendUsage, AUsageErrorEndsWithTwoAndSendsNothing) {
    if (ProgramPath().empty()) GTEST_SKIP() << WhyNotRun();
    RawListener listener = ListenRaw("127.0.0.1", 4);
    ASSERT_GE(listener.fd, 0);
    const std::vector<std::vector<std::string>> lines = {
        {"send"}, {"send", "--to"}, {"send", "--to", "127.0.0.1"}, {"send", "--bogus", "x"}};
    for (const std::vector<std::string>& line : lines) {
        std::string shown;
        for (const std::string& word : line) shown += word + " ";
        SCOPED_TRACE(shown);
        Command run;
        EXPECT_EQ(RunCommand("usage", line, &run), 2);
        EXPECT_FALSE(ErrorsOf(run).empty());
    }
    EXPECT_EQ(SocketsInState(0, 2904, "01"), 0);
    CloseRaw(listener);
}

}  // namespace
