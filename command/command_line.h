// The command line of `pelican-courier`, read into a plain record.
//
// ParseCommandLine only reads: it touches no setting, file or stream, so the caller
// decides what each outcome does (run a command, print help, exec the window program).
// The arguments are those after the program's name.
#pragma once

#include <string>
#include <vector>

#include "core/path_helpers.h"
#include "core/settings.h"

enum CommandKind {
    COMMAND_WINDOW,   // no command: the window program runs with the same arguments
    COMMAND_SEND,     // send [--to ADDRESS] [--] PATH...
    COMMAND_RECEIVE,  // receive [--store DIR]
    COMMAND_HELP,     // -h, --help (anywhere before "--")
    COMMAND_VERSION,  // --version
    COMMAND_USAGE_ERROR,
};

enum UsageError {
    USAGE_NONE,
    USAGE_UNKNOWN_OPTION,  // argument: the option
    USAGE_MISSING_VALUE,   // argument: the option that needs one
    USAGE_OPTION_TWICE,    // argument: the option
    USAGE_NO_PATHS,        // send without a PATH
    USAGE_EXTRA_ARGUMENT,  // argument: what receive or --version cannot take
    USAGE_VALUE_TOO_LONG,  // argument: the option whose value is too long
    USAGE_TOO_MANY_ARGUMENTS,
};

// The caps of the command line, by name: what a value may hold, what the window's boxes
// and the store path hold too.
// The paths of one batch and the options; more is refused before anything is read.
constexpr size_t COMMAND_MAX_ARGUMENTS = 65536;
// --to holds what the recipient box holds; --store what a store path may be (a path of
// MAX_PATH_CHARS with its terminator). Bytes, as the values are UTF-8.
constexpr size_t RECIPIENT_MAX_BYTES = ADDRESS_MAX_CHARACTERS;
constexpr size_t STORE_MAX_BYTES = MAX_PATH_CHARS - 1;

struct CommandLine {
    CommandKind kind = COMMAND_WINDOW;
    std::string to;  // --to's value; empty when not given
    bool toGiven = false;
    std::string store;  // --store's value; empty when not given
    bool storeGiven = false;
    std::vector<std::string> paths;  // send's paths, in order
    bool verbose = false;            // --verbose, before the command or among its options
    UsageError error = USAGE_NONE;
    std::string errorArgument;  // the argument the error names
};

CommandLine ParseCommandLine(const std::vector<std::string>& arguments);
