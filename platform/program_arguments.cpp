// The arguments main() was given, kept for the program.
#include <string>
#include <vector>

#include "platform/entry.h"
#include "platform/internal_entry.h"

namespace {

std::vector<std::string>& Kept() {
    static std::vector<std::string> arguments;
    return arguments;
}

}  // namespace

namespace platform_internal {

void KeepProgramArguments(int argc, char** argv) {
    std::vector<std::string>& arguments = Kept();
    arguments.clear();
    for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
}

}  // namespace platform_internal

const std::vector<std::string>& ProgramArguments() { return Kept(); }
