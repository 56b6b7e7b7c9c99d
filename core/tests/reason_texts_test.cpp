// The reasons in words, from one table entry each, in the window's sentence and in the
// command line's phrase.
#include "core/reason_texts.h"

#include <gtest/gtest.h>

#include "core/user_messages.h"
#include "platform/winsock.h"
#include "resources/resource_ids.h"

namespace {

// Compares the wording of each network failure in two styles. The sentence starts with a capital
// and ends with a full stop; the phrase has neither, unless it starts with a name. The first test
// calls the reason functions directly with error codes, the next goes through NotConnectedReason,
// which picks the text from a BatchReport, and the rest cover WithReason, which appends a reason
// to a message, and the string table entries themselves. The expected texts are written out in
// full, so a change of wording in the table has to be made here as well.
struct Expected {
    std::wstring sentence;
    std::wstring phrase;
};

TEST(ReasonTexts, EveryReasonAsSentenceAndAsPhrase) {
    // Each row passes a function that has its address or error code fixed and only the style open.
    // Calling it twice gives the pair, sentence first, so both styles of a row come from the same
    // arguments.
    auto both = [](auto reason) { return std::make_pair(reason(REASON_SENTENCE), reason(REASON_PHRASE)); };
    const std::wstring peer = L"10.0.0.7";
    struct Row {
        const char* name;
        // Filled while the table is being built, so every reason function has already run when the
        // loop starts; the loop only compares.
        std::pair<std::wstring, std::wstring> got;
        Expected expected;
    } rows[] = {
        {"refused",
         both([&](ReasonStyle s) { return ConnectFailedReason(peer, WSAECONNREFUSED, s); }),
         {L"Nobody is receiving on 10.0.0.7 (connection refused).",
          L"nobody is receiving on 10.0.0.7 (connection refused)"}},
        {"network unreachable",
         both([&](ReasonStyle s) { return ConnectFailedReason(peer, WSAENETUNREACH, s); }),
         {L"10.0.0.7 cannot be reached (network unreachable).", L"10.0.0.7 cannot be reached (network unreachable)"}},
        {"host unreachable",
         both([&](ReasonStyle s) { return ConnectFailedReason(peer, WSAEHOSTUNREACH, s); }),
         {L"10.0.0.7 cannot be reached (host unreachable).", L"10.0.0.7 cannot be reached (host unreachable)"}},
        {"timed out",
         both([&](ReasonStyle s) { return ConnectFailedReason(peer, WSAETIMEDOUT, s); }),
         {L"10.0.0.7 did not answer (connection timed out).", L"10.0.0.7 did not answer (connection timed out)"}},
        {"other, with words",
         both([&](ReasonStyle s) { return ConnectFailedReason(peer, WSAENETDOWN, s); }),
         {L"Cannot connect to 10.0.0.7 (network down).", L"cannot connect to 10.0.0.7 (network down)"}},
        {"other, without words",
         both([&](ReasonStyle s) { return ConnectFailedReason(peer, WSAEADDRNOTAVAIL, s); }),
         {L"Cannot connect to 10.0.0.7 (system error 10049).", L"cannot connect to 10.0.0.7 (system error 10049)"}},
        // A name keeps its capital in the phrase: the style changes the entry, not the peer.
        {"unknown name",
         both([](ReasonStyle s) { return BadAddressReason(L"Alpha", s); }),
         {L"Alpha is neither an IPv4 address nor a known name.", L"Alpha is neither an IPv4 address nor a known name"}},
        {"no socket",
         both([](ReasonStyle s) { return NoSocketReason(10024, s); }),
         {L"No socket for the connection (system error 10024).", L"no socket for the connection (system error 10024)"}},
        {"port in use",
         both([](ReasonStyle s) { return BindFailedReason(WSAEADDRINUSE, s); }),
         {L"Port 2904 is in use by another program.", L"port 2904 is in use by another program"}},
        {"other bind error",
         both([](ReasonStyle s) { return BindFailedReason(WSAEACCES, s); }),
         {L"Cannot take port 2904 (system error 10013).", L"cannot take port 2904 (system error 10013)"}},
        {"listen error",
         both([](ReasonStyle s) { return ListenFailedReason(WSAENETDOWN, s); }),
         {L"Cannot listen on port 2904 (network down).", L"cannot listen on port 2904 (network down)"}},
        {"listener socket",
         both([](ReasonStyle s) { return ListenSocketReason(10024, s); }),
         {L"No socket to listen on port 2904 (system error 10024).",
          L"no socket to listen on port 2904 (system error 10024)"}},
    };
    // The rows cover both ways an error is named: WSAENETDOWN has words of its own and gives
    // "network down", while WSAEADDRNOTAVAIL has none and falls back to "system error 10049".
    for (const Row& row : rows) {
        EXPECT_EQ(row.got.first, row.expected.sentence) << row.name;
        EXPECT_EQ(row.got.second, row.expected.phrase) << row.name;
    }
}

TEST(ReasonTexts, OnlyABatchWithoutConnectionHasAReasonHere) {
    BatchReport report;
    report.peer = "10.0.0.7";
    // The same error stays set for all the cases, so only the reason decides the text.
    // REASON_BAD_ADDRESS ignores it, while REASON_NO_SOCKET puts its words in the brackets.
    report.error = WSAECONNREFUSED;
    struct Case {
        BatchReason reason;
        std::wstring expected;
    } cases[] = {
        {REASON_CONNECT_FAILED, L"Nobody is receiving on 10.0.0.7 (connection refused)."},
        {REASON_BAD_ADDRESS, L"10.0.0.7 is neither an IPv4 address nor a known name."},
        {REASON_NO_SOCKET, L"No socket for the connection (connection refused)."},
        {REASON_NOTHING_CHOSEN, L""},
        {REASON_BROKEN, L""},
        {REASON_STOPPED, L""},
    };
    for (const Case& c : cases) {
        report.reason = c.reason;
        // The last three reasons must give an empty text even though peer and error are filled in:
        // leftover values in the report must not produce a connection failure.
        EXPECT_EQ(NotConnectedReason(report, REASON_SENTENCE), c.expected) << int(c.reason);
    }
}

TEST(ReasonTexts, TheReasonGoesOnTheNextLine) {
    // A line break is added only where the message does not end in one, so neither form gets a
    // blank line or runs into the reason. With an empty reason the message comes back untouched,
    // its line break included.
    EXPECT_EQ(WithReason(L"Connect error 10061\n", L"Why."), L"Connect error 10061\nWhy.");
    EXPECT_EQ(WithReason(L"Cannot open", L"Why."), L"Cannot open\nWhy.");
    EXPECT_EQ(WithReason(L"Connect error 10061\n", L""), L"Connect error 10061\n");
}

// Every reason's entry is there and fits what LoadResString gives (139 characters).
TEST(ReasonTexts, EveryEntryFitsTheStringTable) {
    // The walk relies on the ids between these two being consecutive. A number in the range
    // without an entry loads as empty text and fails, so a new reason needs its id inside the
    // range and its entry in the table.
    for (UINT id = IDS_NET_NO_SOCKET; id <= IDS_NET_ERROR_OTHER; ++id) {
        std::wstring text = LoadResString(id);
        EXPECT_FALSE(text.empty()) << id;
        // Strictly less, because a text of exactly 139 characters could not be told from a longer
        // one that was cut.
        EXPECT_LT(text.size(), 139u) << id;
    }
}

}  // namespace
