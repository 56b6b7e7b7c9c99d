// The one owner of storing, driven directly as the reader drives it, with no worker
// (everything stored on the calling thread, as when no thread can be started), one,
// and several: the stored tree and contents must not depend on how many there are.
#include "transfer/store_workers.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

#include "core/shared_thread.h"
#include "platform/testing.h"

#include "transfer/tests/support/transfer_fixture.h"
#include "transfer/tests/support/tuning_override.h"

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

// Hands a large file's content over as the reader does, from a pipe that a thread of
// the test fills with its first sent bytes and then closes: what was read
// ahead goes to ContentSpace, the rest into the view once the file is mapped, received
// by the system, never copied by the test. Returns the bytes that went into the view.
int64_t StoreFromConnection(StoreWorkers& store, const fs::path& path, const std::string& content, size_t sent) {
    int pipeEnds[2];
    EXPECT_EQ(::pipe(pipeEnds), 0);
    std::thread writer([&] {
        for (size_t done = 0; done < sent;) {
            ssize_t n = ::write(pipeEnds[1], content.data() + done, sent - done);
            if (n <= 0) break;
            done += size_t(n);
        }
        ::close(pipeEnds[1]);
    });
    store.BeginFile(path.string(), int64_t(content.size()));
    int64_t missing = int64_t(content.size()), intoView = 0;
    while (missing > 0) {
        int room = 0;
        ssize_t n;
        if (char* view = store.MappedSpace(missing, room)) {
            n = ::read(pipeEnds[0], view, size_t(std::min(room, 1 << 20)));
            if (n > 0) store.MappedFilled(int(n));
            if (n > 0) intoView += n;
        } else {
            // A little at a time, as while the file is still being mapped.
            char* space = store.ContentSpace(std::min<int64_t>(missing, 4096), room);
            n = ::read(pipeEnds[0], space, size_t(room));
            if (n > 0) store.ContentFilled(int(n));
        }
        if (n <= 0) break;
        missing -= n;
    }
    store.EndFile(missing == 0);
    writer.join();
    ::close(pipeEnds[0]);
    return intoView;
}

TEST(StoreWorkers, ReceivesALargeFileIntoItsStorageAndCutsItToWhatArrived) {
    ForcedMapping mapping;
    const size_t size = (40u << 20) + 5;
    std::string content = PatternBytes(size, 8);
    struct Case {
        const char* name;
        size_t sent;
    } cases[] = {{"whole", size}, {"cut off", (10u << 20) + 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        StoreWorkers store(4);
        EXPECT_GT(StoreFromConnection(store, folder.path / "big", content, c.sent), 0);
        bool whole = c.sent == size;
        EXPECT_EQ(store.Finish(), whole);
        EXPECT_TRUE(ReadWholeFile(folder.path / (whole ? "big" : "big.pelican-part")) == content.substr(0, c.sent));
    }
}

// Once the system has said it cannot fault pages in, the store's later files go
// through the chunks; a new store asks again (it does not depend on what an earlier
// stream found).
TEST(StoreWorkers, StoresLargeFilesThroughTheChunksWithoutTheFaultIn) {
    ForcedMapping mapping;
    platform_testing::SetFaultHook(
        [](platform_testing::PlatformCall call) { return call == platform_testing::CALL_FAULT_IN ? EINVAL : 0; });
    std::string content = PatternBytes((40u << 20) + 5, 9);
    TempFolder folder;
    {
        StoreWorkers store(4);
        EXPECT_EQ(StoreFromConnection(store, folder.path / "big", content, content.size()), 0);
        EXPECT_TRUE(store.Finish());
        platform_testing::SetFaultHook(nullptr);
        EXPECT_TRUE(ReadWholeFile(folder.path / "big") == content);
        EXPECT_EQ(StoreFromConnection(store, folder.path / "again", content, content.size()), 0);
        EXPECT_TRUE(store.Finish());
        EXPECT_TRUE(ReadWholeFile(folder.path / "again") == content);
    }
    StoreWorkers next(4);
    EXPECT_GT(StoreFromConnection(next, folder.path / "next", content, content.size()), 0);
    EXPECT_TRUE(next.Finish());
    EXPECT_TRUE(ReadWholeFile(folder.path / "next") == content);
}

// While a large file arrives, its own name holds the old file (never the announced
// size of zeros); what arrived of a cut-off one is kept beside it, cut to length.
TEST(StoreWorkers, AMappedFileTakesItsNameOnlyWhenWhole) {
    ForcedMapping mapping;
    const size_t size = (40u << 20) + 5;
    std::string content = PatternBytes(size, 10);
    for (size_t sent : {size, size_t(12u << 20) + 1}) {
        SCOPED_TRACE(sent == size ? "whole" : "cut off");
        TempFolder folder;
        WriteWholeFile(folder.path / "big", "old");
        ASSERT_EQ(::chmod((folder.path / "big").c_str(), 0604), 0);
        StoreWorkers store(4);
        std::atomic<bool> ended{false};
        std::thread receiving([&] {
            StoreFromConnection(store, folder.path / "big", content, sent);
            ended = true;
        });
        // Whatever the moment, the name holds the old file or the whole new one.
        for (bool last = false; !last;) {
            last = ended.load();
            std::string now = ReadWholeFile(folder.path / "big");
            EXPECT_TRUE(now == "old" || now == content) << now.size();
        }
        receiving.join();
        bool whole = sent == size;
        EXPECT_EQ(store.Finish(), whole);
        int count = 0;
        std::vector<StoreFailure> failures = store.TakeFailures(count);
        EXPECT_EQ(count, whole ? 0 : 1);
        if (!whole) {
            ASSERT_EQ(failures.size(), 1u);
            EXPECT_EQ(failures[0].kind, STORE_CUT_OFF);
            EXPECT_EQ(failures[0].path, (folder.path / "big").string());
        }
        EXPECT_TRUE(ReadWholeFile(folder.path / "big") == (whole ? content : std::string("old")));
        EXPECT_TRUE(ReadWholeFile(folder.path / "big.pelican-part") ==
                    (whole ? std::string() : content.substr(0, sent)));
        struct stat status;
        ASSERT_EQ(::stat((folder.path / "big").c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0604u);
        EXPECT_EQ(TreeOf(folder.path),
                  whole ? std::vector<std::string>{"big"} : (std::vector<std::string>{"big", "big.pelican-part"}));
    }
}

}  // namespace
