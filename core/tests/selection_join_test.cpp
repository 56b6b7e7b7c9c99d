// Joining paths to the selection: the same path, however it is spelled, is one entry.
#include "core/selection_join.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "core/app_state.h"

namespace {

namespace fs = std::filesystem;

class SelectionJoin : public testing::Test {
protected:
    void SetUp() override {
        std::random_device random;
        root = (fs::temp_directory_path() / ("pelican-join-" + std::to_string(random()))).string();
        fs::create_directories(root + "/Photos/2010");
        std::ofstream(root + "/a.txt") << "abc";
        appState.selection.clear();
        appState.selectedFiles = 0;
        appState.selectedFolders = 0;
    }
    void TearDown() override {
        fs::remove_all(root);
        appState.selection.clear();
        appState.selectedFiles = 0;
        appState.selectedFolders = 0;
    }
    std::string root;
};

TEST_F(SelectionJoin, KeepsEachPathOnceHoweverItIsSpelled) {
    std::vector<std::string> given = {
        root + "/Photos",      root + "/a.txt",          root + "/Photos/", root + "/./Photos",
        root + "//Photos",     root + "/Photos/2010/..", root + "/a.txt",
        root + "/Photos/2010",  // a folder inside a chosen one is a path of its own
    };
    EXPECT_EQ(JoinPathsToSelection(given), 3u);
    std::vector<std::string> expected = {root + "/Photos", root + "/a.txt", root + "/Photos/2010"};
    EXPECT_EQ(appState.selection, expected);
    EXPECT_EQ(appState.selectedFolders, 2);
    EXPECT_EQ(appState.selectedFiles, 1);
    EXPECT_FALSE(JoinToSelection(root + "/a.txt/"));
    EXPECT_EQ(appState.selection.size(), 3u);
}

// An entry that an older settings file put in as it was spelled then is still found.
TEST_F(SelectionJoin, FindsAnEntryKeptInAnotherSpelling) {
    appState.selection = {root + "/Photos/"};
    appState.selectedFolders = 1;
    EXPECT_FALSE(JoinToSelection(root + "/Photos"));
    EXPECT_EQ(appState.selectedFolders, 1);
}

TEST(DistinctPaths, NormalisesAndKeepsTheFirstOfEach) {
    std::vector<std::string> given = {"/b", "/a/", "/a", "/b/./", "/c/../a", "/", "//", "relative", "relative"};
    EXPECT_EQ(DistinctPaths(given), (std::vector<std::string>{"/b", "/a", "/", "relative"}));
}

}  // namespace
