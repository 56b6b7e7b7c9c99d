// The command line's entry: parse, then run the command, print help or the version, or
// hand over to the window program.
#include <string>
#include <vector>

#include "command/command_line.h"
#include "command/command_texts.h"
#include "command/commands.h"
#include "core/text_helpers.h"
#include "platform/console.h"
#include "platform/entry.h"

int CommandMain(int argc, char** argv) {
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
    CommandLine line = ParseCommandLine(arguments);
    switch (line.kind) {
        case COMMAND_WINDOW: return RUN_WINDOW_PROGRAM;
        case COMMAND_SEND: return RunSend(line);
        case COMMAND_RECEIVE: return RunReceive(line);
        case COMMAND_HELP: return WriteStandardOutput(Narrow(HelpText())) ? EXIT_DONE : EXIT_SHORT;
        case COMMAND_VERSION: return WriteStandardOutput(Narrow(VersionText()) + "\n") ? EXIT_DONE : EXIT_SHORT;
        case COMMAND_USAGE_ERROR: break;
    }
    WriteStandardError(MessageLine(UsageErrorText(line)) + Narrow(TryHelpText()) + "\n");
    return EXIT_NO_BATCH;
}
