// Tells a peer this machine's address over the transfer port, so that the peer can
// fill its "Recepient IP:" box without the user typing it.
#include "transfer/address_announcement.h"

#include <string>

#include "core/app_state.h"
#include "core/text_helpers.h"
#include "core/user_messages.h"
#include "platform/winsock.h"
#include "resources/resource_ids.h"
#include "transfer/transfer_stream.h"

namespace {

std::string OwnAddress() { return Narrow(AddressBoxText(appState.mainWindow.load(), IDC_OWN_IP)); }

}  // namespace

int AnnounceAddress(const char* peer, bool overwrite) {
    std::string own = OwnAddress();
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    SOCKADDR_IN address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(TRANSFER_PORT);
    address.sin_addr.s_addr = inet_addr(peer);
    if (address.sin_addr.s_addr == INADDR_NONE && ResolveHostIPv4(peer, &address.sin_addr) != 0) {
        closesocket(s);
        ShowError(FormatText(L"Invalid address %ls\n", Widen(peer).c_str()));
        return -1;
    }
    if (connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) == SOCKET_ERROR) {
        int error = WSAGetLastError();
        closesocket(s);
        ShowError(FormatText(L"Connect error %d\n", error));
        return -1;
    }
    // The whole stream in one send; a failure is not noticed: the peer reads whatever
    // part of it arrived.
    SendText(s, AddressOpeningHeader() + AddressRecord(own, overwrite));
    closesocket(s);
    return 0;
}
