// The receiver's report of a batch's end, which `receive` prints as its line per batch:
// a table of streams from the test's own bytes, sent from a source address of the
// test's choosing, and what the report says (how it ended, why, the sender's address,
// the files and bytes stored) and how the sender sees the connection end.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <thread>

#include "core/app_state.h"
#include "platform/testing.h"
#include "platform/winbase.h"
#include "resources/resource_ids.h"
#include "transfer/tests/support/transfer_fixture.h"

using namespace transfer_test;
namespace fs = std::filesystem;

namespace {

std::string FileRecord(size_t size, const std::string& name, const std::string& directory) {
    return "\n\nType:file\nSize:" + std::to_string(size) + "\nName:" + name + "\nDirectory:" + directory + "\n\n";
}

// A folder, an empty file in it and a file of 3000 bytes at the top: 3 records, two files.
std::string TreeStream() {
    return "Version:3.0\nTotal:3000\n\nType:directory\nDirectory:Docs/" + FileRecord(0, "empty.txt", "Docs/") +
           FileRecord(3000, "a.bin", "/") + PatternBytes(3000, 9);
}

// Connects to the receiver from source (any of 127/8), sends stream, ends the sending
// side and waits for the receiver's end: 0 for an orderly close, else the error seen.
int SendFrom(const char* source, const std::string& stream) {
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    SOCKADDR_IN address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = inet_addr(source);
    if (bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) == SOCKET_ERROR) return -1;
    address.sin_port = htons(2904);
    address.sin_addr.s_addr = inet_addr("127.0.0.1");
    if (connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) == SOCKET_ERROR) return -1;
    if (!SendBytes(s, stream)) {
        int error = WSAGetLastError();
        closesocket(s);
        return error;
    }
    shutdown(s, SD_SEND);
    DWORD wait = 20000;
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&wait), sizeof wait);
    char bytes[4096];
    int got;
    while ((got = recv(s, bytes, sizeof bytes, 0)) > 0) {}
    int seen = got == 0 ? 0 : WSAGetLastError();
    closesocket(s);
    return seen;
}

// One receiver for the whole program: the port is bound once.
bool ReceiverStarted() {
    static const bool started = StartReceiver();
    return started;
}

struct Row {
    const char* name;
    bool storePathSet;
    bool createFails;  // storing a file fails as on a read-only store
    BatchEnd end;
    BatchReason reason;
    int64_t files;  // the files that took their names whole
    int64_t bytes;
    int peerSees;  // 0: an orderly close; else the error
};

void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

const Row ROWS[] = {
    {"whole", true, false, BATCH_WHOLE, REASON_NONE, 2, 3000, 0},
    {"not_stored", true, true, BATCH_SHORT, REASON_NOT_STORED, 0, 3000, WSAECONNRESET},
    {"no_store_path", false, false, BATCH_REFUSED, REASON_NO_STORE_PATH, 0, 0, WSAECONNRESET},
};

// A batch a row: the one receiver of the program, no report or box left from the last
// row, and a folder of the row's own.
template <typename R>
class ReceiverCase : public testing::TestWithParam<R> {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(ReceiverStarted()); }
    void SetUp() override {
        ClearBoxes();
        test_face::ClearReports();
        appState.stopRequested.store(false);
    }
    void TearDown() override { platform_testing::SetFaultHook(nullptr); }
    TempFolder sandbox;
};

class ReceiverReport : public ReceiverCase<Row> {};

TEST_P(ReceiverReport, SaysHowTheBatchEndedAndFromWhom) {
    const Row& row = GetParam();
    fs::path store = sandbox.path / "store";
    fs::create_directories(store);
    std::string path = row.storePathSet ? store.string() : "";
    SetControlText(IDC_STORE_PATH, std::wstring(path.begin(), path.end()));
    if (row.createFails)
        platform_testing::SetFaultHook(
            [](platform_testing::PlatformCall call) { return call == platform_testing::CALL_CREATE_FILE ? EROFS : 0; });

    int seen = -2;
    std::thread peer([&] { seen = SendFrom("127.0.0.9", TreeStream()); });
    bool reported = PumpUntil([] { return !test_face::Reports().empty() && !appState.receiving.load(); });
    peer.join();
    ASSERT_TRUE(reported);
    platform_testing::SetFaultHook(nullptr);

    std::vector<BatchReport> reports = test_face::Reports();
    ASSERT_EQ(reports.size(), 1u);
    const BatchReport& report = reports[0];
    EXPECT_FALSE(report.sent);
    EXPECT_EQ(report.end, row.end);
    EXPECT_EQ(report.reason, row.reason);
    EXPECT_EQ(report.peer, "127.0.0.9");
    EXPECT_EQ(report.progress.bytesDone, row.bytes);
    if (row.reason != REASON_NO_STORE_PATH) {
        EXPECT_EQ(report.progress.bytesTotal, 3000);
    }
    EXPECT_FALSE(report.text.empty());
    // A connection that is not the end of a whole batch is reset; a refused one may
    // meet the reset in its sends or see the connection merely closed after it.
    if (row.peerSees == 0) {
        EXPECT_EQ(seen, 0);
    } else {
        EXPECT_NE(seen, 0);
    }
    if (row.end == BATCH_WHOLE) {
        EXPECT_EQ(TreeOf(store), (std::vector<std::string>{"Docs/", "Docs/empty.txt", "a.bin"}));
        EXPECT_EQ(ReadWholeFile(store / "a.bin"), PatternBytes(3000, 9));
    }
    EXPECT_EQ(report.progress.filesDone, row.files);
}

INSTANTIATE_TEST_SUITE_P(Ends, ReceiverReport, testing::ValuesIn(ROWS),
                         [](const testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

// What a received batch's report names: its folder, its first top-level items and the
// files it replaced (a file of that name stood there before the batch).
struct NamesRow {
    const char* name;
    std::vector<std::string> before;  // files in the store before the batch
    size_t crowd;                     // this many more files beside them (a folder too large to list)
    std::vector<std::pair<std::string, std::string>> files;  // the stream's files: directory, name
    std::vector<std::string> topLevel;                       // below the store
    int64_t replaced;
    std::vector<std::string> replacedNames;  // below the store
};

void PrintTo(const NamesRow& row, std::ostream* out) { *out << row.name; }

const NamesRow NAMES_ROWS[] = {
    {"fresh", {}, 0, {{"Docs/", "empty.txt"}, {"/", "a.bin"}}, {"Docs", "a.bin"}, 0, {}},
    {"over_old_files",
     {"Docs/empty.txt", "a.bin", "other.txt"},
     0,
     {{"Docs/", "empty.txt"}, {"/", "new.bin"}, {"/", "a.bin"}},
     {"Docs", "new.bin", "a.bin"},
     2,
     {"Docs/empty.txt", "a.bin"}},
    // A name the batch brings twice replaced one file, and a new name brought twice none.
    {"names_twice",
     {"a.bin"},
     0,
     {{"/", "a.bin"}, {"/", "b.bin"}, {"/", "a.bin"}, {"/", "b.bin"}},
     {"a.bin", "b.bin"},
     1,
     {"a.bin"}},
    // The count is exact; the names are the first few, in stream order.
    {"many",
     {"f1", "f2", "f3", "f4", "f5", "f6", "f7"},
     0,
     {{"/", "f7"}, {"/", "f1"}, {"/", "f2"}, {"/", "f3"}, {"/", "f4"}, {"/", "f5"}, {"/", "f6"}},
     {"f7", "f1", "f2", "f3", "f4"},
     7,
     {"f7", "f1", "f2", "f3", "f4"}},
    // A folder of more names than are listed: its opening finds what it replaces.
    {"crowded_folder", {"a.bin"}, 65536, {{"/", "a.bin"}, {"/", "b.bin"}}, {"a.bin", "b.bin"}, 1, {"a.bin"}},
};

class ReceiverReportNames : public ReceiverCase<NamesRow> {};

TEST_P(ReceiverReportNames, NamesTheFolderTheItemsAndTheFilesReplaced) {
    const NamesRow& row = GetParam();
    fs::path store = sandbox.path / "store";
    fs::create_directories(store / "Docs");
    for (const std::string& name : row.before) WriteWholeFile(store / name, "old");
    for (size_t i = 0; i < row.crowd; ++i) WriteWholeFile(store / ("crowd-" + std::to_string(i)), "");
    const std::string storePath = store.string();
    SetControlText(IDC_STORE_PATH, std::wstring(storePath.begin(), storePath.end()));

    std::string records;
    for (const auto& [directory, name] : row.files)
        records += "Type:file\nSize:5\nName:" + name + "\nDirectory:" + directory + "\n\n12345";
    std::string stream = "Version:3.0\nTotal:" + std::to_string(5 * row.files.size()) + "\n\n" + records;
    int seen = -2;
    std::thread peer([&] { seen = SendFrom("127.0.0.1", stream); });
    bool reported = PumpUntil([] { return !test_face::Reports().empty() && !appState.receiving.load(); });
    peer.join();
    ASSERT_TRUE(reported);
    EXPECT_EQ(seen, 0);

    std::vector<BatchReport> reports = test_face::Reports();
    ASSERT_EQ(reports.size(), 1u);
    const BatchReport& report = reports[0];
    ASSERT_EQ(report.end, BATCH_WHOLE);
    EXPECT_EQ(report.storeFolder, store.string());
    auto stored = [&](const std::vector<std::string>& names) {
        std::vector<std::string> paths;
        for (const std::string& name : names) paths.push_back((store / name).string());
        return paths;
    };
    EXPECT_EQ(report.topLevelNames, stored(row.topLevel));
    EXPECT_EQ(report.filesReplaced, row.replaced);
    EXPECT_EQ(report.replacedNames, stored(row.replacedNames));
}

INSTANTIATE_TEST_SUITE_P(Batches, ReceiverReportNames, testing::ValuesIn(NAMES_ROWS),
                         [](const testing::TestParamInfo<NamesRow>& info) { return std::string(info.param.name); });

}  // namespace
