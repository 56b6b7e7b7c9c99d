// The command's start: the locale and the string table, then CommandMain. No
// application object of the toolkit: the command line links QtCore only, so it starts
// without a display, a platform plugin or fonts. With no arguments the command is the
// window program: exec keeps the process id, so a starter that signals the command
// signals the window.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/console.h"
#include "platform/entry.h"
#include "platform/internal_entry.h"
#include "platform/internal_program_files.h"
#include "platform/internal_resources.h"
#include "platform/ui_sanitizer.h"

namespace {

constexpr const char* WINDOW_PROGRAM = "pelican-courier-window";

int RunWindowProgram(char** argv) {
    std::string path = platform_internal::FindProgramFile(WINDOW_PROGRAM);
    if (path.empty()) {
        WriteStandardError(std::string("pelican-courier: the window program (") + WINDOW_PROGRAM +
                           ") is not installed beside the command\n");
        return 1;
    }
    execv(path.c_str(), argv);  // environ goes along
    WriteStandardError("pelican-courier: cannot start " + path + ": " + std::strerror(errno) + "\n");
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    platform_internal::KeepProgramArguments(argc, argv);
    platform_internal::UseUtf8Locale();
    ui::SetDefaultInstance(&programResources);
    int result = CommandMain(argc, argv);
    if (result == RUN_WINDOW_PROGRAM) result = RunWindowProgram(argv);
    // Workers of the command may still run; static destructors must not run under them.
    std::fflush(stdout);
    std::fflush(stderr);
    std::quick_exit(result);
}
