// The parser of the command line: one pass over the arguments, left to right.
#include "command/command_line.h"

namespace {

CommandLine OfKind(CommandKind kind) {
    CommandLine line;
    line.kind = kind;
    return line;
}

CommandLine Failed(UsageError error, const std::string& argument) {
    CommandLine line;
    line.kind = COMMAND_USAGE_ERROR;
    line.error = error;
    line.errorArgument = argument;
    return line;
}

bool IsHelp(const std::string& argument) { return argument == "-h" || argument == "--help"; }

// "-" alone names standard input elsewhere; here it is an ordinary name.
bool LooksLikeOption(const std::string& argument) { return argument.size() > 1 && argument[0] == '-'; }

// An option with a value: "--NAME VALUE" or "--NAME=VALUE". Matches when arguments[i]
// is the option; then *value is set (or *error when it is missing or too long) and i
// is left on the last argument taken.
bool TakeValueOption(const std::vector<std::string>& arguments, size_t& i, const std::string& name, size_t maxBytes,
                     bool& given, std::string& value, CommandLine& error) {
    const std::string& argument = arguments[i];
    std::string text;
    if (argument == name) {
        if (i + 1 >= arguments.size()) {
            error = Failed(USAGE_MISSING_VALUE, name);
            return true;
        }
        text = arguments[++i];
    } else if (argument.rfind(name + "=", 0) == 0) {
        text = argument.substr(name.size() + 1);
    } else {
        return false;
    }
    if (text.empty())
        error = Failed(USAGE_MISSING_VALUE, name);
    else if (given)
        error = Failed(USAGE_OPTION_TWICE, name);
    else if (text.size() > maxBytes)
        error = Failed(USAGE_VALUE_TOO_LONG, name);
    given = true;
    value = text;
    return true;
}

// A command's one option with a value, and where the record keeps it.
struct CommandOption {
    const char* name;
    size_t maxBytes;
    bool CommandLine::*given;
    std::string CommandLine::*value;
};

// The arguments after the command: its option, help, "--", and paths where it takes
// them (a path after "--" too); anything else is an error.
CommandLine ParseCommand(const std::vector<std::string>& arguments, CommandKind kind, const CommandOption& option,
                         bool takesPaths) {
    CommandLine line;
    line.kind = kind;
    bool optionsEnded = false;
    for (size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (optionsEnded || !LooksLikeOption(argument)) {
            if (!takesPaths) return Failed(USAGE_EXTRA_ARGUMENT, argument);
            line.paths.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        if (IsHelp(argument)) return OfKind(COMMAND_HELP);
        if (argument == "--verbose") {
            line.verbose = true;
            continue;
        }
        CommandLine error;
        if (TakeValueOption(arguments, i, option.name, option.maxBytes, line.*option.given, line.*option.value,
                            error)) {
            if (error.kind == COMMAND_USAGE_ERROR) return error;
            continue;
        }
        return Failed(USAGE_UNKNOWN_OPTION, argument);
    }
    if (takesPaths && line.paths.empty()) return Failed(USAGE_NO_PATHS, "");
    return line;
}

// No command: options of the program itself, or the window's paths. An option the
// program does not know is refused rather than handed to the window as a path.
CommandLine ParseTopLevel(const std::vector<std::string>& arguments) {
    bool help = false;
    bool version = false;
    for (const std::string& argument : arguments) {
        if (argument == "--") break;
        if (!LooksLikeOption(argument)) continue;
        if (IsHelp(argument))
            help = true;
        else if (argument == "--version")
            version = true;
        else if (argument == "--verbose")
            continue;  // the window program's: it reads it from the same arguments
        else
            return Failed(USAGE_UNKNOWN_OPTION, argument);
    }
    if (help) return OfKind(COMMAND_HELP);
    if (version) return OfKind(COMMAND_VERSION);
    return OfKind(COMMAND_WINDOW);
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
    if (arguments.size() > COMMAND_MAX_ARGUMENTS) return Failed(USAGE_TOO_MANY_ARGUMENTS, "");
    if (arguments.empty()) return OfKind(COMMAND_WINDOW);
    // "--verbose send ..." is "send --verbose ...".
    size_t first = 0;
    while (first < arguments.size() && arguments[first] == "--verbose") ++first;
    const std::string command = first < arguments.size() ? arguments[first] : std::string();
    if (command == "send" || command == "receive") {
        std::vector<std::string> rest(arguments.begin() + std::ptrdiff_t(first), arguments.end());
        CommandLine line =
            command == "send"
                ? ParseCommand(rest, COMMAND_SEND,
                               {"--to", RECIPIENT_MAX_BYTES, &CommandLine::toGiven, &CommandLine::to}, true)
                : ParseCommand(rest, COMMAND_RECEIVE,
                               {"--store", STORE_MAX_BYTES, &CommandLine::storeGiven, &CommandLine::store}, false);
        line.verbose = line.verbose || first > 0;
        return line;
    }
    return ParseTopLevel(arguments);
}
