// The user-dirs.dirs reader: a plain scan of lines, nothing taken past its caps.
#include "core/user_dirs.h"

namespace {

constexpr std::string_view downloadKey = "XDG_DOWNLOAD_DIR";
constexpr std::string_view homeWord = "$HOME";

void SkipBlanks(std::string_view& text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
}

// The folder of one line, or empty when the line names none.
std::string FolderOfLine(std::string_view line, std::string_view home) {
    if (line.size() > USER_DIRS_MAX_LINE_BYTES) return std::string();
    SkipBlanks(line);
    // This is only a prefix test: XDG_DOWNLOAD_DIRS passes it and is refused below, where "S"
    // stands in place of "=". Comment lines fail here, as they start with "#".
    if (!line.starts_with(downloadKey)) return std::string();
    line.remove_prefix(downloadKey.size());
    SkipBlanks(line);
    if (line.empty() || line.front() != '=') return std::string();
    line.remove_prefix(1);
    SkipBlanks(line);
    if (line.empty() || line.front() != '"') return std::string();
    line.remove_prefix(1);

    std::string folder;
    // "$HOME" counts as the word only before a slash, the closing quote or the end of the line, so
    // "$HOMEX/d" falls to the other branch and is refused as not absolute.
    if (line.starts_with(homeWord) &&
        (line.size() == homeWord.size() || line[homeWord.size()] == '/' || line[homeWord.size()] == '"')) {
        if (home.empty() || home.front() != '/') return std::string();
        folder = home;
        // Only the word is removed. The slash after it stays in line and is copied by the loop
        // below, so "/home/u" and "/Downloads" join without a separator being added.
        line.remove_prefix(homeWord.size());
    } else if (line.empty() || line.front() != '/') {
        return std::string();  // a relative path names no folder
    }
    bool closed = false;
    while (!line.empty()) {
        char c = line.front();
        line.remove_prefix(1);
        if (c == '"') {
            closed = true;
            break;
        }
        // The character after a backslash is taken here, past the test for the closing quote, so
        // an escaped quote becomes part of the name.
        if (c == '\\') {
            if (line.empty()) return std::string();
            c = line.front();
            line.remove_prefix(1);
        }
        // Tested after the escape is resolved, so a NUL behind a backslash is refused as well.
        if (c == '\0') return std::string();
        folder.push_back(c);
    }
    // Without a closing quote the value may have been cut short, and a shortened path could name
    // another folder.
    if (!closed) return std::string();
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

}  // namespace

std::string DownloadDirFromUserDirs(std::string_view bytes, std::string_view home) {
    if (bytes.size() > USER_DIRS_MAX_BYTES) return std::string();
    std::string found;
    for (size_t lines = 0; !bytes.empty() && lines < USER_DIRS_MAX_LINES; ++lines) {
        size_t end = bytes.find('\n');
        std::string_view line = bytes.substr(0, end);
        // A last line without a newline takes all the remaining bytes, which ends the loop.
        bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        std::string folder = FolderOfLine(line, home);
        // An unusable line leaves an earlier folder in place; only another usable one replaces it.
        if (!folder.empty()) found = std::move(folder);
    }
    return found;
}
