// The path helpers from a table, and the file helpers on a small tree of real files.
#include "core/path_helpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "core/text_helpers.h"

namespace {

namespace fs = std::filesystem;

// Runs the path functions in two groups. FileNameOf, DirectoryOf and ChosenPathFrom are checked as
// plain text work, on paths that need not exist. FileSizeOf and IsDirectory are checked through a
// fixture that builds a folder, an empty file and a five-byte file under the temporary folder
// before each test and removes them after it. Some of those checks repeat with a widened path,
// since both functions take narrow and wide text.
TEST(PathHelpers, FileNameAndDirectory) {
    struct Case {
        const char* path;
        const char* fileName;
        const char* directory;
    };
    // Where a path has a slash, the directory keeps its last one, so directory and file name
    // joined give the path back: "x/" and "y" make "x/y".
    const Case cases[] = {
        {"/media/card/a.txt", "a.txt", "/media/card/"},
        {"/media/card/", "", "/media/card/"},
        {"x/y", "y", "x/"},
        {"/", "", "/"},
        {"a.txt", "a.txt", "a.txt"},  // a bare name is returned whole
        // A backslash is an ordinary character of a Linux name: only "/" separates.
        {"Photos\\2010\\", "Photos\\2010\\", "Photos\\2010\\"},
        {"Photos\\2010\\x.jpg", "Photos\\2010\\x.jpg", "Photos\\2010\\x.jpg"},
        {"/data/a\\b", "a\\b", "/data/"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FileNameOf(c.path), c.fileName) << c.path;
        EXPECT_EQ(DirectoryOf(c.path), c.directory) << c.path;
    }
}

TEST(PathHelpers, ChosenPathFromTheCommandLine) {
    struct Case {
        const char* title;
        const char* given;
        const char* chosen;
    } cases[] = {
        {"absolute stays", "/data/Photos", "/data/Photos"},
        {"relative joins the working folder", "Photos/2010", "/home/ann/Photos/2010"},
        {"trailing slash goes", "Photos/", "/home/ann/Photos"},
        {"dot is the working folder", ".", "/home/ann"},
        {"dot-dot goes up", "../bob/x.txt", "/home/bob/x.txt"},
        {"repeated slashes", "//data///a.txt", "/data/a.txt"},
        {"above the root stays at the root", "/../../a", "/a"},
        {"the root", "/", "/"},
        {"a name with a backslash is one name", "a\\b", "/home/ann/a\\b"},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // The working folder is passed in, so the result does not depend on where the test runs.
        // "../bob/x.txt" becomes "/home/ann/../bob/x.txt" and then "/home/bob/x.txt". Only "."
        // means the working folder; an empty text stays empty.
        EXPECT_EQ(ChosenPathFrom(c.given, "/home/ann"), c.chosen);
    }
}

class FileHelpers : public testing::Test {
protected:
    void SetUp() override {
        // The random number keeps two runs at the same time from sharing, and then deleting, one
        // folder.
        root = fs::temp_directory_path() / ("pelican_path_helpers_" + std::to_string(std::random_device()()));
        fs::create_directories(root / "folder");
        std::ofstream(root / "empty");
        // The stream is a temporary that closes at the end of the statement, so the five bytes are
        // in the file before a test asks for its size.
        std::ofstream(root / "five") << "12345";
    }
    void TearDown() override { fs::remove_all(root); }
    std::string Path(const std::string& name) const { return (root / name).string(); }

    fs::path root;
};

TEST_F(FileHelpers, SizesAndDirectories) {
    EXPECT_EQ(FileSizeOf(Path("empty")), 0);
    EXPECT_EQ(FileSizeOf(Path("five")), 5);
    EXPECT_EQ(FileSizeOf(Widen(Path("five"))), 5);
    // -1 stands for whatever has no file size: a folder, a missing path, an empty path. An empty
    // file gives 0, so a caller must not treat the two alike.
    EXPECT_EQ(FileSizeOf(Path("folder")), -1);
    EXPECT_EQ(FileSizeOf(Path("missing")), -1);
    EXPECT_EQ(FileSizeOf(std::string()), -1);

    EXPECT_TRUE(IsDirectory(Path("folder")));
    EXPECT_TRUE(IsDirectory(Path("folder") + "/"));
    EXPECT_TRUE(IsDirectory(Widen(Path("folder"))));
    EXPECT_FALSE(IsDirectory(Path("five")));
    EXPECT_FALSE(IsDirectory(Path("missing")));
    EXPECT_FALSE(IsDirectory(std::string()));
    // A NUL cuts no path short: "folder\0x" is not the folder.
    EXPECT_FALSE(IsDirectory(Path("folder") + std::string(1, '\0') + "x"));
}

TEST_F(FileHelpers, NamesThatAreNotUtf8) {
    // Neither byte can occur in UTF-8, yet Linux allows them in a name. A helper that converted
    // the path on its way would look for another file and give -1.
    std::string name = Path("bad\xff\xfe");
    std::ofstream(name) << "abc";
    EXPECT_EQ(FileSizeOf(name), 3);
    fs::create_directory(Path("dir\x80"));
    EXPECT_TRUE(IsDirectory(Path("dir\x80")));
}

TEST_F(FileHelpers, FileAbove4GiBGivesItsFullSize) {
    // The size is 5368709127. Cut to 32 bits it would be 1073741831, so a narrow type anywhere on
    // the way shows. The cast comes before the shift because 5 << 30 does not fit an int.
    const uintmax_t size = (uintmax_t(5) << 30) + 7;
    std::ofstream(Path("large"));
    std::error_code error;
    // The form with an error code does not throw, which lets a file system with a smaller limit
    // skip the test instead of failing it.
    fs::resize_file(Path("large"), size, error);  // sparse: takes no room
    if (error) GTEST_SKIP() << "the file system holds no file this large: " << error.message();
    EXPECT_EQ(FileSizeOf(Path("large")), static_cast<int64_t>(size));
}

}  // namespace
