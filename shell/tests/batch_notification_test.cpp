// The texts of a received batch's desktop notification, from its report: one row a kind
// of end, with the exact summary and body the desktop is given.
#include <gtest/gtest.h>

#include "platform/desktop_services.h"
#include "platform/testing.h"
#include "shell/batch_notification.h"
#include "shell/tests/support/shell_fixture.h"

namespace {

struct Row {
    const char* name;
    BatchEnd end;
    BatchReason reason;
    int64_t files;
    int64_t bytes;
    const wchar_t* text;  // the report's, as the status line showed it
    int64_t replaced;
    std::vector<std::string> replacedNames;  // below /store
    std::vector<std::string> topLevel;       // below /store
    const wchar_t* summary;
    const wchar_t* body;
    bool action;
};

void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

const Row ROWS[] = {
    {"one_small_file",
     BATCH_WHOLE,
     REASON_NONE,
     1,
     999,
     L"Receiving complete.",
     0,
     {},
     {"a.txt"},
     L"Received from 10.0.0.7",
     L"1 file, 999 bytes\nReceiving complete.",
     true},
    {"folder_over_old_files",
     BATCH_WHOLE,
     REASON_NONE,
     12,
     2500000,
     L"Receiving complete.",
     2,
     {"Photos/a.jpg", "Photos/b.jpg"},
     {"Photos"},
     L"Received from 10.0.0.7",
     L"12 files, 2.5 MB\nReceiving complete.\nReplaced: Photos/a.jpg, Photos/b.jpg",
     true},
    // Three names, then a count of the rest.
    {"many_replaced",
     BATCH_WHOLE,
     REASON_NONE,
     40,
     1500,
     L"Receiving complete.",
     9,
     {"a", "b", "c", "d", "e"},
     {"a", "b", "c", "d", "e"},
     L"Received from 10.0.0.7",
     L"40 files, 1.5 kB\nReceiving complete.\nReplaced: a, b, c and 6 more",
     true},
    {"short",
     BATCH_SHORT,
     REASON_NOT_STORED,
     1,
     3000000000,
     L"Some files were not received.\nNo space left: big.bin",
     0,
     {},
     {"big.bin", "small.txt"},
     L"Not all received from 10.0.0.7",
     L"1 file, 3.0 GB\nSome files were not received.\nNo space left: big.bin",
     true},
    {"stopped",
     BATCH_SHORT,
     REASON_STOPPED,
     0,
     0,
     L"Some files were not received.\nStopped: a.bin",
     0,
     {},
     {"a.bin"},
     L"Receiving from 10.0.0.7 stopped",
     L"0 files, 0 bytes\nSome files were not received.\nStopped: a.bin",
     true},
    // Nothing was stored: no counts, nothing to show.
    {"refused",
     BATCH_REFUSED,
     REASON_NO_STORE_PATH,
     0,
     0,
     L"Please, set store path",
     0,
     {},
     {},
     L"Refused a batch from 10.0.0.7",
     L"Please, set store path",
     false},
};

class BatchNotificationTexts : public testing::TestWithParam<Row> {
protected:
    void SetUp() override { UseProgramResources(); }
};

TEST_P(BatchNotificationTexts, SayWhoWhatAndHowItEnded) {
    const Row& row = GetParam();
    BatchReport report;
    report.sent = false;
    report.end = row.end;
    report.reason = row.reason;
    report.peer = "10.0.0.7";
    report.progress.filesDone = row.files;
    report.progress.bytesDone = row.bytes;
    report.text = row.text;
    report.storeFolder = "/store";
    report.filesReplaced = row.replaced;
    for (const std::string& name : row.replacedNames) report.replacedNames.push_back("/store/" + name);
    for (const std::string& name : row.topLevel) report.topLevelNames.push_back("/store/" + name);

    DesktopNotification note = BatchNotification(report);
    EXPECT_EQ(note.summary, row.summary);
    EXPECT_EQ(note.body, row.body);
    EXPECT_EQ(note.actionLabel, row.action ? L"Open folder" : L"");
    EXPECT_EQ(note.failed, row.end != BATCH_WHOLE);
}

INSTANTIATE_TEST_SUITE_P(Ends, BatchNotificationTexts, testing::ValuesIn(ROWS),
                         [](const testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

// A test program has no session bus (its start leaves none): the notification of a
// batch with an action to offer is dropped at once, and its action never runs.
TEST(BatchNotification, WithoutASessionBusNothingFails) {
    UseProgramResources();
    BatchReport report;
    report.sent = false;
    report.peer = "10.0.0.7";
    report.storeFolder = "/store";
    report.topLevelNames = {"/store/a.txt"};
    bool ran = false;
    PostDesktopNotification(BatchNotification(report), [&] { ran = true; });
    NotifyBatchReceived(report);
    platform_testing::PumpFor(0);
    EXPECT_FALSE(ran);
}

// Without a file manager to ask (no session bus here), showing an item opens its folder
// with the desktop's handler: a file URL of the folder's bytes, percent-encoded.
TEST(BatchNotification, WithoutAFileManagerTheItemsFolderIsOpened) {
    std::vector<std::wstring> opened;
    platform_testing::SetLinkOpener([&](const std::wstring& link) {
        opened.push_back(link);
        return true;
    });
    EXPECT_FALSE(ShowItemInFolder("relative/a.txt"));
    EXPECT_FALSE(ShowItemInFolder(""));
    EXPECT_TRUE(ShowItemInFolder("/home/me/My caf\xc3\xa9 \xff/a.txt"));
    EXPECT_TRUE(ShowItemInFolder("/top.txt"));
    platform_testing::PumpUntil([&] { return opened.size() == 2; }, 30000);
    platform_testing::SetLinkOpener(nullptr);
    EXPECT_EQ(opened, (std::vector<std::wstring>{L"file:///home/me/My%20caf%C3%A9%20%FF", L"file:///"}));
}

}  // namespace
