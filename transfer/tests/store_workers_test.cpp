// The one owner of storing, driven directly as the reader drives it, with no worker
// (everything stored on the calling thread, as when no thread can be started), one,
// and several: the stored tree and contents must not depend on how many there are.
#include "transfer/store_workers.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "transfer/tests/support/test_main_window.h"

using namespace transfer_test;
namespace fs = std::filesystem;

namespace {

// Hands content over as the reader does: in the room the store gives, a few bytes at a
// time where step says so.
void StoreFile(StoreWorkers& store, const fs::path& path, const std::string& content, size_t step = 0) {
    store.BeginFile(path.string());
    size_t done = 0;
    while (done < content.size()) {
        int room = 0;
        int64_t wanted = int64_t(step == 0 ? content.size() - done : std::min(step, content.size() - done));
        char* space = store.ContentSpace(wanted, room);
        EXPECT_GT(room, 0);
        EXPECT_LE(int64_t(room), wanted);
        std::memcpy(space, content.data() + done, size_t(room));
        store.ContentFilled(room);
        done += size_t(room);
    }
    store.EndFile();
}

TEST(StoreWorkers, StoresTheSameTreeWithAnyNumberOfWorkers) {
    for (int workers : {0, 1, 4}) {
        SCOPED_TRACE("workers: " + std::to_string(workers));
        TempFolder folder;
        const fs::path& root = folder.path;
        std::string big = PatternBytes((5u << 20) + 3, 1), bigger = PatternBytes((3u << 20) + 9, 2);
        {
            StoreWorkers store(workers);
            EXPECT_TRUE(store.MakeDirectory((root / "d").string()));
            StoreFile(store, root / "d/small", "abc");
            StoreFile(store, root / "empty", "");
            StoreFile(store, root / "big", big, 100000);
            // The same names again: the last content wins, shorter or longer.
            StoreFile(store, root / "big", bigger);
            StoreFile(store, root / "d/small", PatternBytes(70000, 3), 777);
            StoreFile(store, root / "d/small", "z");
            // A file, then a folder of the same name: the file stays.
            StoreFile(store, root / "x", "file x");
            EXPECT_FALSE(store.MakeDirectory((root / "x").string()));
            EXPECT_TRUE(store.Finish());
        }
        EXPECT_EQ(TreeOf(root), (std::vector<std::string>{"big", "d/", "d/small", "empty", "x"}));
        EXPECT_TRUE(ReadWholeFile(root / "big") == bigger);
        EXPECT_EQ(ReadWholeFile(root / "d/small"), "z");
        EXPECT_EQ(ReadWholeFile(root / "empty"), "");
        EXPECT_EQ(ReadWholeFile(root / "x"), "file x");
    }
}

TEST(StoreWorkers, FinishReportsFilesNotStoredOnceAndGoesOn) {
    for (int workers : {0, 4}) {
        SCOPED_TRACE("workers: " + std::to_string(workers));
        TempFolder folder;
        const fs::path& root = folder.path;
        ASSERT_EQ(mkfifo((root / "pipe").c_str(), 0600), 0);
        StoreWorkers store(workers);
        StoreFile(store, root / "pipe", "abc");
        StoreFile(store, root / "missing/folder/file", PatternBytes(3u << 20, 4));
        StoreFile(store, root / "ok", "ok");
        EXPECT_FALSE(store.Finish());
        EXPECT_TRUE(fs::is_fifo(root / "pipe"));
        EXPECT_EQ(ReadWholeFile(root / "ok"), "ok");
        // A failure is reported once; what follows is judged on its own.
        StoreFile(store, root / "later", "fine");
        EXPECT_TRUE(store.Finish());
        EXPECT_EQ(ReadWholeFile(root / "later"), "fine");
    }
}

}  // namespace
