// The arguments main() was given, and the launcher's activation token, kept for the
// program before the toolkit starts (on X11 it takes DESKTOP_STARTUP_ID out of the
// environment as it starts).
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/entry.h"
#include "platform/internal_entry.h"

namespace {

std::vector<std::string>& Kept() {
    static std::vector<std::string> arguments;
    return arguments;
}

std::string& KeptToken() {
    static std::string token;
    return token;
}

}  // namespace

namespace platform_internal {

void KeepProgramArguments(int argc, char** argv) {
    std::vector<std::string>& arguments = Kept();
    arguments.clear();
    for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
    const char* token = std::getenv("XDG_ACTIVATION_TOKEN");
    if (token == nullptr || *token == '\0') token = std::getenv("DESKTOP_STARTUP_ID");
    KeptToken() = token != nullptr ? token : "";
}

}  // namespace platform_internal

const std::vector<std::string>& ProgramArguments() { return Kept(); }

const std::string& LaunchActivationToken() { return KeptToken(); }
