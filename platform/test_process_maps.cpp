// The files a running process maps, as tests see them.
#include <algorithm>
#include <fstream>
#include <sstream>

#include "platform/testing.h"

namespace platform_testing {

// Reads a process's memory map from /proc and reduces it to file paths without repeats, which a
// second function then searches by file name; a process whose map cannot be opened gives an empty
// list.
std::vector<std::string> MappedFiles(int pid) {
    std::vector<std::string> files;
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::string line;
    while (std::getline(maps, line)) {
        // address perms offset device inode [path]
        std::istringstream fields(line);
        std::string address, perms, offset, device, inode, path;
        fields >> address >> perms >> offset >> device >> inode;
        // Read to the end of the line, since a path may contain spaces.
        std::getline(fields >> std::ws, path);
        if (path.empty() || path[0] != '/') continue;  // anonymous, [heap], [stack] ...
        if (std::find(files.begin(), files.end(), path) == files.end()) files.push_back(path);
    }
    return files;
}

bool MapsFileStartingWith(const std::vector<std::string>& files, const std::string& prefix) {
    return std::any_of(files.begin(), files.end(), [&](const std::string& file) {
        size_t slash = file.rfind('/');
        // Only the name after the last slash counts: "/usr/lib/libfoo.so" is compared from
        // "libfoo.so", so the prefix "lib" matches and "usr" does not.
        return file.compare(slash == std::string::npos ? 0 : slash + 1, prefix.size(), prefix) == 0;
    });
}

}  // namespace platform_testing
