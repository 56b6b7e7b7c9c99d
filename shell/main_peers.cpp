// The recipient box's list: every peer the engine knows, newest first, each as its
// address and, once the resolver has given one, its host name; a peer remembered from an
// earlier run that has not been heard since this start says so. Choosing one puts only
// its address into the box, where the user could have typed it. The engine's threads
// hand the list over without waiting for the user-interface thread: the newest list
// waits here, and one posted message at a time brings it to the box, so a burst of
// changes costs one refill.
#include <mutex>
#include <utility>

#include "core/text_helpers.h"
#include "core/user_messages.h"
#include "platform/commctrl.h"
#include "platform/winbase.h"
#include "resources/resource_ids.h"
#include "shell/main_dialog.h"

namespace {

struct HandOff {
    std::mutex lock;
    std::vector<PeerEntry> peers;  // guarded by lock, as posted
    HWND postedTo = nullptr;       // the dialog a WM_PEERS_CHANGED is on its way to
};
HandOff handOff;

// The addresses of the box's items, in their order; user-interface thread only.
std::vector<std::string> shownAddresses;

}  // namespace

std::wstring PeerEntryText(const PeerEntry& peer) {
    std::wstring address = Widen(peer.address);
    std::wstring name = Widen(peer.hostName);
    if (peer.heardThisRun)
        return name.empty() ? address
                            : FormatText(LoadResString(IDS_PEER_WITH_NAME).c_str(), address.c_str(), name.c_str());
    if (name.empty()) return FormatText(LoadResString(IDS_PEER_NOT_HEARD).c_str(), address.c_str());
    return FormatText(LoadResString(IDS_PEER_NAMED_NOT_HEARD).c_str(), address.c_str(), name.c_str());
}

void HandPeersToWindow(HWND dialog, const std::vector<PeerEntry>& peers) {
    {
        std::lock_guard<std::mutex> held(handOff.lock);
        handOff.peers = peers;
        if (handOff.postedTo == dialog) return;
        handOff.postedTo = dialog;
    }
    // A message to a dialog that has gone meanwhile is dropped; the next dialog's first
    // list is posted to it afresh.
    if (!PostMessageW(dialog, WM_PEERS_CHANGED, 0, 0)) {
        std::lock_guard<std::mutex> held(handOff.lock);
        handOff.postedTo = nullptr;
    }
}

void ShowPeers(HWND dialog) {
    std::vector<PeerEntry> peers;
    {
        std::lock_guard<std::mutex> held(handOff.lock);
        peers = std::move(handOff.peers);
        handOff.peers.clear();
        handOff.postedTo = nullptr;
    }
    HWND box = GetDlgItem(dialog, IDC_RECIPIENT);
    std::vector<std::wstring> texts;
    std::vector<std::string> addresses;
    for (const PeerEntry& peer : peers) {
        texts.push_back(PeerEntryText(peer));
        addresses.push_back(peer.address);
    }
    bool same = addresses == shownAddresses && LRESULT(texts.size()) == SendMessageW(box, CB_GETCOUNT, 0, 0);
    for (size_t i = 0; same && i < texts.size(); ++i) {
        WCHAR text[256] = {};
        LRESULT length = SendMessageW(box, CB_GETLBTEXTLEN, WPARAM(i), 0);
        same = length >= 0 && length < LRESULT(sizeof text / sizeof text[0]) &&
               SendMessageW(box, CB_GETLBTEXT, WPARAM(i), LPARAM(text)) == length && texts[i] == text;
    }
    // An unchanged list is left alone, so that an open list does not jump.
    if (same) return;
    SendMessageW(box, CB_RESETCONTENT, 0, 0);
    for (const std::wstring& text : texts) SendMessageW(box, CB_ADDSTRING, 0, LPARAM(text.c_str()));
    shownAddresses = std::move(addresses);
}

void OnPeerChosen(HWND dialog) {
    LRESULT index = SendMessageW(GetDlgItem(dialog, IDC_RECIPIENT), CB_GETCURSEL, 0, 0);
    if (index < 0 || size_t(index) >= shownAddresses.size()) return;
    SetDlgItemTextW(dialog, IDC_RECIPIENT, Widen(shownAddresses[size_t(index)]).c_str());
}
