// The history's file in the test's own data folder: where it is, batches added and kept,
// a damaged file kept aside, and a file that could not be read or written left as it
// was.
#include "core/history_store.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing.h"

namespace {

namespace fs = std::filesystem;

std::string Contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The peer goes into both the peer field and the one top-level name, so a test can check from a
// single label that both came back from the file with the same record.
BatchReport Received(const std::string& peer) {
    BatchReport report;
    report.sent = false;
    report.peer = peer;
    report.storeFolder = "/srv/in";
    report.topLevelNames = {"/srv/in/" + peer};
    report.progress.filesDone = 1;
    report.progress.bytesDone = 10;
    report.text = L"Receiving complete.";
    return report;
}

// Each test has a data folder of its own.
class HistoryStore : public ::testing::Test {
protected:
    void SetUp() override {
        // HOME must be set before the tests run: std::getenv gives null without it, and no path
        // can be built from that.
        data = fs::path(std::getenv("HOME")) /
               ("data-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        // A folder left by an earlier run would bring old records along, and the tests count
        // records from an empty history. Removing a folder that is not there is no error.
        fs::remove_all(data);
        setenv("XDG_DATA_HOME", data.c_str(), 1);
        // The path is spelled out here rather than taken from HistoryFilePath, so that the first
        // test has something independent to compare with.
        file = data / "Larkspur/PelicanCourier/history";
    }
    // Runs after a failed ASSERT too, so a fault hook that a test left set cannot reach into the
    // next test.
    void TearDown() override {
        platform_testing::SetFaultHook(nullptr);
        unsetenv("XDG_DATA_HOME");
    }
    fs::path data;
    fs::path file;
};

TEST_F(HistoryStore, LivesInTheDataFolderElseUnderHome) {
    EXPECT_EQ(HistoryFilePath(), file.string());
    EXPECT_EQ(DamagedHistoryFilePath(), file.string() + ".damaged");
    const std::string home = std::getenv("HOME");
    // An empty and a relative value both count as no value, and the path falls back to the one
    // under HOME.
    for (const char* notAbsolute : {"", "relative/data"}) {
        setenv("XDG_DATA_HOME", notAbsolute, 1);
        EXPECT_EQ(HistoryFilePath(), home + "/.local/share/Larkspur/PelicanCourier/history") << notAbsolute;
    }
    unsetenv("XDG_DATA_HOME");
    setenv("HOME", "relative", 1);
    // With neither variable usable there is no path at all, shown as an empty string, and adding
    // reports failure instead of writing relative to the working folder.
    EXPECT_EQ(HistoryFilePath(), "");
    EXPECT_FALSE(AddToHistory(Received("10.0.0.1")));
    // The next SetUp builds its folder from HOME, so the real value has to be back by then.
    setenv("HOME", home.c_str(), 1);
}

TEST_F(HistoryStore, AddsBatchesAndKeepsTheNewest) {
    EXPECT_TRUE(ReadHistory().records.empty());
    EXPECT_FALSE(ReadHistory().damaged) << "no file yet is no damage";
    const auto before = std::chrono::system_clock::now();
    // Two more than are kept: peers "0" and "1" must fall out, which leaves "2" as the oldest at
    // the front and HISTORY_RECORDS_KEPT + 1 as the newest at the back.
    for (size_t i = 0; i < HISTORY_RECORDS_KEPT + 2; ++i) ASSERT_TRUE(AddToHistory(Received(std::to_string(i))));
    HistoryContent content = ReadHistory();
    EXPECT_FALSE(content.damaged);
    ASSERT_EQ(content.records.size(), HISTORY_RECORDS_KEPT);
    EXPECT_EQ(content.records.front().peer, "2");
    EXPECT_EQ(content.records.back().peer, std::to_string(HISTORY_RECORDS_KEPT + 1));
    EXPECT_EQ(content.records.back().topLevelNames.at(0), "/srv/in/" + std::to_string(HISTORY_RECORDS_KEPT + 1));
    // The moment is the wall clock's, as a FILETIME count.
    int64_t unixTicks = content.records.back().when - 116444736000000000;
    auto since = std::chrono::duration_cast<std::chrono::seconds>(before.time_since_epoch()).count();
    // A FILETIME counts steps of 100 nanoseconds, so dividing by 10000000 gives seconds. The
    // bounds leave one second for rounding below and a minute above for a slow run.
    EXPECT_GE(unixTicks / 10000000, since - 1);
    EXPECT_LE(unixTicks / 10000000, since + 60);
    // Nothing is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1);
}

TEST_F(HistoryStore, KeepsADamagedFileAsideWithWhatCouldBeRead) {
    fs::create_directories(file.parent_path());
    // A valid first line, one whole record and one line that is no record: enough to be damaged
    // and still have something to save.
    const std::string damaged = "pelican-courier history 1\nwhen=5\tfrom=old\tend=whole\nbroken line\n";
    std::ofstream(file, std::ios::binary) << damaged;
    EXPECT_TRUE(ReadHistory().damaged);
    EXPECT_EQ(ReadHistory().records.size(), 1u);

    ASSERT_TRUE(AddToHistory(Received("new")));
    // The copy kept aside holds the old bytes exactly, including the record that was also carried
    // over into the new file. It also shows that the two reads before had not altered the file.
    EXPECT_EQ(Contents(file.string() + ".damaged"), damaged);
    HistoryContent content = ReadHistory();
    EXPECT_FALSE(content.damaged);
    ASSERT_EQ(content.records.size(), 2u);
    EXPECT_EQ(content.records[0].peer, "old");
    EXPECT_EQ(content.records[1].peer, "new");

    // The next damage takes the place of the last one kept.
    std::ofstream(file, std::ios::binary | std::ios::app) << "more damage\n";
    ASSERT_TRUE(AddToHistory(Received("newer")));
    // The first damaged text has no such words, so finding them proves the copy was replaced.
    EXPECT_NE(Contents(file.string() + ".damaged").find("more damage"), std::string::npos);
    EXPECT_EQ(ReadHistory().records.size(), 3u);
}

TEST_F(HistoryStore, LeavesWhatItCannotReadAlone) {
    fs::create_directories(file);  // not a file: it cannot be read
    fs::path inside = file / "kept";
    std::ofstream(inside) << "x";
    EXPECT_TRUE(ReadHistory().damaged);
    // Adding must fail here and not start a new history, because what stands at the path was never
    // read and would be lost. Unlike a damaged file that can be read, it is not moved aside
    // either.
    EXPECT_FALSE(AddToHistory(Received("10.0.0.1")));
    EXPECT_TRUE(fs::exists(inside));
    EXPECT_FALSE(fs::exists(file.string() + ".damaged"));
}

TEST_F(HistoryStore, IsWholeOrUntouchedWhenWritingFails) {
    ASSERT_TRUE(AddToHistory(Received("first")));
    const std::string before = Contents(file);
    // The read opens the file first; the temporary file is the second one opened.
    struct Failure {
        platform_testing::PlatformCall call;
        // Counts from 1, and only calls of the kind named in call.
        int nth;
    };
    for (Failure failure :
         {Failure{platform_testing::CALL_WRITE_FILE, 1}, Failure{platform_testing::CALL_CREATE_FILE, 2}}) {
        // Shared, because the hook holds a copy of the pointer and the test reads the count
        // afterwards.
        auto calls = std::make_shared<int>(0);
        platform_testing::SetFaultHook([failure, calls](platform_testing::PlatformCall call) {
            // The order of the conditions matters: the count rises only for the wanted kind. For
            // the second CALL_CREATE_FILE, the first open gets 0 and goes through, and the next
            // one fails with ENOSPC.
            return call == failure.call && ++*calls == failure.nth ? ENOSPC : 0;
        });
        EXPECT_FALSE(AddToHistory(Received("second")));
        // Proves that the fault was really reached; otherwise the unchanged file below would say
        // nothing.
        EXPECT_EQ(*calls, failure.nth);
        platform_testing::SetFaultHook(nullptr);
        EXPECT_EQ(Contents(file), before);
        EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1)
            << "no temporary file is left behind";
    }
}

// Batches that end at once on several threads are all kept.
TEST_F(HistoryStore, AddsFromSeveralThreadsWithoutLosingOne) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            // Labels run 0-4, 10-14, 20-24 and 30-34, so no two batches are alike. The results are
            // not checked here; a lost batch shows in the count after the join.
            for (int i = 0; i < 5; ++i) AddToHistory(Received(std::to_string(t * 10 + i)));
        });
    for (std::thread& thread : threads) thread.join();
    // Four threads with five batches each. This holds only while HISTORY_RECORDS_KEPT is at least
    // 20.
    EXPECT_EQ(ReadHistory().records.size(), 20u);
}

}  // namespace
