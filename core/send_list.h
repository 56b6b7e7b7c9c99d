// The send list: what one batch sends, made from the selection by the analysis.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One file to send. Texts are narrow (UTF-8) and at most 260 bytes.
struct FileEntry {
    std::string localPath;          // full local path
    std::string fileName;           // last component of localPath, sent as Name
    std::string relativeDirectory;  // "/" for a file chosen by itself, else e.g. "Photos/2010/"
};

struct SendList {
    std::vector<FileEntry> files;
    std::vector<std::string> directories;  // relative, "/"-separated, with a trailing "/"
    int64_t totalBytes = 0;                // sum of the files' sizes
};
