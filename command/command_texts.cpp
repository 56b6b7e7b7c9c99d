// The command line's texts, chosen and filled from the string table.
#include "command/command_texts.h"

#include "core/text_helpers.h"
#include "core/user_messages.h"
#include "core/version.h"
#include "resources/resource_ids.h"

namespace {

// The pointer is into text's own buffer. With a temporary argument it lasts until the end of the
// full expression, so use it inside the FormatText call and never keep it in a variable.
const wchar_t* Text(const std::wstring& text) { return text.c_str(); }

// "1 file", "3 files".
std::wstring FilesText(int64_t count) {
    // Only exactly 1 takes the singular text; 0 goes through the plural one with its number.
    if (count == 1) return LoadResString(IDS_CLI_ONE_FILE);
    return FormatText(Text(LoadResString(IDS_CLI_FILES)), static_cast<long long>(count));
}

std::wstring Files(const BatchReport& report) { return FilesText(report.progress.filesDone); }
long long Bytes(const BatchReport& report) { return static_cast<long long>(report.progress.bytesDone); }

}  // namespace

std::wstring HelpText() {
    std::wstring help;
    // The sections are joined in this order with nothing between them, and CommandMain adds no
    // newline after help, so the line breaks have to be in the table's texts.
    for (UINT id : {IDS_CLI_HELP_USAGE, IDS_CLI_HELP_WINDOW, IDS_CLI_HELP_COMMANDS, IDS_CLI_HELP_OPTIONS,
                    IDS_CLI_HELP_VERBOSE, IDS_CLI_HELP_EXIT})
        help += LoadResString(id);
    return help;
}

std::wstring VersionText() { return PELICAN_NAME_AND_VERSION; }

std::wstring UsageErrorText(const CommandLine& line) {
    std::wstring argument = Widen(line.errorArgument);
    switch (line.error) {
        case USAGE_UNKNOWN_OPTION: return FormatText(Text(LoadResString(IDS_CLI_UNKNOWN_OPTION)), argument.c_str());
        case USAGE_MISSING_VALUE: return FormatText(Text(LoadResString(IDS_CLI_MISSING_VALUE)), argument.c_str());
        case USAGE_OPTION_TWICE: return FormatText(Text(LoadResString(IDS_CLI_OPTION_TWICE)), argument.c_str());
        case USAGE_NO_PATHS: return LoadResString(IDS_CLI_NO_PATHS);
        case USAGE_EXTRA_ARGUMENT: return FormatText(Text(LoadResString(IDS_CLI_EXTRA_ARGUMENT)), argument.c_str());
        case USAGE_VALUE_TOO_LONG: {
            // errorArgument holds the option's name and not its value, even when it was given as
            // "--to=VALUE", so this comparison finds the right cap. An option with a cap of its
            // own would need a branch here, or the store's would be reported.
            size_t limit = line.errorArgument == "--to" ? RECIPIENT_MAX_BYTES : STORE_MAX_BYTES;
            return FormatText(Text(LoadResString(IDS_CLI_VALUE_TOO_LONG)), argument.c_str(), int(limit));
        }
        case USAGE_TOO_MANY_ARGUMENTS:
            return FormatText(Text(LoadResString(IDS_CLI_TOO_MANY_ARGUMENTS)), int(COMMAND_MAX_ARGUMENTS));
        case USAGE_NONE: break;
    }
    return std::wstring();
}

std::wstring TryHelpText() { return LoadResString(IDS_CLI_TRY_HELP); }

// The reason is looked at before the end, as it says more. Only a report whose reason has no case
// here falls through to the tests of end below the switch.
std::wstring SentBatchText(const BatchReport& report) {
    std::wstring peer = Widen(report.peer);
    switch (report.reason) {
        case REASON_NOTHING_CHOSEN: return LoadResString(IDS_CLI_NOTHING_CHOSEN);
        case REASON_NO_SOCKET:
        case REASON_BAD_ADDRESS:
        case REASON_CONNECT_FAILED: return NotConnectedReason(report, REASON_PHRASE);
        case REASON_LEFT_OUT:
            // Files that could not be read, or else paths too long for the stream.
            if (report.filesLeftOut == 0) return LoadResString(IDS_CLI_PATHS_TOO_LONG);
            // The count is worded first and then inserted as text: 2 files left out put "2 files"
            // into the sentence.
            return FormatText(Text(LoadResString(IDS_CLI_LEFT_OUT)), FilesText(report.filesLeftOut).c_str());
        case REASON_FILE_SHRANK: return LoadResString(IDS_CLI_FILE_SHRANK);
        case REASON_RECEIVER_RESET: return LoadResString(IDS_CLI_RECEIVER_RESET);
        case REASON_BROKEN:
            return FormatText(Text(LoadResString(IDS_CLI_BROKEN)), peer.c_str(),
                              SystemErrorWords(report.error).c_str());
        case REASON_NO_CLOSE: return FormatText(Text(LoadResString(IDS_CLI_NO_CLOSE)), peer.c_str());
        case REASON_STOPPED:
            // Byte counts are given only when the batch was neither cancelled nor stopped before a
            // connection.
            if (report.end == BATCH_CANCELLED) return LoadResString(IDS_CLI_CANCELLED);
            if (report.end == BATCH_NOT_CONNECTED) return LoadResString(IDS_CLI_STOPPED_EARLY);
            return FormatText(Text(LoadResString(IDS_CLI_STOPPED)), Bytes(report),
                              static_cast<long long>(report.progress.bytesTotal));
        default: break;
    }
    if (report.end == BATCH_CANCELLED) return LoadResString(IDS_CLI_CANCELLED);
    if (report.end == BATCH_WHOLE)
        return FormatText(Text(LoadResString(IDS_CLI_SENT)), Files(report).c_str(), Bytes(report), peer.c_str());
    // A report without a reason of its own: what the window would have shown.
    return OneLine(report.text);
}

std::wstring ReceivedBatchLine(const BatchReport& report) {
    // The report's text may span lines; it is flattened so that a batch keeps to one line.
    std::wstring result = OneLine(report.text);
    return FormatText(Text(LoadResString(IDS_CLI_RECEIVED_BATCH)), Widen(report.peer).c_str(), Files(report).c_str(),
                      Bytes(report), result.c_str());
}

std::wstring FileSentLine(const std::string& name, int64_t size, bool whole) {
    // Both texts get the same arguments, name and then size, so their placeholders must agree in
    // order and type.
    return FormatText(Text(LoadResString(whole ? IDS_CLI_FILE_SENT : IDS_CLI_FILE_SENT_PART)), Widen(name).c_str(),
                      static_cast<long long>(size));
}

std::string MessageLine(const std::wstring& text) { return "pelican-courier: " + Narrow(text) + "\n"; }

// Newlines become spaces before trimming, so one at either end disappears: "Not sent.\nTry
// again.\n" gives "Not sent. Try again." Two newlines in a row leave two spaces. The text passes
// through UTF-8 because the helpers work on narrow strings.
std::wstring OneLine(const std::wstring& text) { return Widen(TrimSpaces(ReplaceAll("\n", " ", Narrow(text)))); }
