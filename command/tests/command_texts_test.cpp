// What the command line says: the end of a batch from a table of reports, the usage
// errors, the help and the version.
#include "command/command_texts.h"

#include <gtest/gtest.h>

#include "command/commands.h"
#include "core/user_messages.h"
#include "platform/winsock.h"
#include "resources/resource_ids.h"

namespace {

// Checks what a command says at its end and the exit status that goes with it, against literal
// sentences, so that a change of wording in the string table shows up here. Sent builds the
// sender's report, which the first test varies by end, reason and system error; each row then goes
// through both SentBatchText and SendExitStatus. The other tests cover the receiver's line, the
// usage errors, the help and version, and lastly the length of the strings in the command line's
// id ranges.
BatchReport Sent(BatchEnd end, BatchReason reason, int error = 0) {
    BatchReport report;
    report.sent = true;
    report.end = end;
    report.reason = reason;
    report.error = error;
    report.peer = "10.0.0.7";
    return report;
}

// One end of a batch with both of its results, so that the sentence and the exit status are
// checked from the same report.
struct ReportCase {
    const char* name;
    BatchReport report;
    std::wstring expected;
    int exitStatus;
};

TEST(CommandTexts, SentBatchTextAndExitStatusFromEveryEnd) {
    BatchReport whole = Sent(BATCH_WHOLE, REASON_NONE);
    whole.progress.filesDone = 3;
    whole.progress.bytesDone = 12345;
    // The sentence expected for a whole batch is built from the counts and the peer; this text
    // must not show up in it.
    whole.text = L"Transfer complete.";
    BatchReport leftOut = Sent(BATCH_SHORT, REASON_LEFT_OUT);
    // The count picks the sentence: with 2 the text counts unreadable files, while the "paths too
    // long" row, which sets no count, gets the one about long paths.
    leftOut.filesLeftOut = 2;
    BatchReport stopped = Sent(BATCH_SHORT, REASON_STOPPED);
    stopped.progress.bytesDone = 10;
    stopped.progress.bytesTotal = 40;
    BatchReport noReason = Sent(BATCH_SHORT, REASON_NONE);
    // Without a reason the report's own text is used, and its last line break must go, as
    // MessageLine adds one.
    noReason.text = L"Some files may not sent.\n";
    const ReportCase cases[] = {
        {"whole", whole, L"sent 3 files, 12345 bytes, to 10.0.0.7", EXIT_DONE},
        {"nothing chosen", Sent(BATCH_NOT_CONNECTED, REASON_NOTHING_CHOSEN), L"nothing to send", EXIT_NO_BATCH},
        {"no socket", Sent(BATCH_NOT_CONNECTED, REASON_NO_SOCKET, 10024),
         L"no socket for the connection (system error 10024)", EXIT_NO_BATCH},
        {"bad address", Sent(BATCH_NOT_CONNECTED, REASON_BAD_ADDRESS),
         L"10.0.0.7 is neither an IPv4 address nor a known name", EXIT_NO_BATCH},
        {"refused", Sent(BATCH_NOT_CONNECTED, REASON_CONNECT_FAILED, WSAECONNREFUSED),
         L"nobody is receiving on 10.0.0.7 (connection refused)", EXIT_NO_BATCH},
        {"network unreachable", Sent(BATCH_NOT_CONNECTED, REASON_CONNECT_FAILED, WSAENETUNREACH),
         L"10.0.0.7 cannot be reached (network unreachable)", EXIT_NO_BATCH},
        {"host unreachable", Sent(BATCH_NOT_CONNECTED, REASON_CONNECT_FAILED, WSAEHOSTUNREACH),
         L"10.0.0.7 cannot be reached (host unreachable)", EXIT_NO_BATCH},
        {"connect timed out", Sent(BATCH_NOT_CONNECTED, REASON_CONNECT_FAILED, WSAETIMEDOUT),
         L"10.0.0.7 did not answer (connection timed out)", EXIT_NO_BATCH},
        {"other connect error", Sent(BATCH_NOT_CONNECTED, REASON_CONNECT_FAILED, WSAENETDOWN),
         L"cannot connect to 10.0.0.7 (network down)", EXIT_NO_BATCH},
        {"stopped before connecting", Sent(BATCH_NOT_CONNECTED, REASON_STOPPED),
         L"stopped before a connection was made", EXIT_NO_BATCH},
        {"stopped while walking", Sent(BATCH_CANCELLED, REASON_STOPPED),
         L"stopped while the paths were read; nothing was sent", EXIT_NO_BATCH},
        {"files left out", leftOut, L"left out, as they could not be read: 2 files", EXIT_SHORT},
        {"paths too long", Sent(BATCH_SHORT, REASON_LEFT_OUT), L"paths too long to be sent were left out", EXIT_SHORT},
        {"receiver reset", Sent(BATCH_SHORT, REASON_RECEIVER_RESET, WSAECONNRESET),
         L"the receiver did not store the whole batch (busy, out of space, or no store folder)", EXIT_SHORT},
        {"broken", Sent(BATCH_SHORT, REASON_BROKEN, WSAETIMEDOUT), L"the connection to 10.0.0.7 broke (timed out)",
         EXIT_SHORT},
        {"broken by an abort", Sent(BATCH_SHORT, REASON_BROKEN, WSAECONNABORTED),
         L"the connection to 10.0.0.7 broke (connection aborted)", EXIT_SHORT},
        {"no close", Sent(BATCH_SHORT, REASON_NO_CLOSE),
         L"10.0.0.7 took every byte but never closed the connection; it may not have stored them all", EXIT_SHORT},
        {"a file shrank", Sent(BATCH_SHORT, REASON_FILE_SHRANK),
         L"a file ended before its size while it was sent; the receiver has it in part", EXIT_SHORT},
        {"stopped once connected", stopped, L"stopped: 10 of 40 bytes sent", EXIT_SHORT},
        {"no reason: the window's text on one line", noReason, L"Some files may not sent.", EXIT_SHORT},
    };
    for (const ReportCase& c : cases) {
        EXPECT_EQ(SentBatchText(c.report), c.expected) << c.name;
        // The end alone decides the status: REASON_STOPPED goes with EXIT_NO_BATCH under
        // BATCH_CANCELLED but with EXIT_SHORT under BATCH_SHORT.
        EXPECT_EQ(SendExitStatus(&c.report), c.exitStatus) << c.name;
    }
    // RunSend passes null when its face has recorded no ended batch.
    EXPECT_EQ(SendExitStatus(nullptr), EXIT_NO_BATCH) << "no batch ended";
}

TEST(CommandTexts, ReceivedBatchIsOneLine) {
    BatchReport report;
    report.sent = false;
    report.end = BATCH_SHORT;
    report.reason = REASON_NOT_STORED;
    report.peer = "10.0.0.9";
    report.progress.filesDone = 4;
    report.progress.bytesDone = 2048;
    // The line break must become a space, since the receiver writes one line a batch on standard
    // output.
    report.text = L"Some files were not received.\nNo space left: a.bin";
    EXPECT_EQ(ReceivedBatchLine(report),
              L"10.0.0.9: 4 files, 2048 bytes: Some files were not received. No space left: a.bin");
    // The end and reason stay as set above: the result in the line comes from the text alone.
    report.text = L"Receiving complete.";
    EXPECT_EQ(ReceivedBatchLine(report), L"10.0.0.9: 4 files, 2048 bytes: Receiving complete.");
}

TEST(CommandTexts, UsageErrorsNameTheArgument) {
    auto error = [](UsageError kind, const char* argument) {
        CommandLine line;
        line.kind = COMMAND_USAGE_ERROR;
        line.error = kind;
        line.errorArgument = argument;
        return UsageErrorText(line);
    };
    EXPECT_EQ(error(USAGE_UNKNOWN_OPTION, "-x"), L"unknown option -x");
    EXPECT_EQ(error(USAGE_MISSING_VALUE, "--to"), L"option --to needs a value");
    EXPECT_EQ(error(USAGE_OPTION_TWICE, "--store"), L"option --store is given twice");
    EXPECT_EQ(error(USAGE_NO_PATHS, ""), L"send needs at least one PATH");
    EXPECT_EQ(error(USAGE_EXTRA_ARGUMENT, "x"), L"unexpected argument x");
    // The limit in the message depends on the option: 15 bytes for --to, 259 for --store.
    EXPECT_EQ(error(USAGE_VALUE_TOO_LONG, "--to"), L"the value of --to is longer than 15 bytes");
    EXPECT_EQ(error(USAGE_VALUE_TOO_LONG, "--store"), L"the value of --store is longer than 259 bytes");
    EXPECT_EQ(error(USAGE_TOO_MANY_ARGUMENTS, ""), L"too many arguments (at most 65536)");
    EXPECT_EQ(MessageLine(L"unknown option -x"), "pelican-courier: unknown option -x\n");
}

TEST(CommandTexts, HelpNamesEveryCommandAndOptionAndVersionIsTheAboutBoxs) {
    std::wstring help = HelpText();
    // "-h " ends in a space because "--help" contains "-h" and would satisfy the search by itself.
    for (const wchar_t* word :
         {L"send", L"receive", L"--to ADDRESS", L"--store DIR", L"--help", L"-h ", L"--version", L"--", L"Exit status"})
        EXPECT_NE(help.find(word), std::wstring::npos) << word;
    EXPECT_EQ(help.back(), L'\n');
    EXPECT_EQ(VersionText(), L"Pelican Courier 3.1");
}

// Every text of the command line is in the table and fits what LoadResString gives
// (139 characters): a longer one would be cut off without a word.
// The numbers the reasons left behind (core/reason_texts.cpp has them now) are gaps.
TEST(CommandTexts, EveryTextFitsTheStringTable) {
    // Pairs of first and last id, both included; a new text outside them is not checked until a
    // range is widened or added.
    const UINT ranges[][2] = {{IDS_CLI_HELP_USAGE, IDS_CLI_SERVICE_RECEIVES},
                              {IDS_CLI_SENT, IDS_CLI_NOTHING_CHOSEN},
                              {IDS_CLI_LEFT_OUT, IDS_CLI_CANCELLED},
                              {IDS_CLI_PROGRESS, IDS_CLI_FILES}};
    for (const auto& range : ranges) {
        for (UINT id = range[0]; id <= range[1]; ++id) {
            std::wstring text = LoadResString(id);
            // Each id within a range must have a text, so a number left unused has to fall between
            // the ranges.
            EXPECT_FALSE(text.empty()) << id;
            // A text that was cut off arrives with exactly 139 characters, so the comparison is
            // strict; one of 139 that just fits is refused as well, as the two look alike.
            EXPECT_LT(text.size(), 139u) << id;
        }
    }
}

}  // namespace
