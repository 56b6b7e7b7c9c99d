// Tells a peer this machine's address over the transfer port, so that the peer can
// fill its "Recepient IP:" box without the user typing it.
#include "transfer/address_announcement.h"

#include <string>

#include "core/face.h"
#include "core/peer_book.h"
#include "core/reason_texts.h"
#include "core/text_helpers.h"
#include "core/user_messages.h"
#include "platform/winsock.h"
#include "transfer/transfer_stream.h"

int AnnounceAddress(const char* peer, bool overwrite) {
    SOCKADDR_IN address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(TRANSFER_PORT);
    address.sin_addr.s_addr = inet_addr(peer);
    if (address.sin_addr.s_addr == INADDR_NONE && ResolveHostIPv4(peer, &address.sin_addr) != 0) {
        ShowError(WithReason(FormatText(L"Invalid address %ls\n", Widen(peer).c_str()),
                             BadAddressReason(Widen(peer), REASON_SENTENCE)));
        return -1;
    }
    bool connecting = false;
    int error = AnnounceAddressTo(address, overwrite, 0, &connecting);
    if (error == 0) return 0;
    // An error before the connect is the socket's.
    std::wstring reason =
        connecting ? ConnectFailedReason(Widen(peer), error, REASON_SENTENCE) : NoSocketReason(error, REASON_SENTENCE);
    ShowError(WithReason(FormatText(L"Connect error %d\n", error), reason));
    return -1;
}

int AnnounceAddressTo(const SOCKADDR_IN& peer, bool overwrite, DWORD connectTimeoutMs, bool* connecting) {
    *connecting = false;
    std::string own = TheFace().OwnAddress();
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) return WSAGetLastError();
    *connecting = true;
    if (connectTimeoutMs != 0)
        setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&connectTimeoutMs),
                   sizeof connectTimeoutMs);
    if (connect(s, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) == SOCKET_ERROR) {
        int error = WSAGetLastError();
        closesocket(s);
        return error;
    }
    // The whole stream in one send; a failure is not noticed: the peer reads whatever
    // part of it arrived.
    SendText(s, AddressOpeningHeader() + AddressRecord(own, overwrite));
    closesocket(s);
    // The connection succeeded: the peer is real, whatever named it.
    char text[16];
    PeerConnected(inet_ntoa_r(peer.sin_addr, text), HEARD_BY_CONNECTION);
    return 0;
}
