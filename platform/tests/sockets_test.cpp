// The layer's sockets on loopback: whole sends, waking blocked calls (a connect among
// them) by closing, Winsock error numbers, bytes waiting, address texts, name look-up
// and the fault hook.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing.h"
#include "platform/tests/support/loopback_sockets.h"
#include "platform/winbase.h"
#include "platform/winsock.h"

namespace {

using namespace platform_test;

class Sockets : public testing::Test {
protected:
    void TearDown() override { platform_testing::SetFaultHook(nullptr); }
};

TEST_F(Sockets, SendCarriesOutTheWholeBuffer) {
    Pair pair = Connected();
    ASSERT_NE(pair.server, INVALID_SOCKET);
    std::string data(16 * 1024 * 1024, '\0');
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i ^ (i >> 9));
    int sent = 0;
    std::thread sender([&] {
        sent = send(pair.client, data.data(), static_cast<int>(data.size()), 0);
        closesocket(pair.client);
    });
    std::string received;
    std::vector<char> buffer(1000);  // a slow reader in small pieces: the send runs far ahead of it
    for (int got; (got = recv(pair.server, buffer.data(), static_cast<int>(buffer.size()), 0)) > 0;)
        received.append(buffer.data(), static_cast<size_t>(got));
    sender.join();
    EXPECT_EQ(sent, static_cast<int>(data.size()));
    EXPECT_TRUE(received == data);
    closesocket(pair.server);
}

TEST_F(Sockets, ClosingWakesCallsBlockedInOtherThreads) {
    Pair pair = Connected();
    ASSERT_NE(pair.server, INVALID_SOCKET);
    std::atomic<int> received{1234};
    std::thread reader([&] {
        char byte;
        received = recv(pair.server, &byte, 1, 0);
    });
    Sleep(50);  // lets the reader block (the outcome does not depend on it)
    EXPECT_EQ(closesocket(pair.server), 0);
    reader.join();  // would hang if the recv stayed blocked
    EXPECT_LE(received.load(), 0);
    closesocket(pair.client);

    uint16_t port = 0;
    SOCKET listener = Listen(port);
    ASSERT_NE(listener, INVALID_SOCKET);
    std::atomic<SOCKET> accepted{0};
    std::thread acceptor([&] { accepted = accept(listener, nullptr, nullptr); });
    Sleep(50);
    EXPECT_EQ(closesocket(listener), 0);
    acceptor.join();
    EXPECT_EQ(accepted.load(), INVALID_SOCKET);

    // A connect that gets no answer: the listener's queue of one is taken, so the system
    // drops every further opening, as a vanished host does.
    FullListener full = ListenFull();
    ASSERT_NE(full.queued, INVALID_SOCKET);
    SOCKET waiting = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    std::atomic<int> connected{1234};
    std::thread connector([&] { connected = ConnectTo(waiting, full.port); });
    Sleep(50);
    EXPECT_EQ(closesocket(waiting), 0);
    connector.join();
    EXPECT_EQ(connected.load(), SOCKET_ERROR);
    CloseFull(full);
}

// How the peer sees the end of a connection: 0 after an orderly close, the error of a
// reset. The peer has sent bytes the other side never read, as a receiver that stops
// reading leaves them.
int PeerSeesAtEnd(SOCKET peer) {
    DWORD wait = 10000;
    setsockopt(peer, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&wait), sizeof wait);
    char byte;
    int got = recv(peer, &byte, 1, 0);
    return got == 0 ? 0 : WSAGetLastError();
}

// A reset must reach the peer however the socket ends, also while another thread is
// blocked receiving on it; closesocket's shutdown sends a FIN first, after which even a
// linger time of 0 lets the peer see an orderly close.
TEST_F(Sockets, AbortSocketEndsTheConnectionWithAReset) {
    struct Case {
        const char* name;
        bool abortive;
        bool blockedReader;
        bool lingerZero;
        int seen;
    } cases[] = {
        {"abort", true, false, false, WSAECONNRESET},
        {"abort under a blocked receive", true, true, false, WSAECONNRESET},
        {"closesocket with linger 0", false, false, true, 0},
        {"closesocket", false, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pair pair = Connected();
        ASSERT_NE(pair.server, INVALID_SOCKET);
        if (c.lingerZero) {
            linger setting{1, 0};
            ASSERT_EQ(
                setsockopt(pair.server, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&setting), sizeof setting),
                0);
        }
        std::atomic<int> received{1234};
        std::thread reader;
        if (c.blockedReader) {
            reader = std::thread([&] {
                char byte;
                received = recv(pair.server, &byte, 1, 0);
            });
            Sleep(50);  // lets the reader block (the outcome does not depend on it)
        }
        EXPECT_EQ(c.abortive ? AbortSocket(pair.server) : closesocket(pair.server), 0);
        if (reader.joinable()) reader.join();  // would hang if the recv stayed blocked
        if (c.blockedReader) {
            EXPECT_LE(received.load(), 0);
        }
        EXPECT_EQ(PeerSeesAtEnd(pair.client), c.seen);
        closesocket(pair.client);
    }
    EXPECT_EQ(AbortSocket(INVALID_SOCKET), SOCKET_ERROR);
}

// Stop closes a connection that a worker still holds the number of. The next
// connection may get the same descriptor from the system; the worker's next call on its
// old number must fail, not read the new connection's stream.
TEST_F(Sockets, AClosedNumberNamesNoLaterSocket) {
    Pair old = Connected();
    ASSERT_NE(old.server, INVALID_SOCKET);
    EXPECT_EQ(closesocket(old.server), 0);
    EXPECT_EQ(closesocket(old.server), SOCKET_ERROR) << "closed once only";
    Pair next = Connected();
    ASSERT_NE(next.server, INVALID_SOCKET);
    EXPECT_NE(next.server, old.server);
    DWORD timeout = 2000;  // a stolen byte would otherwise leave the last recv waiting
    setsockopt(next.server, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
    ASSERT_EQ(send(next.client, "x", 1, 0), 1);
    char byte = 0;
    EXPECT_EQ(recv(old.server, &byte, 1, 0), SOCKET_ERROR);
    EXPECT_EQ(send(old.server, "y", 1, 0), SOCKET_ERROR);
    EXPECT_EQ(recv(next.server, &byte, 1, 0), 1);
    EXPECT_EQ(byte, 'x');
    for (SOCKET s : {old.client, next.client, next.server}) closesocket(s);
}

// Waits (within a generous bound) until PendingSendBytes(s) gives an answer that done
// accepts.
bool PendingBecomes(SOCKET s, const std::function<bool(int)>& done) {
    for (int i = 0; i < 5000 && !done(PendingSendBytes(s)); ++i) Sleep(1);
    return done(PendingSendBytes(s));
}

TEST_F(Sockets, PendingSendBytesCountsWhatHasNotArrivedAndFailsWhenItNeverWill) {
    // Bytes taken by the peer's system are no longer on their way, and an orderly end
    // afterwards changes nothing.
    Pair pair = Connected();
    ASSERT_NE(pair.server, INVALID_SOCKET);
    EXPECT_EQ(PendingSendBytes(pair.client), 0);
    ASSERT_EQ(send(pair.client, "abc", 3, 0), 3);
    EXPECT_TRUE(PendingBecomes(pair.client, [](int n) { return n == 0; }));
    char buffer[8];
    ASSERT_EQ(recv(pair.server, buffer, 3, MSG_WAITALL), 3);
    ASSERT_EQ(shutdown(pair.client, SD_SEND), 0);
    EXPECT_EQ(recv(pair.server, buffer, sizeof buffer, 0), 0);
    EXPECT_EQ(closesocket(pair.server), 0);
    EXPECT_EQ(recv(pair.client, buffer, sizeof buffer, 0), 0);
    EXPECT_EQ(PendingSendBytes(pair.client), 0);
    closesocket(pair.client);
    EXPECT_EQ(PendingSendBytes(pair.client), SOCKET_ERROR) << "a closed number";

    // A peer that takes nothing: the bytes wait, until it resets the connection.
    Pair silent = Connected();
    ASSERT_NE(silent.server, INVALID_SOCKET);
    std::string lot(32u << 20, 'x');
    std::thread sender([&] { send(silent.client, lot.data(), int(lot.size()), 0); });
    EXPECT_TRUE(PendingBecomes(silent.client, [](int n) { return n > 0; }));
    EXPECT_EQ(closesocket(silent.server), 0);  // with bytes unread: a reset
    sender.join();
    EXPECT_EQ(PendingSendBytes(silent.client), SOCKET_ERROR);
    closesocket(silent.client);
}

TEST_F(Sockets, WaitReadableTakesNothingOfWhatCame) {
    Pair pair = Connected();
    ASSERT_NE(pair.server, INVALID_SOCKET);
    EXPECT_EQ(WaitReadable(pair.server, 10), 0) << "nothing came";
    ASSERT_EQ(send(pair.client, "a", 1, 0), 1);
    EXPECT_EQ(WaitReadable(pair.server, 60000), 1);
    EXPECT_EQ(WaitReadable(pair.server, 60000), 1) << "the byte is still there";
    char byte = 0;
    EXPECT_EQ(recv(pair.server, &byte, 1, 0), 1);
    EXPECT_EQ(byte, 'a');
    ASSERT_EQ(shutdown(pair.client, SD_SEND), 0);
    EXPECT_EQ(WaitReadable(pair.server, 60000), 1);
    EXPECT_EQ(recv(pair.server, &byte, 1, 0), 0);
    closesocket(pair.client);
    closesocket(pair.server);

    // Closed from another thread while it waits, as Stop does.
    Pair waiting = Connected();
    ASSERT_NE(waiting.server, INVALID_SOCKET);
    std::atomic<int> ready{1234};
    std::thread waiter([&] { ready = WaitReadable(waiting.server, 60000); });
    Sleep(50);
    EXPECT_EQ(closesocket(waiting.server), 0);
    waiter.join();
    EXPECT_EQ(ready.load(), 1);
    EXPECT_EQ(WaitReadable(waiting.server, 0), SOCKET_ERROR) << "a closed number";
    closesocket(waiting.client);
}

TEST_F(Sockets, FailuresGiveWinsockNumbers) {
    // A port that is bound but not listening refuses connections.
    SOCKET bound = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address = Loopback(0);
    int length = sizeof address;
    ASSERT_EQ(bind(bound, AsAddress(address), sizeof address), 0);
    ASSERT_EQ(getsockname(bound, AsAddress(address), &length), 0);
    SOCKET client = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    EXPECT_EQ(connect(client, AsAddress(address), sizeof address), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAECONNREFUSED);
    closesocket(client);

    // The same address twice, without SO_REUSEADDR asked for.
    SOCKET second = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    EXPECT_EQ(bind(second, AsAddress(address), sizeof address), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEADDRINUSE);
    closesocket(second);
    closesocket(bound);

    // Sending to a peer that has gone: an error, and no SIGPIPE ends the run.
    Pair pair = Connected();
    ASSERT_NE(pair.server, INVALID_SOCKET);
    closesocket(pair.server);
    std::string block(65536, 'x');
    int result = 0;
    for (int i = 0; i < 100 && result != SOCKET_ERROR; ++i)
        result = send(pair.client, block.data(), static_cast<int>(block.size()), 0);
    EXPECT_EQ(result, SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAECONNRESET);
    closesocket(pair.client);
}

TEST_F(Sockets, ReceiveTimeoutIsInMilliseconds) {
    Pair pair = Connected();
    ASSERT_NE(pair.server, INVALID_SOCKET);
    DWORD timeout = 30;
    ASSERT_EQ(setsockopt(pair.server, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout),
              0);
    char byte;
    EXPECT_EQ(recv(pair.server, &byte, 1, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAETIMEDOUT);
    closesocket(pair.server);
    closesocket(pair.client);
}

// FIONREAD counts the bytes that arrived and were not yet received; accept gives the
// peer's address.
TEST_F(Sockets, TellsBytesWaitingAndThePeersAddress) {
    uint16_t port = 0;
    SOCKET listener = Listen(port);
    ASSERT_NE(listener, INVALID_SOCKET);
    SOCKET client = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in from = Loopback(0);
    from.sin_addr.s_addr = inet_addr("127.0.0.7");
    ASSERT_EQ(bind(client, AsAddress(from), sizeof from), 0);
    sockaddr_in to = Loopback(port);
    ASSERT_EQ(connect(client, AsAddress(to), sizeof to), 0);
    sockaddr_in peer{};
    int length = sizeof peer;
    SOCKET server = accept(listener, AsAddress(peer), &length);
    ASSERT_NE(server, INVALID_SOCKET);
    EXPECT_EQ(length, int(sizeof peer));
    EXPECT_EQ(peer.sin_addr.s_addr, inet_addr("127.0.0.7"));

    unsigned long waiting = 99;
    EXPECT_EQ(ioctlsocket(server, FIONREAD, &waiting), 0);
    EXPECT_EQ(waiting, 0u);
    ASSERT_EQ(send(client, "abcde", 5, 0), 5);
    // Loopback delivers at once, but the count is read until it shows.
    for (int i = 0; i < 1000 && waiting == 0; ++i, Sleep(1)) ioctlsocket(server, FIONREAD, &waiting);
    EXPECT_EQ(waiting, 5u);
    char buffer[2];
    ASSERT_EQ(recv(server, buffer, 2, 0), 2);
    EXPECT_EQ(ioctlsocket(server, FIONREAD, &waiting), 0);
    EXPECT_EQ(waiting, 3u);
    EXPECT_EQ(ioctlsocket(server, 12345, &waiting), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEINVAL);
    closesocket(server);
    EXPECT_EQ(ioctlsocket(server, FIONREAD, &waiting), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEBADF);
    closesocket(client);
    closesocket(listener);
}

// A listener whose queue is full drops the next connection's attempts, so that connect
// would wait for the system's own timeout (minutes); the send timeout ends it first.
TEST_F(Sockets, SendTimeoutBoundsConnect) {
    FullListener full = ListenFull();
    ASSERT_NE(full.queued, INVALID_SOCKET);

    SOCKET waiting = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    DWORD timeout = 100;
    ASSERT_EQ(setsockopt(waiting, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout), 0);
    EXPECT_EQ(ConnectTo(waiting, full.port), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAETIMEDOUT);
    closesocket(waiting);
    CloseFull(full);
}

TEST_F(Sockets, FaultHookFailsSendsAndLookUps) {
    Pair pair = Connected();
    ASSERT_NE(pair.server, INVALID_SOCKET);
    platform_testing::SetFaultHook(
        [](platform_testing::PlatformCall call) { return call == platform_testing::CALL_SEND ? ECONNRESET : 0; });
    EXPECT_EQ(send(pair.client, "abc", 3, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAECONNRESET);
    platform_testing::SetFaultHook([](platform_testing::PlatformCall call) {
        return call == platform_testing::CALL_RECV || call == platform_testing::CALL_CONNECT ? ETIMEDOUT : 0;
    });
    EXPECT_EQ(send(pair.client, "abc", 3, 0), 3);  // nothing went out before
    char buffer[8];
    EXPECT_EQ(recv(pair.server, buffer, sizeof buffer, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAETIMEDOUT);
    SOCKET other = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address = Loopback(1);
    EXPECT_EQ(connect(other, AsAddress(address), sizeof address), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAETIMEDOUT);
    closesocket(other);

    platform_testing::SetFaultHook(
        [](platform_testing::PlatformCall call) { return call == platform_testing::CALL_SOCKET ? EMFILE : 0; });
    EXPECT_EQ(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP), INVALID_SOCKET);
    EXPECT_EQ(WSAGetLastError(), WSAEMFILE);

    platform_testing::SetFaultHook(
        [](platform_testing::PlatformCall call) { return call == platform_testing::CALL_RESOLVE ? EAGAIN : 0; });
    in_addr found{};
    EXPECT_EQ(ResolveHostIPv4("localhost", &found), WSAHOST_NOT_FOUND);
    EXPECT_EQ(WSAGetLastError(), WSAHOST_NOT_FOUND);

    platform_testing::SetFaultHook(nullptr);
    ASSERT_EQ(recv(pair.server, buffer, sizeof buffer, 0), 3);
    EXPECT_EQ(std::string(buffer, 3), "abc");
    closesocket(pair.server);
    closesocket(pair.client);
}

TEST_F(Sockets, NamesAndAddressTexts) {
    in_addr found{};
    ASSERT_EQ(ResolveHostIPv4("localhost", &found), 0);
    char text[16];
    EXPECT_STREQ(inet_ntoa_r(found, text), "127.0.0.1");
    EXPECT_EQ(ResolveHostIPv4("", &found), WSAHOST_NOT_FOUND);

    struct Case {
        const char* text;
        uint32_t hostOrder;
    };
    const Case cases[] = {
        {"192.168.1.20", 0xC0A80114u},
        {"0.0.0.0", 0},
        {"239.123.126.129", 0xEF7B7E81u},
        {"255.255.255.255", INADDR_NONE},
        {"", INADDR_NONE},
        {"192.168.1", INADDR_NONE},
        {"192.168.1.256", INADDR_NONE},
        {"192.168.1.20 ", INADDR_NONE},
        {"0x7f.0.0.1", INADDR_NONE},
        {"host", INADDR_NONE},
    };
    for (const auto& c : cases) EXPECT_EQ(ntohl(inet_addr(c.text)), c.hostOrder) << c.text;
    in_addr address{htonl(0xC0A80114u)};
    EXPECT_STREQ(inet_ntoa_r(address, text), "192.168.1.20");
    address.s_addr = htonl(0xFFFFFFFFu);
    EXPECT_STREQ(inet_ntoa_r(address, text), "255.255.255.255");
}

}  // namespace
