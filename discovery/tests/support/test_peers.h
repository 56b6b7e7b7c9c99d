// Peers of the discovery tests, speaking with the test's own bytes: datagrams to the
// group from an address of the test's choice, and a listener that records every
// announcement that reaches port 2904.
#pragma once

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/winsock.h"

namespace discovery_test {

extern const char* const GROUP;

SOCKADDR_IN Address(const char* address, uint16_t port);
std::string AddressText(const SOCKADDR_IN& address);

// A discovery datagram with the fields as given, each right-aligned in 15 characters.
std::string Datagram(const std::string& product, const std::string& message, const std::string& id);

// A UDP socket bound to from (any port) that sends to the group through the interface
// with the address through.
SOCKET PeerSocket(const char* from, const char* through);
// Sends bytes to the group, port 2904; false when the send failed.
bool SendToGroup(SOCKET peer, const std::string& bytes);

// Every announcement that reaches port 2904 of address, as the bytes of each
// connection, and the address each was sent to. The socket belongs to the network
// namespace of the thread that constructs the listener.
class AnnouncementListener {
public:
    explicit AnnouncementListener(const char* address = "0.0.0.0");
    ~AnnouncementListener();
    AnnouncementListener(const AnnouncementListener&) = delete;
    AnnouncementListener& operator=(const AnnouncementListener&) = delete;
    std::vector<std::string> Streams();
    // Runs the user-interface thread until count streams have come (false after a
    // generous time-out).
    bool WaitFor(size_t count);
    // The connections that were made to address so far.
    size_t CountTo(const std::string& address);

private:
    SOCKET listener_;
    std::thread thread_;
    std::mutex lock_;
    std::vector<std::string> streams_;
    std::vector<std::string> destinations_;
};

}  // namespace discovery_test
