// Where the program's other files are. Beside the executable comes first: a build
// tree holds the command, the window program and the power module in one folder, and
// so does any copy a test makes. Installed, the command is in bindir and the others in
// libexec/pelican-courier/; PELICAN_LIBEXEC_FROM_BIN is that folder relative to bindir,
// computed by the build, so a relocated install still finds them.
#include <unistd.h>

#include <climits>

#include "platform/internal_program_files.h"

#ifndef PELICAN_LIBEXEC_FROM_BIN
#define PELICAN_LIBEXEC_FROM_BIN "../libexec/pelican-courier"
#endif

namespace platform_internal {

std::string OwnFolder() {
    char path[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return std::string();
    std::string own(path, size_t(length));
    size_t slash = own.rfind('/');
    return slash == std::string::npos ? std::string() : own.substr(0, slash);
}

std::string FindProgramFile(const std::string& name) {
    std::string folder = OwnFolder();
    if (folder.empty()) return std::string();
    for (const std::string& candidate : {folder + "/" + name, folder + "/" PELICAN_LIBEXEC_FROM_BIN "/" + name})
        if (access(candidate.c_str(), F_OK) == 0) return candidate;
    return std::string();
}

}  // namespace platform_internal
