// The user-dirs.dirs reader from a table of files, and its caps.
#include "core/user_dirs.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(UserDirs, DownloadFolderFromTheFile) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string folder;  // empty: none named
    };
    // The NUL row needs its length, 24, or the literal would end at the NUL. In the row with
    // several lines the relative third value does not clear "/second". An empty line counts
    // towards the line cap: after 256 of them the key is not seen, after 255 it is on the last
    // line read. In the overlong file the first line is good by itself, yet the size alone refuses
    // it.
    const Case cases[] = {
        {"quoted $HOME", "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n", "/home/u/Downloads"},
        {"absolute", "XDG_DOWNLOAD_DIR=\"/srv/dl\"\n", "/srv/dl"},
        {"$HOME alone", "XDG_DOWNLOAD_DIR=\"$HOME\"", "/home/u"},
        {"final slash dropped", "XDG_DOWNLOAD_DIR=\"$HOME/dl//\"\n", "/home/u/dl"},
        {"among others, blanks and CRLF",
         "# written by xdg-user-dirs-update\r\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\r\n  XDG_DOWNLOAD_DIR = "
         "\"$HOME/Fetched\"\r\n",
         "/home/u/Fetched"},
        {"missing", "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n", ""},
        {"empty file", "", ""},
        {"commented", "# XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n", ""},
        {"relative refused", "XDG_DOWNLOAD_DIR=\"Downloads\"\n", ""},
        {"unquoted refused", "XDG_DOWNLOAD_DIR=$HOME/Downloads\n", ""},
        {"unclosed refused", "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\n", ""},
        {"$HOME as a prefix of a word is no home", "XDG_DOWNLOAD_DIR=\"$HOMEX/d\"\n", ""},
        {"another key that starts alike", "XDG_DOWNLOAD_DIRS=\"/a\"\n", ""},
        {"escaped quote and backslash", "XDG_DOWNLOAD_DIR=\"$HOME/a \\\"b\\\" \\\\c\"\n", "/home/u/a \"b\" \\c"},
        {"escape at the end refused", "XDG_DOWNLOAD_DIR=\"/a\\", ""},
        {"NUL refused", std::string("XDG_DOWNLOAD_DIR=\"/a\0b\"\n", 24), ""},
        {"the last usable line counts",
         "XDG_DOWNLOAD_DIR=\"/first\"\nXDG_DOWNLOAD_DIR=\"/second\"\nXDG_DOWNLOAD_DIR=\"relative\"\n", "/second"},
        {"overlong line refused", "XDG_DOWNLOAD_DIR=\"/" + std::string(USER_DIRS_MAX_LINE_BYTES, 'a') + "\"\n", ""},
        {"overlong file refused", "XDG_DOWNLOAD_DIR=\"/a\"\n" + std::string(USER_DIRS_MAX_BYTES, '#'), ""},
        {"lines past the cap unread", std::string(USER_DIRS_MAX_LINES, '\n') + "XDG_DOWNLOAD_DIR=\"/late\"\n", ""},
        {"the last line under the cap read",
         std::string(USER_DIRS_MAX_LINES - 1, '\n') + "XDG_DOWNLOAD_DIR=\"/late\"\n", "/late"},
    };
    // The same home is passed for all rows, so an empty result comes from the file's bytes and not
    // from a lack of home.
    for (const Case& c : cases) EXPECT_EQ(DownloadDirFromUserDirs(c.bytes, "/home/u"), c.folder) << c.name;
}

TEST(UserDirs, HomeWordNeedsAnAbsoluteHome) {
    // This line is good with a usable home, as the table above shows, so the two empty results
    // below come from the home alone: once empty, once relative.
    const std::string line = "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n";
    EXPECT_EQ(DownloadDirFromUserDirs(line, ""), "");
    EXPECT_EQ(DownloadDirFromUserDirs(line, "home/u"), "");
    // An absolute value does not use home, so an empty one must not spoil it.
    EXPECT_EQ(DownloadDirFromUserDirs("XDG_DOWNLOAD_DIR=\"/abs\"", ""), "/abs");
}

}  // namespace
