// The first start's store path from the test's own HOME and XDG_CONFIG_HOME, and the
// folder made with its parents.
#include "core/download_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

TEST(DownloadFolder, FromUserDirsElseDownloadsUnderHome) {
    const std::string home = std::getenv("HOME");
    const fs::path userDirs = fs::path(std::getenv("XDG_CONFIG_HOME")) / "user-dirs.dirs";
    fs::remove(userDirs);
    EXPECT_EQ(DownloadFolder(), home + "/Downloads");
    EXPECT_EQ(FirstStartStorePath(), home + "/Downloads/Pelican Courier");

    std::ofstream(userDirs) << "XDG_DOWNLOAD_DIR=\"$HOME/Fetched\"\n";
    EXPECT_EQ(FirstStartStorePath(), home + "/Fetched/Pelican Courier");

    // XDG_CONFIG_HOME unset: the file is looked for under ~/.config.
    const std::string config = std::getenv("XDG_CONFIG_HOME");
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(DownloadFolder(), home + "/Downloads");
    fs::create_directories(home + "/.config");
    std::ofstream(home + "/.config/user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"/srv/dl\"\n";
    EXPECT_EQ(DownloadFolder(), "/srv/dl");
    fs::remove(home + "/.config/user-dirs.dirs");
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);

    // No usable HOME: no first-start folder at all.
    unsetenv("HOME");
    EXPECT_EQ(FirstStartStorePath(), "");
    setenv("HOME", "relative", 1);
    EXPECT_EQ(FirstStartStorePath(), "");
    setenv("HOME", home.c_str(), 1);
    fs::remove(userDirs);
}

TEST(DownloadFolder, MakesTheFolderWithItsParents) {
    const fs::path base = fs::path(std::getenv("HOME")) / "made";
    fs::remove_all(base);
    EXPECT_TRUE(MakeFolderWithParents((base / "Downloads" / "Pelican Courier").string()));
    EXPECT_TRUE(fs::is_directory(base / "Downloads" / "Pelican Courier"));
    EXPECT_TRUE(MakeFolderWithParents((base / "Downloads" / "Pelican Courier").string()));  // already there
    std::ofstream(base / "file") << "x";
    EXPECT_FALSE(MakeFolderWithParents((base / "file").string()));
    EXPECT_FALSE(MakeFolderWithParents("relative/folder"));
    fs::remove_all(base);
}

}  // namespace
