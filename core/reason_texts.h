// Why a connection or the listener failed, in words, for both faces. Each reason is one
// entry of the string table, written as the sentence the window shows on the line under
// its error box's text; the command line uses the same entry as a phrase of its own
// style (first letter lowered, no full stop). The peer goes in as given, so a name with
// a capital keeps it in both styles.
#pragma once

#include <string>

#include "core/face.h"

enum ReasonStyle {
    REASON_SENTENCE,  // "Nobody is receiving on 10.0.0.7 (connection refused)."
    REASON_PHRASE,    // "nobody is receiving on 10.0.0.7 (connection refused)"
};

// The system's error number (a WSA code) in words, lower case in both styles:
// "connection refused", "system error 10050" for one without words of its own.
std::wstring SystemErrorWords(int error);

// The sender's socket could not be made.
std::wstring NoSocketReason(int error, ReasonStyle style);
// peer is neither an IPv4 address nor a name the resolver knows.
std::wstring BadAddressReason(const std::wstring& peer, ReasonStyle style);
// connect to peer failed: refused, unreachable, timed out, or another error in words.
std::wstring ConnectFailedReason(const std::wstring& peer, int error, ReasonStyle style);
// The listener's steps: its socket, its bind to port 2904 (WSAEADDRINUSE: another
// program holds the port), its listen.
std::wstring ListenSocketReason(int error, ReasonStyle style);
std::wstring BindFailedReason(int error, ReasonStyle style);
std::wstring ListenFailedReason(int error, ReasonStyle style);

// The reason of a sent batch that made no connection: no socket, a bad address, a
// failed connect; empty for every other reason.
std::wstring NotConnectedReason(const BatchReport& report, ReasonStyle style);

// A text of the window followed by its reason on the next line: text as it is, a line
// break unless it ends in one, then reason. An empty reason leaves text as it is.
std::wstring WithReason(const std::wstring& text, const std::wstring& reason);
