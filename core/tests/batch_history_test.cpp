// The history's format: files read from a table of named rows, records written and read
// back byte for byte, and the caps on both sides.
#include "core/batch_history.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The number at the end is the format's: with 2 in its place the file counts as damaged, though
// its good lines are still read.
const std::string FIRST = "pelican-courier history 1\n";

// records and damaged are what the reader should report. They are independent: a damaged file can
// still give records.
struct ParseCase {
    const char* name;
    std::string bytes;
    size_t records;
    bool damaged;
};

// The rows cover the file's framing, then the rules for fields, then the caps. A bad line costs
// only itself: "garbage" between two good lines leaves 2 records and sets damaged. A key nobody
// knows is no damage, while an unknown value of end is.
TEST(BatchHistory, ReadsFilesOfEveryShape) {
    // The shortest line the reader accepts: leaving out either field loses the record.
    const std::string oneLine = "when=1\tend=whole\n";
    // The largest count of 18 digits fits int64_t, whose maximum has 19, so a limit on digits is
    // enough to keep out overflow. In the row with a raw control byte the letter after \x01 has to
    // be a z or the like, since a hex digit there would become part of the escape in the C++
    // literal.
    const ParseCase cases[] = {
        {"no file", "", 0, false},
        {"first line alone", FIRST, 0, false},
        {"one record", FIRST + oneLine, 1, false},
        {"last line without its end", FIRST + "when=1\tend=short", 1, false},
        {"no first line", oneLine, 1, true},
        {"another format", "pelican-courier history 2\n" + oneLine, 1, true},
        {"first line twice", FIRST + FIRST + oneLine, 1, true},
        {"an empty line", FIRST + oneLine + "\n" + oneLine, 2, true},
        {"a line with CR", FIRST + "when=1\tend=whole\r\n", 0, true},
        {"no when", FIRST + "end=whole\n", 0, true},
        {"no end", FIRST + "when=1\n", 0, true},
        {"an end nobody knows", FIRST + "when=1\tend=done\n", 0, true},
        {"when twice", FIRST + "when=1\twhen=2\tend=whole\n", 0, true},
        {"a signed count", FIRST + "when=1\tend=whole\tfiles=-3\n", 0, true},
        {"a count of 19 digits", FIRST + "when=1000000000000000000\tend=whole\n", 0, true},
        {"a count of 18 digits", FIRST + "when=999999999999999999\tend=whole\n", 1, false},
        {"a field without =", FIRST + "when=1\tend=whole\tfolder\n", 0, true},
        {"an empty key", FIRST + "when=1\tend=whole\t=x\n", 0, true},
        {"a key nobody knows, passed over", FIRST + "when=1\tend=whole\tcolour=blue\n", 1, false},
        {"a broken escape", FIRST + "when=1\tend=whole\tfolder=\\q\n", 0, true},
        {"an escape cut short", FIRST + "when=1\tend=whole\tfolder=\\x4\n", 0, true},
        {"a backslash at the end", FIRST + "when=1\tend=whole\tfolder=a\\\n", 0, true},
        {"a raw control byte", FIRST + "when=1\tend=whole\tfolder=a\x01z\n", 0, true},
        {"five names", FIRST + "when=1\tend=whole\ttop=a\ttop=b\ttop=c\ttop=d\ttop=e\n", 1, false},
        {"six names", FIRST + "when=1\tend=whole\ttop=a\ttop=b\ttop=c\ttop=d\ttop=e\ttop=f\n", 0, true},
        {"a value at its cap", FIRST + "when=1\tend=whole\tfolder=" + std::string(HISTORY_FIELD_MAX_BYTES, 'a') + "\n",
         1, false},
        {"a value past its cap",
         FIRST + "when=1\tend=whole\tfolder=" + std::string(HISTORY_FIELD_MAX_BYTES + 1, 'a') + "\n", 0, true},
        {"a line past its cap", FIRST + "when=1\tend=whole\tcolour=" + std::string(HISTORY_LINE_MAX_BYTES, 'a') + "\n",
         0, true},
        {"a bad line among good ones", FIRST + oneLine + "garbage\n" + oneLine, 2, true},
    };
    // EXPECT goes on after a failure, so one run names each row that is wrong.
    for (const ParseCase& c : cases) {
        HistoryContent content = ParseHistory(c.bytes);
        EXPECT_EQ(content.records.size(), c.records) << c.name;
        EXPECT_EQ(content.damaged, c.damaged) << c.name;
    }
}

TEST(BatchHistory, KeepsTheNewestOfTooManyAndSaysSo) {
    std::string bytes = FIRST;
    // Numbered from 1, so that when tells a record's place in the file. Three too many push out 1,
    // 2 and 3, and 4 becomes the first.
    for (size_t i = 1; i <= HISTORY_RECORDS_KEPT + 3; ++i) bytes += "when=" + std::to_string(i) + "\tend=whole\n";
    HistoryContent content = ParseHistory(bytes);
    // ASSERT, because front and back on an empty list would be undefined.
    ASSERT_EQ(content.records.size(), HISTORY_RECORDS_KEPT);
    EXPECT_EQ(content.records.front().when, 4);
    EXPECT_EQ(content.records.back().when, int64_t(HISTORY_RECORDS_KEPT + 3));
    // Records passed over for their number count as damage too, although each line is well formed.
    EXPECT_TRUE(content.damaged);
}

TEST(BatchHistory, ReadsOnlyUpToItsCapAndKeepsTheRecordsBefore) {
    std::string bytes = FIRST + "when=1\tend=whole\n";
    // This value alone is as long as the whole cap, so the reading limit falls inside the second
    // record. The cut record must not appear, and the first must survive.
    bytes += "when=2\tend=whole\tcolour=" + std::string(HISTORY_MAX_BYTES, 'a') + "\n";
    HistoryContent content = ParseHistory(bytes);
    ASSERT_EQ(content.records.size(), 1u);
    EXPECT_EQ(content.records[0].when, 1);
    EXPECT_TRUE(content.damaged);
}

// A record with plausible values for the round trips. The counts differ from one another (3,
// 48213, 7), so two fields swapped on the way would show.
HistoryRecord FullRecord() {
    HistoryRecord record;
    record.when = 133487712000000000;
    record.peer = "10.0.0.7";
    record.end = BATCH_SHORT;
    record.files = 3;
    record.bytes = 48213;
    record.filesReplaced = 7;
    record.storeFolder = "/home/u/Incoming";
    record.topLevelNames = {"/home/u/Incoming/Photos/", "/home/u/Incoming/notes.txt"};
    record.replacedNames = {"/home/u/Incoming/notes.txt"};
    // Holds a line end, which also ends a record in the file, so the writer has to escape it.
    record.result = "Some files were not received.\nStopped: a.txt";
    return record;
}

// Every byte a Linux name may hold, and those that look like the format's own.
TEST(BatchHistory, WritesRecordsThatReadBackByteForByte) {
    std::string everyByte;
    // Starts at 1 and leaves out '/', the two bytes a Linux name cannot hold, which makes 254
    // bytes. The counter is an int because an unsigned char could never reach 256.
    for (int b = 1; b < 256; ++b)
        if (b != '/') everyByte.push_back(char(b));
    HistoryRecord odd = FullRecord();
    odd.end = BATCH_REFUSED;
    // Holds the format's own separators and, after the backslash, the characters x41. Written
    // without escaping the backslash, they would read back as an escape and not as the four
    // characters given.
    odd.storeFolder = "/tmp/a\tb\nc\\x41=d";
    // The second name is valid UTF-8 with characters of two, three and four bytes. The third holds
    // sequences UTF-8 does not allow, which have to be escaped if the file is to stay valid text
    // and still give the same bytes back.
    odd.topLevelNames = {"/tmp/" + everyByte, "/tmp/\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x90\xA6",
                         "/tmp/\xC3\x28 \xED\xA0\x80 \xF4\x90\x80\x80 \xC0\xAF \xE2\x82"};
    // An empty name has to come back as an entry of its own and not disappear from the list.
    odd.replacedNames = {"", "\\", "\\\\x"};
    odd.result = "";
    odd.peer = "\xFF";
    // The last record has only default values, so the writer must produce a line the reader
    // accepts from those as well.
    std::vector<HistoryRecord> records = {FullRecord(), odd, HistoryRecord{}};

    // Three records behind the format's first line make the four line ends counted below. One left
    // unescaped inside a value would raise that count.
    std::string bytes = FormatHistory(records);
    HistoryContent content = ParseHistory(bytes);
    EXPECT_FALSE(content.damaged);
    EXPECT_EQ(content.records, records);
    // The file is text: one line a record, valid UTF-8, no control byte but the line ends
    // and the tabs between fields.
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 4);
    // Read as unsigned char: where char is signed, bytes from 0x80 up would be negative and fail
    // the comparison.
    for (unsigned char c : bytes) EXPECT_TRUE(c >= 0x20 || c == '\n' || c == '\t') << int(c);
    // 0xFF occurs nowhere in UTF-8, so the peer's single byte can only be in the file as an
    // escape.
    EXPECT_EQ(bytes.find('\xFF'), std::string::npos);
    EXPECT_NE(bytes.find("\xE2\x82\xAC"), std::string::npos) << "valid UTF-8 is written as it is";
}

TEST(BatchHistory, WritesOnlyTheNewestItKeeps) {
    std::vector<HistoryRecord> records(HISTORY_RECORDS_KEPT + 5);
    for (size_t i = 0; i < records.size(); ++i) records[i].when = int64_t(i);
    HistoryContent content = ParseHistory(FormatHistory(records));
    ASSERT_EQ(content.records.size(), HISTORY_RECORDS_KEPT);
    // The times run from 0, so with five too many the records 0 to 4 go and 5 is first.
    EXPECT_EQ(content.records.front().when, 5);
    // Here the writer dropped the surplus, so the reader finds nothing amiss, unlike a file that
    // holds too many.
    EXPECT_FALSE(content.damaged);
}

// A record at its longest still makes a line the reader takes: names go from the end,
// the files replaced first.
TEST(BatchHistory, DropsNamesUntilTheLineFits) {
    // The value reads back whole below, so the field cap counts the value's own bytes and not the
    // escaped ones, which are four times as many.
    const std::string longest(HISTORY_FIELD_MAX_BYTES, '\x01');  // written four bytes a byte
    HistoryRecord record;
    record.peer = record.storeFolder = record.result = longest;
    record.topLevelNames.assign(HISTORY_NAMES_KEPT, longest);
    record.replacedNames.assign(HISTORY_NAMES_KEPT, longest);
    HistoryContent content = ParseHistory(FormatHistory({record}));
    ASSERT_EQ(content.records.size(), 1u);
    EXPECT_FALSE(content.damaged);
    // The single fields keep their full length; only names give way to make the line fit.
    EXPECT_EQ(content.records[0].storeFolder, longest);
    EXPECT_EQ(content.records[0].result, longest);
    EXPECT_TRUE(content.records[0].replacedNames.empty());
    EXPECT_TRUE(content.records[0].topLevelNames.empty());

    // Room for some: the short names stay, in order.
    record.peer = record.storeFolder = record.result = "x";
    record.topLevelNames = {"a", "b", longest, longest, longest};
    // With the single fields down to one byte, the line has room for three of the longest names
    // but not a fourth. The three in topLevelNames stay, and the four behind "c" go.
    record.replacedNames = {"c", longest, longest, longest, longest};
    content = ParseHistory(FormatHistory({record}));
    ASSERT_EQ(content.records.size(), 1u);
    const HistoryRecord& some = content.records[0];
    EXPECT_EQ(some.topLevelNames, record.topLevelNames);
    EXPECT_EQ(some.replacedNames, (std::vector<std::string>{"c"}));
}

TEST(BatchHistory, MakesItsRecordFromAReceivedBatchsReport) {
    BatchReport report;
    report.sent = false;
    report.end = BATCH_WHOLE;
    report.peer = "192.168.1.20";
    report.progress.filesDone = 12;
    report.progress.bytesDone = 1 << 20;
    report.storeFolder = "/srv/in";
    // Six names, one more than a record keeps: the first five stay, so "/srv/in/e" is the last.
    report.topLevelNames = {"/srv/in/a", "/srv/in/b", "/srv/in/c", "/srv/in/d", "/srv/in/e", "/srv/in/f"};
    report.filesReplaced = 9;
    // The prefix "/srv/in/a/" puts this name ten bytes past the cap, and the record holds it cut
    // to exactly the cap.
    report.replacedNames = {"/srv/in/a/" + std::string(HISTORY_FIELD_MAX_BYTES, 'n')};
    report.text = L"Receiving complete.";
    // The time is passed in, so the test can expect a fixed value without reading a clock.
    HistoryRecord record = HistoryRecordOf(report, 42);
    EXPECT_EQ(record.when, 42);
    EXPECT_EQ(record.peer, "192.168.1.20");
    EXPECT_EQ(record.end, BATCH_WHOLE);
    EXPECT_EQ(record.files, 12);
    EXPECT_EQ(record.bytes, 1 << 20);
    EXPECT_EQ(record.filesReplaced, 9);
    EXPECT_EQ(record.storeFolder, "/srv/in");
    EXPECT_EQ(record.topLevelNames.size(), HISTORY_NAMES_KEPT);
    EXPECT_EQ(record.topLevelNames.back(), "/srv/in/e");
    // at throws on an empty list, so a lost name fails the test instead of reading past the end.
    EXPECT_EQ(record.replacedNames.at(0).size(), HISTORY_FIELD_MAX_BYTES);
    EXPECT_EQ(record.result, "Receiving complete.");
}

}  // namespace
