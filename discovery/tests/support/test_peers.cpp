/*
 * Plays the other machines of a discovery exchange: it builds datagrams, sends them to the group
 * from a chosen address, and collects the TCP streams that arrive on port 2904. The listener's own
 * thread accepts one connection at a time, reads it to its end and files the result under lock_.
 * The test's side reads those results under the same lock, either directly or by polling through
 * WaitFor.
 */
#include "discovery/tests/support/test_peers.h"

#include "discovery/tests/support/discovery_fixture.h"

namespace discovery_test {

const char* const GROUP = "239.123.126.129";

SOCKADDR_IN Address(const char* address, uint16_t port) {
    SOCKADDR_IN a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = inet_addr(address);
    return a;
}

std::string AddressText(const SOCKADDR_IN& address) {
    // Room for the longest dotted address, 15 characters, and its terminator. The buffer is local
    // because the listener's thread calls this as well as the test.
    char text[16];
    return inet_ntoa_r(address.sin_addr, text);
}

// product and message must not exceed 15 characters, since the unsigned subtraction would wrap.
// "PelicanCourier" (14) gets one space and "notify" (6) gets nine; id is appended without padding,
// so the caller gives it at full width.
std::string Datagram(const std::string& product, const std::string& message, const std::string& id) {
    return std::string(15 - product.size(), ' ') + product + std::string(15 - message.size(), ' ') + message + id;
}

SOCKET PeerSocket(const char* from, const char* through) {
    SOCKET s = socket(AF_INET, SOCK_DGRAM, 0);
    SOCKADDR_IN address = Address(from, 0);
    if (bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        closesocket(s);
        return INVALID_SOCKET;
    }
    in_addr interface { inet_addr(through) };
    // Binding chose the source address; this chooses the interface that group datagrams leave by.
    setsockopt(s, IPPROTO_IP, IP_MULTICAST_IF, reinterpret_cast<const char*>(&interface), sizeof interface);
    return s;
}

bool SendToGroup(SOCKET peer, const std::string& bytes) {
    SOCKADDR_IN group = Address(GROUP, 2904);
    return sendto(peer, bytes.data(), int(bytes.size()), 0, reinterpret_cast<const sockaddr*>(&group), sizeof group) ==
           int(bytes.size());
}

AnnouncementListener::AnnouncementListener(const char* address) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&one), sizeof one);
    SOCKADDR_IN local = Address(address, 2904);
    // A failure is only printed here. The thread's accept then fails too, and the test notices
    // when WaitFor times out.
    if (bind(listener_, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 || listen(listener_, 64) != 0)
        std::printf("the announcement listener on %s could not listen (%d)\n", address, WSAGetLastError());
    // Started in the constructor's body because lock_ and the two vectors are declared after
    // thread_ and must exist before the thread uses them.
    thread_ = std::thread([this] {
        for (;;) {
            SOCKET s = accept(listener_, nullptr, nullptr);
            if (s == INVALID_SOCKET) return;
            SOCKADDR_IN to{};
            int toLength = sizeof to;
            getsockname(s, reinterpret_cast<sockaddr*>(&to), &toLength);
            std::string bytes;
            char piece[256];
            int n;
            while ((n = recv(s, piece, sizeof piece, 0)) > 0) bytes.append(piece, size_t(n));
            closesocket(s);
            // Taken only after the stream is read, so a slow sender does not block Streams(). Both
            // vectors grow under one hold, which keeps equal positions on the same connection.
            std::lock_guard<std::mutex> hold(lock_);
            streams_.push_back(bytes);
            destinations_.push_back(AddressText(to));
        }
    });
}

AnnouncementListener::~AnnouncementListener() {
    // Must come before the join: the thread leaves its loop only when accept fails.
    closesocket(listener_);
    thread_.join();
}

std::vector<std::string> AnnouncementListener::Streams() {
    std::lock_guard<std::mutex> hold(lock_);
    return streams_;
}

bool AnnouncementListener::WaitFor(size_t count) {
    // Each check takes and releases lock_ through Streams(). Holding it across the wait would keep
    // the thread from adding the streams waited for.
    return PumpUntil([&] { return Streams().size() >= count; });
}

size_t AnnouncementListener::CountTo(const std::string& address) {
    std::lock_guard<std::mutex> hold(lock_);
    size_t count = 0;
    for (const std::string& d : destinations_) count += d == address ? 1 : 0;
    return count;
}

}  // namespace discovery_test
