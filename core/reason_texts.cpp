// The reasons' words, chosen and filled from the string table in the style asked.
#include "core/reason_texts.h"

#include <cwctype>

#include "core/text_helpers.h"
#include "core/user_messages.h"
#include "platform/winsock.h"
#include "resources/resource_ids.h"

namespace {

// The entry of id in style. The style is applied to the entry before it is filled, so
// a peer's name or the system's words are never changed by it.
std::wstring Entry(UINT id, ReasonStyle style) {
    std::wstring text = LoadResString(id);
    if (style == REASON_PHRASE && !text.empty()) {
        // Only one final full stop goes. Emptiness is tested again because an entry of a lone full
        // stop has nothing left by now, and an entry that opens with a placeholder has no letter
        // of its own to lower.
        if (text.back() == L'.') text.pop_back();
        if (!text.empty() && text[0] != L'%') text[0] = wchar_t(std::towlower(wint_t(text[0])));
    }
    return text;
}

}  // namespace

// Gives the common socket errors an entry each; the callers below put the result into a larger
// entry as an argument.
std::wstring SystemErrorWords(int error) {
    switch (error) {
        case WSAENETUNREACH: return LoadResString(IDS_NET_ERROR_NET_UNREACHABLE);
        case WSAEHOSTUNREACH: return LoadResString(IDS_NET_ERROR_HOST_UNREACHABLE);
        case WSAECONNREFUSED: return LoadResString(IDS_NET_ERROR_REFUSED);
        case WSAETIMEDOUT: return LoadResString(IDS_NET_ERROR_TIMED_OUT);
        case WSAECONNRESET: return LoadResString(IDS_NET_ERROR_RESET);
        case WSAECONNABORTED: return LoadResString(IDS_NET_ERROR_ABORTED);
        case WSAENETDOWN: return LoadResString(IDS_NET_ERROR_NET_DOWN);
        // An error without its own entry passes its number to the format, so it can still be told
        // apart.
        default: return FormatText(LoadResString(IDS_NET_ERROR_OTHER).c_str(), error);
    }
}

std::wstring NoSocketReason(int error, ReasonStyle style) {
    return FormatText(Entry(IDS_NET_NO_SOCKET, style).c_str(), SystemErrorWords(error).c_str());
}

std::wstring BadAddressReason(const std::wstring& peer, ReasonStyle style) {
    return FormatText(Entry(IDS_NET_BAD_ADDRESS, style).c_str(), peer.c_str());
}

// Refusal and time-out entries are filled with the peer alone, the others with the peer and then
// the system's words. The placeholders in each table entry must agree with these arguments in
// number, type and order.
std::wstring ConnectFailedReason(const std::wstring& peer, int error, ReasonStyle style) {
    switch (error) {
        case WSAECONNREFUSED: return FormatText(Entry(IDS_NET_REFUSED, style).c_str(), peer.c_str());
        case WSAETIMEDOUT: return FormatText(Entry(IDS_NET_CONNECT_TIMEOUT, style).c_str(), peer.c_str());
        case WSAENETUNREACH:
        case WSAEHOSTUNREACH:
            return FormatText(Entry(IDS_NET_UNREACHABLE, style).c_str(), peer.c_str(), SystemErrorWords(error).c_str());
        default:
            return FormatText(Entry(IDS_NET_CONNECT_FAILED, style).c_str(), peer.c_str(),
                              SystemErrorWords(error).c_str());
    }
}

std::wstring ListenSocketReason(int error, ReasonStyle style) {
    return FormatText(Entry(IDS_NET_LISTEN_NO_SOCKET, style).c_str(), SystemErrorWords(error).c_str());
}

std::wstring BindFailedReason(int error, ReasonStyle style) {
    // Returned without going through FormatText, so this entry gets no arguments.
    if (error == WSAEADDRINUSE) return Entry(IDS_NET_PORT_IN_USE, style);
    return FormatText(Entry(IDS_NET_CANNOT_BIND, style).c_str(), SystemErrorWords(error).c_str());
}

std::wstring ListenFailedReason(int error, ReasonStyle style) {
    return FormatText(Entry(IDS_NET_CANNOT_LISTEN, style).c_str(), SystemErrorWords(error).c_str());
}

// Rebuilds the reason from what the report stored, reading error only for the two cases that use
// it. Any other reason gives an empty string, which WithReason takes as nothing to add.
std::wstring NotConnectedReason(const BatchReport& report, ReasonStyle style) {
    std::wstring peer = Widen(report.peer);
    switch (report.reason) {
        case REASON_NO_SOCKET: return NoSocketReason(report.error, style);
        case REASON_BAD_ADDRESS: return BadAddressReason(peer, style);
        case REASON_CONNECT_FAILED: return ConnectFailedReason(peer, report.error, style);
        default: return std::wstring();
    }
}

std::wstring WithReason(const std::wstring& text, const std::wstring& reason) {
    if (reason.empty()) return text;
    // The emptiness test must come first, as back() needs a character. "A" with "B" gives the two
    // on separate lines, text already ending in a line break gets no second one, and empty text
    // gives the reason alone.
    if (text.empty() || text.back() == L'\n') return text + reason;
    return text + L"\n" + reason;
}
