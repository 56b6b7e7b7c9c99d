// The analysis of the selection into a send list, run behind its "Wait..." dialog.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "core/app_state.h"
#include "platform/entry.h"
#include "platform/testing.h"
#include "resources/resource_ids.h"
#include "selection/analysis.h"

namespace fs = std::filesystem;

// Found by argument lookup, so it lives beside FileEntry.
static bool operator==(const FileEntry& a, const FileEntry& b) {
    return a.localPath == b.localPath && a.fileName == b.fileName && a.relativeDirectory == b.relativeDirectory;
}

namespace {

class Analysis : public ::testing::Test {
protected:
    void SetUp() override {
        appState.instance = &programResources;
        appState.stopRequested.store(false);
        std::random_device random;
        root = fs::temp_directory_path() / ("pelican-analysis-" + std::to_string(random()));
        fs::create_directories(root);
    }
    void TearDown() override {
        platform_testing::SetDialogHook(nullptr);
        fs::remove_all(root);
        appState.selection.clear();
    }

    void Write(const fs::path& relative, size_t size) {
        fs::create_directories((root / relative).parent_path());
        std::ofstream(root / relative, std::ios::binary) << std::string(size, 'x');
    }
    std::string At(const std::string& relative) const { return (root / relative).string(); }

    // Runs the analysis as the sender does, from a thread of its own while this thread
    // keeps the user-interface thread running.
    std::shared_ptr<SendList> Analyse(std::vector<std::string> paths) {
        std::shared_ptr<SendList> list;
        std::atomic<bool> done{false};
        std::thread sender([&] {
            list = RunAnalysis(nullptr, std::move(paths));
            done.store(true);
        });
        EXPECT_TRUE(platform_testing::PumpUntil([&] { return done.load(); }, 60000));
        sender.join();
        return list;
    }

    fs::path root;
};

TEST_F(Analysis, WalksAChosenFolderFromItsParent) {
    Write("Photos/a.jpg", 3);
    Write("Photos/2010/b.jpg", 5);
    auto list = Analyse({At("Photos")});
    ASSERT_TRUE(list);
    EXPECT_EQ(list->directories, (std::vector<std::string>{"Photos/", "Photos/2010/"}));
    std::vector<FileEntry> files = list->files;
    std::sort(files.begin(), files.end(),
              [](const FileEntry& a, const FileEntry& b) { return a.fileName < b.fileName; });
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0], (FileEntry{At("Photos/a.jpg"), "a.jpg", "Photos/"}));
    EXPECT_EQ(files[1], (FileEntry{At("Photos/2010/b.jpg"), "b.jpg", "Photos/2010/"}));
    EXPECT_EQ(list->totalBytes, 8);
}

TEST_F(Analysis, ListsEveryFolderBeforeWhatIsInsideIt) {
    fs::create_directories(root / "E/x/y");
    auto list = Analyse({At("E")});
    ASSERT_TRUE(list);
    EXPECT_EQ(list->directories, (std::vector<std::string>{"E/", "E/x/", "E/x/y/"}));
    EXPECT_TRUE(list->files.empty());
    EXPECT_EQ(list->totalBytes, 0);
}

TEST_F(Analysis, TakesChosenFilesAndUnreadablePathsAsFilesOfTheirOwn) {
    Write("a.txt", 4);
    auto list = Analyse({At("a.txt"), At("a.txt"), At("gone.txt")});
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->directories.empty());
    EXPECT_EQ(list->files,
              (std::vector<FileEntry>{
                  {At("a.txt"), "a.txt", "/"}, {At("a.txt"), "a.txt", "/"}, {At("gone.txt"), "gone.txt", "/"}}));
    // Counted twice; the path without a size lowers the total by one.
    EXPECT_EQ(list->totalBytes, 4 + 4 - 1);
}

TEST_F(Analysis, GivesAnEmptyListForAnEmptySelection) {
    auto list = Analyse({});
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->files.empty() && list->directories.empty());
}

TEST_F(Analysis, CopiesTheSelectionWhenGivenNoPaths) {
    Write("chosen", 2);
    appState.selection = {At("chosen")};
    std::shared_ptr<SendList> list;
    std::atomic<bool> done{false};
    std::thread sender([&] {
        list = RunAnalysis(nullptr);
        done.store(true);
    });
    ASSERT_TRUE(platform_testing::PumpUntil([&] { return done.load(); }, 60000));
    sender.join();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->files, (std::vector<FileEntry>{{At("chosen"), "chosen", "/"}}));
}

TEST_F(Analysis, CancelEndsTheDialogWithoutAList) {
    Write("Big/f", 1);
    std::wstring message, button;
    platform_testing::SetDialogHook([&](HWND dialog, WORD templateId) {
        if (templateId != IDD_ANALYSIS) return;
        WCHAR text[100];
        message = std::wstring(text, GetDlgItemTextW(dialog, IDC_ANALYSIS_MESSAGE, text, 100));
        button = std::wstring(text, GetDlgItemTextW(dialog, IDCANCEL, text, 100));
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    });
    EXPECT_EQ(Analyse({At("Big")}), nullptr);
    EXPECT_TRUE(appState.stopRequested.load());
    EXPECT_EQ(message, L"Analyzing selected files and foldes...");
    EXPECT_EQ(button, L"Cancel");
}

}  // namespace
