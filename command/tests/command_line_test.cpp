// The command line's parser, from a table of named rows.
#include "command/command_line.h"

#include <gtest/gtest.h>

namespace {

// Runs the parser over a table of argument lists and compares the CommandLine it returns with the
// row's expectations. A row spells out its fields only up to the last one it cares about; the
// defaults then stand for no error, no option value, no path and not verbose. For a usage error
// only the kind, the error and the argument it names are compared, while the other rows have all
// their fields checked. A second test covers the cap on the number of arguments, which needs a
// very long list.
struct ParseCase {
    const char* name;
    std::vector<std::string> arguments;
    CommandKind kind;
    UsageError error = USAGE_NONE;
    // What the error names: the option alone for "--to=" (so "--to"), or the argument as typed,
    // such as "x"; empty for USAGE_NO_PATHS.
    std::string errorArgument = "";
    // Empty means the option was not given; the toGiven check below is derived from it.
    std::string to = "";
    std::string store = "";
    // Filled for send only: the window rows leave it empty even where paths are typed, so the
    // parser must not report them here.
    std::vector<std::string> paths = {};
    // Stays false in the window rows with --verbose too: there the parser must accept the option
    // without setting its flag.
    bool verbose = false;
};

TEST(CommandLine, ParsesEveryCommandAndOption) {
    const std::string longAddress(RECIPIENT_MAX_BYTES + 1, '1');
    // The slash adds the byte that takes this path over the cap.
    const std::string longStore = "/" + std::string(STORE_MAX_BYTES, 's');
    const ParseCase cases[] = {
        // The window program.
        {"no arguments", {}, COMMAND_WINDOW},
        {"paths for the window", {"a.txt", "/tmp/b"}, COMMAND_WINDOW},
        {"a misspelt command is a path for the window", {"sned", "a"}, COMMAND_WINDOW},
        {"a lone dash is a path", {"-"}, COMMAND_WINDOW},
        {"-- hands a dash name to the window", {"--", "-x"}, COMMAND_WINDOW},
        {"--verbose is the window program's", {"--verbose"}, COMMAND_WINDOW},
        {"--verbose beside window paths", {"a.txt", "--verbose"}, COMMAND_WINDOW},
        {"unknown option beside window paths", {"a", "-x"}, COMMAND_USAGE_ERROR, USAGE_UNKNOWN_OPTION, "-x"},
        {"a command's option without the command",
         {"--to", "1.2.3.4"},
         COMMAND_USAGE_ERROR,
         USAGE_UNKNOWN_OPTION,
         "--to"},
        // Help and version.
        {"--help", {"--help"}, COMMAND_HELP},
        {"-h", {"-h"}, COMMAND_HELP},
        {"--version", {"--version"}, COMMAND_VERSION},
        {"help wins over version", {"--version", "--help"}, COMMAND_HELP},
        {"unknown option beside help", {"--help", "--bogus"}, COMMAND_USAGE_ERROR, USAGE_UNKNOWN_OPTION, "--bogus"},
        {"send --help", {"send", "--help"}, COMMAND_HELP},
        {"receive -h", {"receive", "-h"}, COMMAND_HELP},
        // send.
        {"send one path", {"send", "a"}, COMMAND_SEND, USAGE_NONE, "", "", "", {"a"}},
        {"send paths in order", {"send", "b", "a", "c"}, COMMAND_SEND, USAGE_NONE, "", "", "", {"b", "a", "c"}},
        {"send --to", {"send", "--to", "10.0.0.7", "a"}, COMMAND_SEND, USAGE_NONE, "", "10.0.0.7", "", {"a"}},
        {"send --to=", {"send", "--to=host", "a"}, COMMAND_SEND, USAGE_NONE, "", "host", "", {"a"}},
        {"send --to after a path", {"send", "a", "--to", "h", "b"}, COMMAND_SEND, USAGE_NONE, "", "h", "", {"a", "b"}},
        {"send -- then dash names", {"send", "--", "--to", "-a"}, COMMAND_SEND, USAGE_NONE, "", "", "", {"--to", "-a"}},
        {"send a lone dash", {"send", "-"}, COMMAND_SEND, USAGE_NONE, "", "", "", {"-"}},
        {"send --to at the longest",
         {"send", "--to", "255.255.255.255", "a"},
         COMMAND_SEND,
         USAGE_NONE,
         "",
         "255.255.255.255",
         "",
         {"a"}},
        {"send without paths", {"send"}, COMMAND_USAGE_ERROR, USAGE_NO_PATHS},
        {"send --to without paths", {"send", "--to", "h"}, COMMAND_USAGE_ERROR, USAGE_NO_PATHS},
        {"send only --", {"send", "--"}, COMMAND_USAGE_ERROR, USAGE_NO_PATHS},
        {"send --to missing its value", {"send", "a", "--to"}, COMMAND_USAGE_ERROR, USAGE_MISSING_VALUE, "--to"},
        {"send --to= empty", {"send", "--to=", "a"}, COMMAND_USAGE_ERROR, USAGE_MISSING_VALUE, "--to"},
        {"send --to twice", {"send", "--to", "a", "--to=b", "p"}, COMMAND_USAGE_ERROR, USAGE_OPTION_TWICE, "--to"},
        {"send --to too long", {"send", "--to", longAddress, "a"}, COMMAND_USAGE_ERROR, USAGE_VALUE_TOO_LONG, "--to"},
        {"send unknown option", {"send", "-v", "a"}, COMMAND_USAGE_ERROR, USAGE_UNKNOWN_OPTION, "-v"},
        {"send --store is receive's",
         {"send", "--store", "d", "a"},
         COMMAND_USAGE_ERROR,
         USAGE_UNKNOWN_OPTION,
         "--store"},
        {"send --tofu is no --to", {"send", "--tofu", "a"}, COMMAND_USAGE_ERROR, USAGE_UNKNOWN_OPTION, "--tofu"},
        {"send --verbose", {"send", "--verbose", "a"}, COMMAND_SEND, USAGE_NONE, "", "", "", {"a"}, true},
        {"--verbose before send", {"--verbose", "send", "a"}, COMMAND_SEND, USAGE_NONE, "", "", "", {"a"}, true},
        {"send -- --verbose is a path",
         {"send", "--", "--verbose"},
         COMMAND_SEND,
         USAGE_NONE,
         "",
         "",
         "",
         {"--verbose"}},
        // receive.
        {"receive", {"receive"}, COMMAND_RECEIVE},
        {"receive --verbose", {"receive", "--verbose"}, COMMAND_RECEIVE, USAGE_NONE, "", "", "", {}, true},
        {"--verbose before receive", {"--verbose", "receive"}, COMMAND_RECEIVE, USAGE_NONE, "", "", "", {}, true},
        {"receive --store", {"receive", "--store", "/srv/in"}, COMMAND_RECEIVE, USAGE_NONE, "", "", "/srv/in"},
        {"receive --store=", {"receive", "--store=/srv/in"}, COMMAND_RECEIVE, USAGE_NONE, "", "", "/srv/in"},
        {"receive --store a dash name", {"receive", "--store", "-in"}, COMMAND_RECEIVE, USAGE_NONE, "", "", "-in"},
        {"receive --store missing its value",
         {"receive", "--store"},
         COMMAND_USAGE_ERROR,
         USAGE_MISSING_VALUE,
         "--store"},
        {"receive --store too long",
         {"receive", "--store", longStore},
         COMMAND_USAGE_ERROR,
         USAGE_VALUE_TOO_LONG,
         "--store"},
        {"receive --store twice",
         {"receive", "--store", "a", "--store", "b"},
         COMMAND_USAGE_ERROR,
         USAGE_OPTION_TWICE,
         "--store"},
        {"receive takes no path", {"receive", "x"}, COMMAND_USAGE_ERROR, USAGE_EXTRA_ARGUMENT, "x"},
        {"receive takes nothing after --", {"receive", "--", "x"}, COMMAND_USAGE_ERROR, USAGE_EXTRA_ARGUMENT, "x"},
        {"receive --to is send's", {"receive", "--to", "h"}, COMMAND_USAGE_ERROR, USAGE_UNKNOWN_OPTION, "--to"},
    };
    for (const ParseCase& c : cases) {
        CommandLine line = ParseCommandLine(c.arguments);
        // EXPECT lets the loop go on after a mismatch, so one run shows every failing row, told
        // apart by its name.
        EXPECT_EQ(line.kind, c.kind) << c.name;
        EXPECT_EQ(line.error, c.error) << c.name;
        EXPECT_EQ(line.errorArgument, c.errorArgument) << c.name;
        // What the parser had gathered before it met the error is left unchecked, so a row such as
        // "send --to twice" need not state a value for it.
        if (line.kind == COMMAND_USAGE_ERROR) continue;
        EXPECT_EQ(line.to, c.to) << c.name;
        // An option with an empty value is a usage error ("--to="), so past this point a given
        // option has a non-empty value and the two must agree.
        EXPECT_EQ(line.toGiven, !c.to.empty()) << c.name;
        EXPECT_EQ(line.store, c.store) << c.name;
        EXPECT_EQ(line.storeGiven, !c.store.empty()) << c.name;
        EXPECT_EQ(line.paths, c.paths) << c.name;
        EXPECT_EQ(line.verbose, c.verbose) << c.name;
    }
}

TEST(CommandLine, RefusesMoreArgumentsThanItsCap) {
    // The command word counts towards the cap: "send" takes the first place and leaves
    // COMMAND_MAX_ARGUMENTS - 1 paths, the largest list still accepted.
    std::vector<std::string> arguments(COMMAND_MAX_ARGUMENTS, "p");
    arguments[0] = "send";
    EXPECT_EQ(ParseCommandLine(arguments).kind, COMMAND_SEND);
    // One argument more must refuse the whole list rather than drop the last path.
    arguments.push_back("p");
    CommandLine line = ParseCommandLine(arguments);
    EXPECT_EQ(line.kind, COMMAND_USAGE_ERROR);
    EXPECT_EQ(line.error, USAGE_TOO_MANY_ARGUMENTS);
}

}  // namespace
