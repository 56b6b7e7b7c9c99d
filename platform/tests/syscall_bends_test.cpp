// The layer's loops under bent system calls: every send, receive, read and write that
// comes back short or interrupted is carried on to the whole request, a failure of the
// n-th call is reported with what was done before it, and a call that blocks ends when
// its socket is closed (Stop) or, for a file, when it is let go.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing.h"
#include "platform/tests/support/loopback_sockets.h"
#include "platform/winbase.h"
#include "platform/winsock.h"

namespace {

using namespace platform_test;
using platform_testing::SyscallBend;

constexpr int BLOCKED_WAIT_MS = 20000;  // a ceiling for a hang, never a speed figure

SyscallBend ShortCounts(size_t count) {
    SyscallBend bend;
    bend.kind = SyscallBend::SHORT_COUNT;
    bend.count = count;
    bend.times = 0;
    return bend;
}

// Every call fails once with EINTR before it goes through.
SyscallBend InterruptedEach() {
    SyscallBend bend;
    bend.times = 0;
    bend.period = 2;
    return bend;
}

SyscallBend FailNth(int nth, int error) {
    SyscallBend bend;
    bend.error = error;
    bend.first = nth;
    return bend;
}

// Once stopped, the real call meets the shut-down socket, or the call fails with error.
SyscallBend BlockUntilStop(int error = 0) {
    SyscallBend bend;
    bend.kind = SyscallBend::BLOCK;
    bend.error = error;
    return bend;
}

void Bend(platform_testing::Syscall call, const std::vector<SyscallBend>& bends) {
    for (const SyscallBend& bend : bends) platform_testing::BendSyscall(call, bend);
}

std::string Pattern(size_t size) {
    std::string data(size, '\0');
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 131 + (i >> 11));
    return data;
}

// Receives until the peer closes, through the layer's recv.
std::string ReceiveAll(SOCKET s) {
    std::string received;
    std::vector<char> buffer(64 * 1024);
    for (int got; (got = recv(s, buffer.data(), static_cast<int>(buffer.size()), 0)) > 0;)
        received.append(buffer.data(), static_cast<size_t>(got));
    return received;
}

class SyscallBends : public testing::Test {
protected:
    void TearDown() override {
        platform_testing::StraightenSyscalls();
        if (!root.empty()) std::filesystem::remove_all(root);
    }
    std::string Scratch(const std::string& name) {
        if (root.empty()) {
            char pattern[] = "/tmp/pelican_bends_XXXXXX";
            if (::mkdtemp(pattern) != nullptr) root = pattern;
        }
        return root + "/" + name;
    }
    static std::string Contents(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::string root;
};

// The send-all loop and the receive under each bend, both ways at once.
TEST_F(SyscallBends, SendAndReceiveCarryOnThroughShortCountsAndInterruptions) {
    struct Row {
        const char* name;
        std::vector<SyscallBend> send;
        std::vector<SyscallBend> recv;
    };
    const Row rows[] = {
        {"every call interrupted once", {InterruptedEach()}, {InterruptedEach()}},
        {"seven bytes a call", {ShortCounts(7)}, {ShortCounts(7)}},
        {"one byte a send, interrupted receives", {ShortCounts(1)}, {InterruptedEach()}},
        {"4 KiB a call, the third interrupted",
         {ShortCounts(4096), FailNth(3, EINTR)},
         {ShortCounts(4096), FailNth(3, EINTR)}},
    };
    const std::string data = Pattern(300 * 1024 + 5);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Pair pair = Connected();
        ASSERT_NE(pair.server, INVALID_SOCKET);
        Bend(platform_testing::SYSCALL_SEND, row.send);
        Bend(platform_testing::SYSCALL_RECV, row.recv);
        int sent = 0;
        std::thread sender([&] {
            sent = send(pair.client, data.data(), static_cast<int>(data.size()), 0);
            shutdown(pair.client, SD_SEND);
        });
        std::string received = ReceiveAll(pair.server);
        sender.join();
        EXPECT_EQ(sent, static_cast<int>(data.size()));
        EXPECT_TRUE(received == data) << received.size() << " bytes of " << data.size();
        EXPECT_GT(platform_testing::BentSyscalls(platform_testing::SYSCALL_SEND), 0);
        EXPECT_GT(platform_testing::BentSyscalls(platform_testing::SYSCALL_RECV), 0);
        platform_testing::StraightenSyscalls();
        closesocket(pair.client);
        closesocket(pair.server);
    }
}

// A send whose n-th system call fails reports the failure as the connection's.
TEST_F(SyscallBends, SendReportsTheNthCallsFailure) {
    Pair pair = Connected();
    ASSERT_NE(pair.server, INVALID_SOCKET);
    platform_testing::BendSyscall(platform_testing::SYSCALL_SEND, ShortCounts(1000));
    platform_testing::BendSyscall(platform_testing::SYSCALL_SEND, FailNth(4, ECONNRESET));
    const std::string data = Pattern(3000);
    EXPECT_EQ(send(pair.client, data.data(), 3000, 0), 3000);  // calls 1-3
    EXPECT_EQ(send(pair.client, data.data(), 3000, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAECONNRESET);
    closesocket(pair.client);
    closesocket(pair.server);
}

// A send, a receive, an accept or a connect that blocks ends when another thread closes
// its socket, as Stop does, and fails.
TEST_F(SyscallBends, BlockedSocketCallsEndWhenTheSocketIsClosed) {
    const platform_testing::Syscall calls[] = {platform_testing::SYSCALL_SEND, platform_testing::SYSCALL_RECV,
                                               platform_testing::SYSCALL_ACCEPT, platform_testing::SYSCALL_CONNECT};
    for (platform_testing::Syscall call : calls) {
        SCOPED_TRACE(int(call));
        uint16_t port = 0;
        SOCKET listener = Listen(port);
        ASSERT_NE(listener, INVALID_SOCKET);
        Pair pair;
        SOCKET stopped = listener;
        if (call != platform_testing::SYSCALL_ACCEPT) {
            pair.client = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
            if (call != platform_testing::SYSCALL_CONNECT) {
                ASSERT_EQ(ConnectTo(pair.client, port), 0);
                pair.server = accept(listener, nullptr, nullptr);
            }
            stopped = pair.client;
        }
        // A connect whose socket is shut down while it waits fails with ECONNRESET.
        platform_testing::BendSyscall(call, BlockUntilStop(call == platform_testing::SYSCALL_CONNECT ? ECONNRESET : 0));
        bool failed = false;
        std::thread caller([&] {
            char byte = 'x';
            switch (call) {
                case platform_testing::SYSCALL_SEND: failed = send(stopped, &byte, 1, 0) == SOCKET_ERROR; break;
                case platform_testing::SYSCALL_RECV: failed = recv(stopped, &byte, 1, 0) <= 0; break;
                case platform_testing::SYSCALL_ACCEPT:
                    failed = accept(stopped, nullptr, nullptr) == INVALID_SOCKET;
                    break;
                default: failed = ConnectTo(stopped, port) == SOCKET_ERROR; break;
            }
        });
        ASSERT_TRUE(
            platform_testing::PumpUntil([&] { return platform_testing::BlockedSyscalls(call) > 0; }, BLOCKED_WAIT_MS));
        closesocket(stopped);
        caller.join();
        EXPECT_TRUE(failed);
        platform_testing::StraightenSyscalls();
        if (stopped != listener) closesocket(listener);
        closesocket(pair.server);
    }
}

// An accept interrupted by a signal is taken again; any other failure is the caller's
// to judge (the receiver passes over running out of descriptors).
TEST_F(SyscallBends, AcceptRetriesAnInterruptionAndReportsOtherFailures) {
    uint16_t port = 0;
    SOCKET listener = Listen(port);
    ASSERT_NE(listener, INVALID_SOCKET);
    SOCKET client = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    ASSERT_EQ(ConnectTo(client, port), 0);
    platform_testing::BendSyscall(platform_testing::SYSCALL_ACCEPT, FailNth(1, EMFILE));
    EXPECT_EQ(accept(listener, nullptr, nullptr), INVALID_SOCKET);
    EXPECT_EQ(WSAGetLastError(), WSAEMFILE);
    SyscallBend interrupted = FailNth(1, EINTR);
    interrupted.times = 3;
    platform_testing::BendSyscall(platform_testing::SYSCALL_ACCEPT, interrupted);
    SOCKET server = accept(listener, nullptr, nullptr);
    EXPECT_NE(server, INVALID_SOCKET);
    EXPECT_EQ(platform_testing::BentSyscalls(platform_testing::SYSCALL_ACCEPT), 3);
    EXPECT_EQ(send(client, "ok", 2, 0), 2);
    char got[2] = {};
    EXPECT_EQ(recv(server, got, 2, MSG_WAITALL), 2);
    closesocket(server);
    closesocket(client);
    closesocket(listener);
}

// A connect that a signal interrupts goes on in the kernel: its outcome, a connection
// or a refusal, is awaited and reported, even when the wait is interrupted as well.
TEST_F(SyscallBends, InterruptedConnectReportsItsOutcome) {
    for (bool listening : {true, false}) {
        SCOPED_TRACE(listening ? "a listener" : "nothing listening");
        uint16_t port = 0;
        SOCKET listener = Listen(port);
        ASSERT_NE(listener, INVALID_SOCKET);
        if (!listening) closesocket(listener);
        platform_testing::BendSyscall(platform_testing::SYSCALL_CONNECT, FailNth(1, EINTR));
        platform_testing::BendSyscall(platform_testing::SYSCALL_POLL, FailNth(1, EINTR));
        SOCKET client = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        int result = ConnectTo(client, port);
        EXPECT_EQ(platform_testing::BentSyscalls(platform_testing::SYSCALL_CONNECT), 1);
        if (listening) {
            EXPECT_EQ(result, 0);
            SOCKET server = accept(listener, nullptr, nullptr);
            EXPECT_EQ(send(client, "ok", 2, 0), 2);
            char got[2] = {};
            EXPECT_EQ(recv(server, got, 2, MSG_WAITALL), 2);
            closesocket(server);
            closesocket(listener);
        } else {
            EXPECT_EQ(result, SOCKET_ERROR);
            EXPECT_EQ(WSAGetLastError(), WSAECONNREFUSED);
        }
        platform_testing::StraightenSyscalls();
        closesocket(client);
    }
}

// Whether a connect to the port waits for the peer's answer (SYN_SENT) in the kernel.
bool ConnectWaiting(uint16_t port) {
    std::ifstream table("/proc/net/tcp");
    char wanted[16];
    std::snprintf(wanted, sizeof wanted, ":%04X", unsigned(port));
    for (std::string line; std::getline(table, line);) {
        // "sl local_address rem_address st ...": the remote address, then the state.
        size_t remote = line.find(':', line.find(':', line.find(':') + 1) + 1);
        if (remote == std::string::npos) continue;
        size_t remoteEnd = line.find(' ', remote);
        if (line.compare(remoteEnd - 5, 5, wanted) == 0 && line.compare(remoteEnd + 1, 2, "02") == 0) return true;
    }
    return false;
}

// A connect the peer does not answer (its listener's queue is full, so its SYN is
// dropped) waits in the kernel, or in the layer's wait after an interruption; closing
// the socket, as Stop does, ends either wait with a failure, never with a connection.
TEST_F(SyscallBends, ConnectThatHangsEndsWhenTheSocketIsClosed) {
    for (bool interrupted : {false, true}) {
        SCOPED_TRACE(interrupted ? "waiting after an interruption" : "waiting in the connect");
        FullListener full = ListenFull();
        ASSERT_NE(full.queued, INVALID_SOCKET);
        if (interrupted) platform_testing::BendSyscall(platform_testing::SYSCALL_CONNECT, FailNth(1, EINTR));
        SOCKET client = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        int result = 0;
        std::thread caller([&] { result = ConnectTo(client, full.port); });
        ASSERT_TRUE(platform_testing::PumpUntil([&] { return ConnectWaiting(full.port); }, BLOCKED_WAIT_MS));
        closesocket(client);
        caller.join();
        EXPECT_EQ(result, SOCKET_ERROR);
        EXPECT_EQ(platform_testing::BentSyscalls(platform_testing::SYSCALL_CONNECT), interrupted ? 1 : 0);
        platform_testing::StraightenSyscalls();
        CloseFull(full);
    }
}

// ReadFile, WriteFile and WriteFileAt carry out the whole request through short counts
// and interruptions.
TEST_F(SyscallBends, FileLoopsCarryOnThroughShortCountsAndInterruptions) {
    struct Row {
        const char* name;
        std::vector<SyscallBend> bends;
    };
    const Row rows[] = {
        {"every call interrupted once", {InterruptedEach()}},
        {"333 bytes a call", {ShortCounts(333)}},
        {"1000 bytes a call, the second interrupted", {ShortCounts(1000), FailNth(2, EINTR)}},
    };
    const std::string data = Pattern(200 * 1024 + 7);
    const std::string path = Scratch("content");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (auto call :
             {platform_testing::SYSCALL_WRITE, platform_testing::SYSCALL_PWRITE, platform_testing::SYSCALL_READ})
            Bend(call, row.bends);
        HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        const DWORD half = DWORD(data.size() / 2);
        DWORD written = 0;
        EXPECT_TRUE(WriteFile(file, data.data(), half, &written, nullptr));
        EXPECT_EQ(written, half);
        // The second half at its offset, the first half's last bytes again over themselves.
        EXPECT_TRUE(WriteFileAt(file, data.data() + half - 10, DWORD(data.size()) - half + 10, half - 10, &written));
        EXPECT_EQ(written, DWORD(data.size()) - half + 10);
        CloseHandle(file);
        EXPECT_TRUE(Contents(path) == data);

        file = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        std::string read(data.size() + 100, '\0');
        DWORD got = 0;
        EXPECT_TRUE(ReadFile(file, read.data(), DWORD(read.size()), &got, nullptr));
        read.resize(got);
        EXPECT_TRUE(read == data) << got << " bytes of " << data.size();
        CloseHandle(file);
        for (auto call :
             {platform_testing::SYSCALL_WRITE, platform_testing::SYSCALL_PWRITE, platform_testing::SYSCALL_READ})
            EXPECT_GT(platform_testing::BentSyscalls(call), 0);
        platform_testing::StraightenSyscalls();
    }
}

// An open that a signal interrupts is made again; one that fails says why.
TEST_F(SyscallBends, OpenRetriesAnInterruptionAndReportsOtherFailures) {
    const std::string path = Scratch("opened");
    platform_testing::BendSyscall(platform_testing::SYSCALL_OPEN, FailNth(1, EINTR));
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    EXPECT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
    // Counted from the first bend: the interrupted call, its retry, then this one.
    platform_testing::BendSyscall(platform_testing::SYSCALL_OPEN, FailNth(3, EACCES));
    EXPECT_EQ(CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    EXPECT_EQ(platform_testing::BentSyscalls(platform_testing::SYSCALL_OPEN), 2);
}

// A write whose n-th call fails, or takes nothing (a full disk), reports the bytes that
// went before it.
TEST_F(SyscallBends, FileWriteReportsTheNthCallsFailureWithWhatWasWritten) {
    struct Row {
        const char* name;
        SyscallBend bend;
        DWORD error;
    };
    SyscallBend takesNothing = ShortCounts(0);
    takesNothing.first = 3;
    const Row rows[] = {
        {"the third call fails", FailNth(3, EIO), 31},
        {"the third call takes nothing", takesNothing, 112},
    };
    const std::string data = Pattern(10000);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (bool at : {false, true}) {
            HANDLE file = CreateFileA(Scratch("full").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
            ASSERT_NE(file, INVALID_HANDLE_VALUE);
            platform_testing::BendSyscall(platform_testing::SYSCALL_WRITE, ShortCounts(1000));
            platform_testing::BendSyscall(platform_testing::SYSCALL_PWRITE, ShortCounts(1000));
            platform_testing::BendSyscall(at ? platform_testing::SYSCALL_PWRITE : platform_testing::SYSCALL_WRITE,
                                          row.bend);
            DWORD written = 0;
            BOOL done = at ? WriteFileAt(file, data.data(), DWORD(data.size()), 0, &written)
                           : WriteFile(file, data.data(), DWORD(data.size()), &written, nullptr);
            EXPECT_FALSE(done);
            EXPECT_EQ(GetLastError(), row.error);
            EXPECT_EQ(written, 2 * 1000u);
            platform_testing::StraightenSyscalls();
            CloseHandle(file);
        }
    }
}

// A read or write that blocks is let go; closing its handle meanwhile returns at once,
// and the call still finishes on its own file.
TEST_F(SyscallBends, BlockedFileCallsFinishOnTheirOwnFileOnceLetGo) {
    const std::string data = Pattern(64 * 1024);
    const std::string path = Scratch("blocked");
    for (auto call :
         {platform_testing::SYSCALL_WRITE, platform_testing::SYSCALL_PWRITE, platform_testing::SYSCALL_READ}) {
        SCOPED_TRACE(int(call));
        HANDLE file = call == platform_testing::SYSCALL_READ
                          ? CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr)
                          : CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        platform_testing::BendSyscall(call, BlockUntilStop());
        std::string read(data.size(), '\0');
        BOOL done = FALSE;
        DWORD moved = 0;
        std::thread caller([&] {
            if (call == platform_testing::SYSCALL_READ)
                done = ReadFile(file, read.data(), DWORD(read.size()), &moved, nullptr);
            else if (call == platform_testing::SYSCALL_WRITE)
                done = WriteFile(file, data.data(), DWORD(data.size()), &moved, nullptr);
            else
                done = WriteFileAt(file, data.data(), DWORD(data.size()), 0, &moved);
        });
        ASSERT_TRUE(
            platform_testing::PumpUntil([&] { return platform_testing::BlockedSyscalls(call) > 0; }, BLOCKED_WAIT_MS));
        EXPECT_TRUE(CloseHandle(file));
        platform_testing::ReleaseBlockedSyscalls();
        caller.join();
        EXPECT_TRUE(done);
        EXPECT_EQ(moved, DWORD(data.size()));
        if (call == platform_testing::SYSCALL_READ) {
            EXPECT_TRUE(read == data);
        }
        EXPECT_TRUE(Contents(path) == data);
        platform_testing::StraightenSyscalls();
    }
}

}  // namespace
