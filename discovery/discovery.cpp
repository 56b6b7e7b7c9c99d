// Multicast discovery. Each adapter's socket is bound to the group's address and port
// 2904, not to the adapter's address: on Linux a socket bound to a unicast address hears
// no group datagrams. The membership says on which adapter it hears (with
// IP_MULTICAST_ALL off it hears only its own memberships, so only datagrams arriving on
// its adapter), and IP_MULTICAST_IF says through which it sends. Both name the adapter
// by its interface index: two adapters may share one address, and an address would name
// the first of them for both.
#include "discovery/discovery.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "core/diagnostics.h"
#include "core/face.h"
#include "core/peer_book.h"
#include "core/text_helpers.h"
#include "core/user_messages.h"
#include "discovery/adapter_following.h"
#include "discovery/adapter_list.h"
#include "discovery/answer_pool.h"
#include "discovery/datagram.h"
#include "platform/winsock.h"
#include "platform/winuser.h"
#include "resources/resource_ids.h"

namespace {

constexpr const char* GROUP_ADDRESS = "239.123.126.129";
constexpr uint16_t DISCOVERY_PORT = 2904;
constexpr int MULTICAST_TTL = 16;
constexpr DWORD LISTENER_POLL_MS = 20;
constexpr int LISTENER_POLLS = 250;  // five seconds

SOCKADDR_IN SocketAddress(uint32_t address) {
    SOCKADDR_IN socketAddress{};
    socketAddress.sin_family = AF_INET;
    socketAddress.sin_port = htons(DISCOVERY_PORT);
    socketAddress.sin_addr.s_addr = address;
    return socketAddress;
}

bool SetIntegerOption(SOCKET s, int level, int name, int value) {
    return setsockopt(s, level, name, reinterpret_cast<const char*>(&value), sizeof value) != SOCKET_ERROR;
}

// The socket layer's last error in one of the set-up messages, which carry no line end.
void PrintSetUpError(const char* format, const char* address) { DiagnosticPrintf(format, WSAGetLastError(), address); }

// The group on the interface of that index, sending from its address.
ip_mreqn Membership(uint32_t adapter, DWORD index) {
    ip_mreqn membership{};
    membership.imr_multiaddr.s_addr = inet_addr(GROUP_ADDRESS);
    membership.imr_address.s_addr = adapter;
    membership.imr_ifindex = int(index);
    return membership;
}

// The steps that make s the discovery socket of the adapter with that address and
// interface index; false after printing the failure's message.
bool SetUpSocket(SOCKET s, const char* addressText, DWORD index) {
    const ip_mreqn membership = Membership(inet_addr(addressText), index);
    SOCKADDR_IN group = SocketAddress(inet_addr(GROUP_ADDRESS));

    if (!SetIntegerOption(s, SOL_SOCKET, SO_REUSEADDR, 1)) {
        PrintSetUpError("Reuse address error (%d) on %s", addressText);
        return false;
    }
    if (bind(s, reinterpret_cast<const sockaddr*>(&group), sizeof group) == SOCKET_ERROR) {
        PrintSetUpError("Bind error (%d) on %s", addressText);
        return false;
    }
    if (!SetIntegerOption(s, IPPROTO_IP, IP_MULTICAST_ALL, 0)) {
        PrintSetUpError("Multicast error (%d) on %s", addressText);
        return false;
    }
    if (setsockopt(s, IPPROTO_IP, IP_ADD_MEMBERSHIP, reinterpret_cast<const char*>(&membership), sizeof membership) ==
        SOCKET_ERROR) {
        PrintSetUpError("Add membership error (%d) on %s", addressText);
        return false;
    }
    if (setsockopt(s, IPPROTO_IP, IP_MULTICAST_IF, reinterpret_cast<const char*>(&membership), sizeof membership) ==
            SOCKET_ERROR ||
        !SetIntegerOption(s, IPPROTO_IP, IP_MULTICAST_TTL, MULTICAST_TTL) ||
        !SetIntegerOption(s, IPPROTO_IP, IP_MULTICAST_LOOP, 1)) {
        PrintSetUpError("Multicast error (%d) on %s", addressText);
        return false;
    }
    return true;
}

void StartReceiver(int index, SOCKET s) {
    // The receiver is handed its socket: it never reads the lists, which the next
    // adapter's entry may still move.
    auto* receiver = new DiscoveryReceiver{index, s};
    HANDLE thread = CreateThread(nullptr, 0, DiscoveryReceiverThread, receiver, 0, nullptr);
    if (thread == nullptr) {
        delete receiver;
        return;
    }
    CloseHandle(thread);
}

void ActOnDatagram(const DiscoveryReading& reading, in_addr from) {
    char sender[16];
    inet_ntoa_r(from, sender);
    // A notify fills only an empty recipient; a request replaces it.
    if (reading.message == "notify") {
        TheFace().OfferRecipient(sender, false);
    } else if (reading.message == "request") {
        TheFace().OfferRecipient(sender, true);
    } else {
        return;
    }
    // Listed, never remembered: the sender's address may be forged.
    PeerHeard(sender, reading.message == "notify" ? HEARD_BY_NOTIFY : HEARD_BY_REQUEST);
    // Where a receiving service answers for this machine, the window's answer would
    // only bring the peer's address stream to the service a second time.
    if (!appState.sendOnly) QueueAnswer(from);
}

// One adapter's socket, set up and entered into the lists with a receiver of its own;
// false after printing why not.
bool OpenAdapterSocket(const char* address, DWORD index) {
    SOCKET s = socket(AF_INET, SOCK_DGRAM, 0);
    if (s == INVALID_SOCKET) {
        PrintSetUpError("Socket error (%d) on %s", address);
        return false;
    }
    if (!SetUpSocket(s, address, index)) {
        closesocket(s);
        return false;
    }
    appState.discoverySockets.push_back(s);
    appState.discoveryInterfaces.push_back(index);
    appState.multicastTargets.push_back(SocketAddress(inet_addr(GROUP_ADDRESS)));
    appState.localAddresses.push_back(SocketAddress(inet_addr(address)));
    StartReceiver(int(appState.discoverySockets.size()) - 1, s);
    return true;
}

// Leaves the group and closes the socket at position i, whose receiver then ends, and
// takes its entries out of the four lists together, so that they stay paired.
void CloseAdapterSocket(size_t i) {
    const ip_mreqn membership = Membership(appState.localAddresses[i].sin_addr.s_addr, appState.discoveryInterfaces[i]);
    // An interface that is gone has dropped its memberships already: that leave fails.
    setsockopt(appState.discoverySockets[i], IPPROTO_IP, IP_DROP_MEMBERSHIP, reinterpret_cast<const char*>(&membership),
               sizeof membership);
    closesocket(appState.discoverySockets[i]);
    appState.discoverySockets.erase(appState.discoverySockets.begin() + ptrdiff_t(i));
    appState.discoveryInterfaces.erase(appState.discoveryInterfaces.begin() + ptrdiff_t(i));
    appState.multicastTargets.erase(appState.multicastTargets.begin() + ptrdiff_t(i));
    appState.localAddresses.erase(appState.localAddresses.begin() + ptrdiff_t(i));
}

// The adapters that get a socket: every interface that is up (with a carrier) and whose
// first address is usable, with that address, once per interface (two interfaces that
// share an address each get their own; a list that names one interface twice gives it
// one). An interface that is down cannot send; when it comes up, the
// follower opens its socket.
struct WantedSocket {
    DWORD index;
    std::string address;
};
std::vector<WantedSocket> WantedSockets(const IP_ADAPTER_INFO* list) {
    std::vector<WantedSocket> wanted;
    for (const IP_ADAPTER_INFO* adapter = list; adapter != nullptr; adapter = adapter->Next) {
        const char* address = adapter->IpAddressList.IpAddress.String;
        if (std::strlen(address) <= 7 || std::strcmp(address, "0.0.0.0") == 0) continue;
        if (adapter->OperStatus != IF_OPER_STATUS_UP) continue;
        bool seen = false;
        for (const WantedSocket& w : wanted) seen = seen || w.index == adapter->Index;
        if (!seen) wanted.push_back(WantedSocket{adapter->Index, address});
    }
    return wanted;
}

// Makes the sockets those of the list (which may be null: no adapters): a socket whose
// interface is gone or now has another first address is closed, and every wanted one
// that has none is opened, in the list's order. Sockets that still fit are kept as they
// are, with their receivers. Holds discoveryLock.
void MatchSocketsToList(const IP_ADAPTER_INFO* list) {
    const std::vector<WantedSocket> wanted = WantedSockets(list);
    auto fits = [&](size_t i, const WantedSocket& w) {
        return appState.discoveryInterfaces[i] == w.index &&
               appState.localAddresses[i].sin_addr.s_addr == inet_addr(w.address.c_str());
    };
    for (size_t i = appState.discoverySockets.size(); i-- > 0;) {
        bool kept = false;
        for (const WantedSocket& w : wanted) kept = kept || fits(i, w);
        if (!kept) CloseAdapterSocket(i);
    }
    for (const WantedSocket& w : wanted) {
        bool open = false;
        for (size_t i = 0; i < appState.discoverySockets.size(); ++i) open = open || fits(i, w);
        if (!open) OpenAdapterSocket(w.address.c_str(), w.index);
    }
}

// The socket for datagrams sent to this machine rather than to the group: port 2904 on
// any address, sharing the port with the group sockets (SO_REUSEADDR on both). With
// IP_MULTICAST_ALL off and no membership it hears no group datagram, so a group datagram
// is never read twice. Its receiver reads as the group sockets' do. A start without a
// stop before it keeps the one it has. Holds discoveryLock.
void OpenUnicastSocket() {
    if (appState.unicastSocket != INVALID_SOCKET) return;
    SOCKET s = socket(AF_INET, SOCK_DGRAM, 0);
    if (s == INVALID_SOCKET) {
        PrintSetUpError("Socket error (%d) on %s", "0.0.0.0");
        return;
    }
    SOCKADDR_IN any = SocketAddress(INADDR_ANY);
    if (!SetIntegerOption(s, SOL_SOCKET, SO_REUSEADDR, 1)) {
        PrintSetUpError("Reuse address error (%d) on %s", "0.0.0.0");
    } else if (bind(s, reinterpret_cast<const sockaddr*>(&any), sizeof any) == SOCKET_ERROR) {
        PrintSetUpError("Bind error (%d) on %s", "0.0.0.0");
    } else if (!SetIntegerOption(s, IPPROTO_IP, IP_MULTICAST_ALL, 0)) {
        PrintSetUpError("Multicast error (%d) on %s", "0.0.0.0");
    } else {
        appState.unicastSocket = s;
        StartReceiver(-1, s);
        return;
    }
    closesocket(s);
}

bool IsOwnAddress(uint32_t address) {
    for (const SOCKADDR_IN& own : appState.localAddresses)
        if (own.sin_addr.s_addr == address) return true;
    return false;
}

// The start's notify also goes straight to every remembered peer, which may sit beyond
// the group's reach (another subnet, a VPN). A notify fills only an empty recipient, so
// a peer that hears it twice, or from an old address, changes nothing it should not.
// It goes out through the first discovery socket: bound to the group's address, which
// gives no source address, its unicast datagrams leave from the address the route
// chooses, port 2904. "Request IP" is never sent this way. The caller holds the
// discovery lock.
void NotifyRememberedPeers(const std::string& datagram) {
    if (appState.discoverySockets.empty()) return;
    for (const std::string& peer : RememberedPeers()) {
        SOCKADDR_IN target = SocketAddress(inet_addr(peer.c_str()));
        if (IsOwnAddress(target.sin_addr.s_addr)) continue;
        if (sendto(appState.discoverySockets[0], datagram.data(), int(datagram.size()), 0,
                   reinterpret_cast<const sockaddr*>(&target), sizeof target) == SOCKET_ERROR) {
            DiagnosticPrintf("Sending error (%d) to %s\n", WSAGetLastError(), peer.c_str());
        }
    }
}

}  // namespace

void StartDiscovery() {
    StartPeerBook();
    StartAnswers();
    uint32_t generation = 0;
    {
        std::lock_guard<std::mutex> held(appState.discoveryLock);
        generation = ++appState.discoveryGeneration;
        PIP_ADAPTER_INFO list = TakeAdapterList();
        MatchSocketsToList(list);
        ReleaseAdapterList(list);
        OpenUnicastSocket();
    }
    StartFollowingAdapters(generation);
}

void SendDiscovery(const char* message) {
    std::string datagram = FormatDiscoveryDatagram(message, appState.runId);
    if (datagram.empty()) return;
    std::lock_guard<std::mutex> held(appState.discoveryLock);
    for (size_t i = 0; i < appState.discoverySockets.size(); ++i) {
        const SOCKADDR_IN& target = appState.multicastTargets[i];
        if (sendto(appState.discoverySockets[i], datagram.data(), int(datagram.size()), 0,
                   reinterpret_cast<const sockaddr*>(&target), sizeof target) == SOCKET_ERROR) {
            DiagnosticPrintf("Sending error (%d) on %s", WSAGetLastError(), inet_ntoa(target.sin_addr));
        }
    }
    if (std::strcmp(message, "notify") == 0) NotifyRememberedPeers(datagram);
}

// Answers still waiting are dropped. The adapter follower ends by itself once it sees
// the generation moved on.
void StopDiscovery() {
    StopAnswers();
    SavePeersNow();
    std::lock_guard<std::mutex> held(appState.discoveryLock);
    ++appState.discoveryGeneration;
    while (!appState.discoverySockets.empty()) CloseAdapterSocket(appState.discoverySockets.size() - 1);
    if (appState.unicastSocket != INVALID_SOCKET) closesocket(appState.unicastSocket);
    appState.unicastSocket = INVALID_SOCKET;
}

bool MatchDiscoverySockets(uint32_t generation) {
    std::lock_guard<std::mutex> held(appState.discoveryLock);
    if (appState.discoveryGeneration != generation) return false;
    PIP_ADAPTER_INFO list = TakeAdapterList();
    // A list that cannot be taken says nothing about the adapters: the sockets stay.
    if (list != nullptr) MatchSocketsToList(list);
    ReleaseAdapterList(list);
    return true;
}

// Once StopDiscovery has closed the socket, the receive fails (a receive blocked at that
// moment returns at once), and the routine ends touching nothing more; a receiver still
// acting on a datagram ends at its next receive, or with the process. Acting never waits
// for the network: the answer is only queued (answer_pool.h).
DWORD DiscoveryReceiverThread(LPVOID parameter) {
    auto* receiver = static_cast<DiscoveryReceiver*>(parameter);
    SOCKET s = receiver->socket;
    delete receiver;
    for (;;) {
        char bytes[DISCOVERY_DATAGRAM_BYTES];
        SOCKADDR_IN from{};
        int fromLength = sizeof from;
        int received = recvfrom(s, bytes, int(sizeof bytes), 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (received == SOCKET_ERROR) return DWORD(-1);
        DiscoveryReading reading = ReadDiscoveryDatagram(bytes, size_t(received));
        if (!IsPeerDatagram(reading, appState.runId)) continue;
        ActOnDatagram(reading, from.sin_addr);
    }
}

DWORD NotifyWhenListeningThread(LPVOID) {
    for (int i = 0; i < LISTENER_POLLS && !appState.listenerSettled.load(); ++i) Sleep(LISTENER_POLL_MS);
    TheFace().NotifyPeers();
    return 0;
}
