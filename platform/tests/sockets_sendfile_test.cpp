// Sending a file's contents straight from the file to a connection, on loopback.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>

#include "platform/testing.h"
#include "platform/winbase.h"
#include "platform/winsock.h"

namespace fs = std::filesystem;

namespace {

// Sends a file of known bytes over a loopback TCP connection with TransmitFileBytes and compares
// what arrives, then checks the error codes of failing sends. The fixture writes the file,
// connects the pair and opens the file; the client end sends while a second thread drains the
// server end. The file handle's position is shared state that each transfer moves on. The sender
// must shut down its side before joining the reader, which stops only at the end of the stream.
struct Pair {
    SOCKET client = INVALID_SOCKET;
    SOCKET server = INVALID_SOCKET;
};

// A connected pair on 127.0.0.1 at a port the system chose.
Pair Connected() {
    Pair pair;
    SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = inet_addr("127.0.0.1");
    int length = sizeof address;
    auto* any = reinterpret_cast<sockaddr*>(&address);
    // The port is left at zero for bind to choose; getsockname writes the real one into the same
    // address, which connect then uses.
    if (bind(listener, any, sizeof address) == 0 && listen(listener, 1) == 0 &&
        getsockname(listener, any, &length) == 0) {
        pair.client = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        // The listen queue completes the connection before accept is called, so one thread can do
        // both. On failure server stays INVALID_SOCKET, which SetUp checks.
        if (connect(pair.client, any, sizeof address) == 0) pair.server = accept(listener, nullptr, nullptr);
    }
    closesocket(listener);
    return pair;
}

std::string ReceiveAll(SOCKET s) {
    std::string bytes;
    char piece[65536];
    for (int got; (got = recv(s, piece, int(sizeof piece), 0)) > 0;) bytes.append(piece, size_t(got));
    return bytes;
}

class SocketsSendfile : public testing::Test {
protected:
    void SetUp() override {
        std::random_device random;
        path = fs::temp_directory_path() / ("pelican-sendfile-" + std::to_string(random()));
        // 3145735 bytes, so 145735 remain after the 3000000 that the stepped test sends.
        content.resize(3 * 1024 * 1024 + 7);
        // The fixed seed gives the same bytes in every run; only the file name is random.
        std::mt19937 bytes(5);
        for (char& c : content) c = char(bytes());
        std::ofstream(path, std::ios::binary) << content;
        pair = Connected();
        ASSERT_NE(pair.server, INVALID_SOCKET);
        file = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
    }
    void TearDown() override {
        platform_testing::SetFaultHook(nullptr);
        CloseHandle(file);
        closesocket(pair.client);
        closesocket(pair.server);
        fs::remove(path);
    }

    fs::path path;
    std::string content;
    Pair pair;
    HANDLE file = INVALID_HANDLE_VALUE;
};

TEST_F(SocketsSendfile, SendsTheFileFromItsPositionOnInSteps) {
    std::string received;
    // Reads alongside the sends, which could otherwise wait for ever once the socket buffers are
    // full.
    std::thread peer([&] { received = ReceiveAll(pair.server); });
    // The first step from the start, the second from where the first ended, then what a
    // read takes up after them.
    EXPECT_TRUE(TransmitFileBytes(pair.client, file, 1000000));
    // The count is a length, not an end offset: this step covers bytes 1000000 to 2999999.
    EXPECT_TRUE(TransmitFileBytes(pair.client, file, 2000000));
    EXPECT_TRUE(TransmitFileBytes(pair.client, file, 0));
    char rest[16];
    DWORD read = 0;
    EXPECT_TRUE(ReadFile(file, rest, 16, &read, nullptr));
    EXPECT_EQ(std::string(rest, read), content.substr(3000000, 16));
    shutdown(pair.client, SD_SEND);
    peer.join();
    // Compared inside EXPECT_TRUE so that a failure doesn't print megabytes of binary data.
    EXPECT_TRUE(received == content.substr(0, 3000000));
}

TEST_F(SocketsSendfile, FailsWhenTheFileEndsFirstOrTheConnectionIsGone) {
    std::thread peer([&] { ReceiveAll(pair.server); });
    // One byte more than the file holds. The reader drains whatever was sent before the end was
    // met.
    EXPECT_FALSE(TransmitFileBytes(pair.client, file, int64_t(content.size()) + 1));
    EXPECT_EQ(WSAGetLastError(), WSAEINVAL);
    shutdown(pair.client, SD_SEND);
    peer.join();

    // A peer that has gone: an error, and no SIGPIPE ends the run.
    closesocket(pair.server);
    // Keeps TearDown from closing the same socket number again.
    pair.server = INVALID_SOCKET;
    bool sent = true;
    for (int i = 0; i < 50 && sent; ++i) {
        // A new handle starts at position zero; reusing one could fail because the file has ended,
        // which gives WSAEINVAL instead.
        HANDLE again =
            CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        sent = TransmitFileBytes(pair.client, again, int64_t(content.size()));
        CloseHandle(again);
    }
    EXPECT_FALSE(sent);
    EXPECT_EQ(WSAGetLastError(), WSAECONNRESET);
}

TEST_F(SocketsSendfile, CountsAsASendAndAFileReadForTheFaultHook) {
    for (platform_testing::PlatformCall failing : {platform_testing::CALL_SEND, platform_testing::CALL_READ_FILE}) {
        platform_testing::SetFaultHook(
            [&](platform_testing::PlatformCall call) { return call == failing ? EPIPE : 0; });
        EXPECT_FALSE(TransmitFileBytes(pair.client, file, 10)) << failing;
        // The same EPIPE is reported differently by its source: a failed send is a lost
        // connection, a failed file read an invalid argument.
        EXPECT_EQ(WSAGetLastError(), failing == platform_testing::CALL_SEND ? WSAECONNRESET : WSAEINVAL);
    }
    // Cleared first, so that WSAEBADF below comes from the invalid socket.
    platform_testing::SetFaultHook(nullptr);
    EXPECT_FALSE(TransmitFileBytes(INVALID_SOCKET, file, 10));
    EXPECT_EQ(WSAGetLastError(), WSAEBADF);
}

}  // namespace
