// The analysis of the selection into a send list, run behind its "Wait..." dialog.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "core/app_state.h"
#include "core/text_helpers.h"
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
    auto list = Analyse({At("a.txt"), At("gone.txt")});
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->directories.empty());
    EXPECT_EQ(list->files, (std::vector<FileEntry>{{At("a.txt"), "a.txt", "/"}, {At("gone.txt"), "gone.txt", "/"}}));
    // The path without a size lowers the total by one.
    EXPECT_EQ(list->totalBytes, 4 - 1);
}

// A list that holds a path twice (an older settings file, a forwarded path), also in
// another spelling of the same path, sends it once, where it came first.
TEST_F(Analysis, SendsAPathThatIsInTheListTwiceOnce) {
    Write("E/b.txt", 2);
    Write("a.txt", 4);
    std::string folder = At("E");
    std::string parent = folder.substr(0, folder.rfind('/'));
    auto list = Analyse({folder, At("a.txt"), folder + "/", parent + "/./E", At("a.txt"), parent + "/E/../a.txt"});
    ASSERT_TRUE(list);
    EXPECT_EQ(list->directories, std::vector<std::string>{"E/"});
    EXPECT_EQ(list->files, (std::vector<FileEntry>{{At("E/b.txt"), "b.txt", "E/"}, {At("a.txt"), "a.txt", "/"}}));
    EXPECT_EQ(list->totalBytes, 2 + 4);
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
    // Nothing of the cancelled walk stays behind, whatever the next batch does.
    EXPECT_TRUE(platform_testing::PumpUntil([] { return AnalysesInMemory() == 0; }, 10000));
}

// The send list a single depth-first walk in the listing's order makes.
void WalkInOrder(const fs::path& parent, const std::string& relative, SendList& list) {
    list.directories.push_back(relative);
    for (const fs::directory_entry& entry : fs::directory_iterator(parent / relative)) {
        std::string name = entry.path().filename().string();
        if (entry.is_directory()) {
            WalkInOrder(parent, relative + name + "/", list);
        } else {
            list.files.push_back(FileEntry{entry.path().string(), name, relative});
            list.totalBytes += int64_t(entry.file_size());
        }
    }
}

TEST_F(Analysis, MakesTheListOfOneDepthFirstWalkInTheListingsOrder) {
    // Subfolders of uneven depth and size beside files, so that walks of the subfolders
    // on several threads end in another order than they started.
    for (int folder = 0; folder < 24; ++folder) {
        std::string top = "Tree/f" + std::to_string(folder);
        for (int file = 0; file < (folder % 5) * 20; ++file) Write(top + "/x" + std::to_string(file), size_t(file));
        if (folder % 3 == 0) Write(top + "/deep/er/still/z", 7);
        if (folder % 4 == 0) fs::create_directories(root / top / "empty");
        Write("Tree/file" + std::to_string(folder), size_t(folder));
    }
    SendList expected;
    WalkInOrder(root, "Tree/", expected);
    WalkInOrder(root / "Tree", "f3/", expected);
    auto list = Analyse({At("Tree"), At("Tree/f3")});
    ASSERT_TRUE(list);
    EXPECT_EQ(list->directories, expected.directories);
    EXPECT_TRUE(list->files == expected.files);
    EXPECT_EQ(list->totalBytes, expected.totalBytes);
}

TEST_F(Analysis, FollowsLinksButNeverEntersAFolderItIsAlreadyWalking) {
    Write("Photos/a.jpg", 3);
    Write("Photos/2010/b.jpg", 5);
    Write("Other/c.jpg", 7);
    fs::create_directory_symlink(".", root / "Photos/self");
    fs::create_directory_symlink("..", root / "Photos/2010/up");
    fs::create_directory_symlink("../../Other", root / "Photos/2010/other");
    fs::create_symlink("../a.jpg", root / "Photos/2010/a-link.jpg");
    auto list = Analyse({At("Photos")});
    ASSERT_TRUE(list);
    std::vector<std::string> directories = list->directories;
    std::sort(directories.begin(), directories.end());
    // The links to Photos itself are left out; the link to a folder elsewhere and the
    // link to a file are followed.
    EXPECT_EQ(directories, (std::vector<std::string>{"Photos/", "Photos/2010/", "Photos/2010/other/"}));
    std::vector<std::string> files;
    for (const FileEntry& entry : list->files) files.push_back(entry.relativeDirectory + entry.fileName);
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"Photos/2010/a-link.jpg", "Photos/2010/b.jpg", "Photos/2010/other/c.jpg",
                                               "Photos/a.jpg"}));
    EXPECT_EQ(list->totalBytes, 3 + 5 + 7 + 3);
}

TEST_F(Analysis, LeavesOutPathsOverTheLimitAndNamesThemInOneBox) {
    std::vector<std::wstring> boxes;
    platform_testing::SetMessageBoxAnswerer([&](HWND, const std::wstring& text, const std::wstring& caption, UINT) {
        boxes.push_back(caption + L": " + text);
        return IDOK;
    });
    // Two files and a folder whose full paths are longer than 260 characters, beside a
    // file that fits.
    std::string deep = "Deep/" + std::string(100, 'd') + "/" + std::string(100, 'e') + "/";
    std::string padding(40, 'x');
    ASSERT_LE(At(deep).size(), 260u);
    ASSERT_GT(At(deep + "long-1" + padding).size(), 260u);
    Write(deep + "long-1" + padding, 11);
    Write(deep + "long-2" + padding, 13);
    fs::create_directories(root / (deep + "folder" + padding));
    Write("Deep/short", 2);
    bool whole = true;
    std::shared_ptr<SendList> list;
    std::atomic<bool> done{false};
    std::thread sender([&] {
        list = RunAnalysis(nullptr, {At("Deep")}, &whole);
        done.store(true);
    });
    EXPECT_TRUE(platform_testing::PumpUntil([&] { return done.load(); }, 60000));
    sender.join();
    platform_testing::SetMessageBoxAnswerer(nullptr);
    ASSERT_TRUE(list);
    EXPECT_FALSE(whole);
    ASSERT_EQ(list->files.size(), 1u);
    EXPECT_EQ(list->files[0].fileName, "short");
    // The files left out still count, so that the batch ends short on both sides; the
    // folder counts as a path without a size.
    EXPECT_EQ(list->totalBytes, 2 + 11 + 13 - 1);
    ASSERT_EQ(boxes.size(), 1u);
    for (const char* name : {"long-1", "long-2", "folder"})
        EXPECT_NE(boxes[0].find(Widen(At(deep + name + padding))), std::wstring::npos) << name;
    EXPECT_EQ(boxes[0].find(L"short"), std::wstring::npos);
    EXPECT_EQ(boxes[0].rfind(L"Error!: ", 0), 0u);
}

}  // namespace
