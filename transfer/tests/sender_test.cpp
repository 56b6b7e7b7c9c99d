// The sender, read by a peer that listens on the transfer port and checks the stream
// against the test's own bytes.
#include <gtest/gtest.h>
#include <malloc.h>
#include <sched.h>
#include <sys/stat.h>

#include <atomic>
#include <map>
#include <optional>
#include <thread>

#include "core/app_state.h"
#include "core/user_messages.h"
#include "platform/testing.h"
#include "platform/winbase.h"
#include "resources/resource_ids.h"
#include "transfer/sender.h"
#include "transfer/tests/support/file_streams.h"
#include "transfer/tests/support/raw_peer.h"
#include "transfer/tests/support/transfer_fixture.h"
#include "transfer/tests/support/tuning_override.h"

using namespace transfer_test;
namespace fs = std::filesystem;

namespace {

const std::wstring COMPLETE = L"Transfer complete.";
const std::wstring NOT_ALL = L"Some files may not sent.";

// The stream as the test reads it: records in order, each with its fields and content.
struct ReadRecord {
    std::map<std::string, std::string> fields;
    std::string content;
};
struct ReadStream {
    std::map<std::string, std::string> opening;
    std::vector<ReadRecord> records;
    bool wellFormed = true;
};

std::map<std::string, std::string> FieldsOf(const std::string& header) {
    std::map<std::string, std::string> fields;
    size_t p = 0;
    while (p < header.size()) {
        size_t end = header.find('\n', p);
        if (end == std::string::npos) end = header.size();
        std::string line = header.substr(p, end - p);
        size_t colon = line.find(':');
        if (colon != std::string::npos) fields[line.substr(0, colon)] = line.substr(colon + 1);
        p = end + 1;
    }
    return fields;
}

// Each record starts with "\n\n"; a file record's header ends with "\n\n" and Size
// content bytes follow.
ReadStream Parse(const std::string& bytes) {
    ReadStream stream;
    size_t p = bytes.find("\n\n");
    stream.opening = FieldsOf(bytes.substr(0, p));
    while (p != std::string::npos && p < bytes.size()) {
        if (bytes.compare(p, 2, "\n\n") != 0) {
            stream.wellFormed = false;
            break;
        }
        p += 2;
        ReadRecord record;
        size_t typeEnd = bytes.find('\n', p);
        bool isFile = bytes.compare(p, 10, "Type:file\n") == 0;
        size_t headerEnd = isFile ? bytes.find("\n\n", p) : bytes.find("\n\n", typeEnd);
        record.fields = FieldsOf(bytes.substr(p, (headerEnd == std::string::npos ? bytes.size() : headerEnd) - p));
        if (!isFile) {
            stream.records.push_back(record);
            p = headerEnd;
            continue;
        }
        size_t size = std::stoull(record.fields["Size"]);
        p = headerEnd + 2;
        if (p + size > bytes.size()) {
            stream.wellFormed = false;
            record.content = bytes.substr(p);
            stream.records.push_back(record);
            break;
        }
        record.content = bytes.substr(p, size);
        stream.records.push_back(record);
        p += size;
    }
    return stream;
}

// While it lives, the calling thread (and the batch it starts) runs on two cores: the
// sender then reads every file itself, without read-ahead workers.
struct TwoCores {
    TwoCores() {
        sched_getaffinity(0, sizeof before, &before);
        cpu_set_t two;
        CPU_ZERO(&two);
        for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu)
            if (CPU_ISSET(cpu, &before)) {
                CPU_SET(cpu, &two);
                ++taken;
            }
        pinned = sched_setaffinity(0, sizeof two, &two) == 0;
    }
    ~TwoCores() { sched_setaffinity(0, sizeof before, &before); }
    cpu_set_t before;
    bool pinned = false;
};

class Sender : public ::testing::Test {
protected:
    void SetUp() override {
        listener = ListenAsRecipient();
        ASSERT_NE(listener, INVALID_SOCKET);
        ClearBoxes();
        appState.selection.clear();
    }

    void TearDown() override {
        platform_testing::SetFaultHook(nullptr);
        platform_testing::SetDialogHook(nullptr);
        if (listener != INVALID_SOCKET) closesocket(listener);
        appState.selection.clear();
    }

    // Presses Send with the selection and reads the stream of the one connection that
    // follows, until the batch has ended with endStatus.
    std::string Send(const std::vector<fs::path>& chosen, const std::wstring& endStatus) {
        appState.selection.clear();
        for (const fs::path& path : chosen) appState.selection.push_back(path.string());
        bool ended = false;
        std::string bytes = SendAndReadStream(listener, ended);
        EXPECT_TRUE(ended);
        EXPECT_EQ(ControlText(IDC_STATUS), endStatus);
        EXPECT_TRUE(ControlEnabled(IDC_SEND));
        return bytes;
    }

    // Presses Send where no stream follows, until the batch has ended and shown
    // boxes error boxes in all.
    void SendNothing(const std::vector<std::string>& chosen, size_t boxes) {
        appState.selection = chosen;
        StartSend();
        EXPECT_TRUE(PumpUntil([&] { return !SendRunning() && Boxes().size() == boxes; }));
    }

    SOCKET listener = INVALID_SOCKET;
    TempFolder files;
};

TEST_F(Sender, SendsAFileChosenByItselfByteForByte) {
    WriteWholeFile(files.path / "a.txt", "hello");
    EXPECT_EQ(Send({files.path / "a.txt"}, COMPLETE),
              "Version:3.0\nTotal:5\n\nType:file\nSize:5\nName:a.txt\nDirectory:/\n\nhello");
    EXPECT_EQ(ProgressPosition(), 100);
}

TEST_F(Sender, SendsAnEmptyFileAsARecordWithoutContent) {
    WriteWholeFile(files.path / "empty", "");
    WriteWholeFile(files.path / "b", "B");
    EXPECT_EQ(Send({files.path / "empty", files.path / "b"}, COMPLETE),
              "Version:3.0\nTotal:1"
              "\n\nType:file\nSize:0\nName:empty\nDirectory:/\n\n"
              "\n\nType:file\nSize:1\nName:b\nDirectory:/\n\nB");
}

TEST_F(Sender, SendsAnEmptyFolderAsOneDirectoryRecord) {
    fs::create_directories(files.path / "Empty");
    EXPECT_EQ(Send({files.path / "Empty"}, COMPLETE), "Version:3.0\nTotal:0\n\nType:directory\nDirectory:Empty/");
    EXPECT_EQ(ProgressPosition(), 100);
}

TEST_F(Sender, SendsAFolderTreeWithItsEmptyFoldersAndLargeFiles) {
    std::string big = PatternBytes(3 * 1024 * 1024 + 11, 3);
    WriteWholeFile(files.path / "Photos/a.jpg", "AAAAA");
    WriteWholeFile(files.path / "Photos/2010/big.bin", big);
    fs::create_directories(files.path / "Photos/empty");
    ReadStream stream = Parse(Send({files.path / "Photos"}, COMPLETE));
    ASSERT_TRUE(stream.wellFormed);
    EXPECT_EQ(stream.opening["Version"], "3.0");
    EXPECT_EQ(stream.opening["Total"], std::to_string(5 + big.size()));
    std::vector<std::string> directories;
    std::map<std::string, std::string> contents;  // Directory + Name: content
    for (ReadRecord& record : stream.records) {
        if (record.fields["Type"] == "directory") {
            EXPECT_TRUE(contents.empty()) << "directories come before files";
            directories.push_back(record.fields["Directory"]);
        } else {
            EXPECT_EQ(record.fields["Type"], "file");
            contents[record.fields["Directory"] + record.fields["Name"]] = record.content;
        }
    }
    ASSERT_EQ(directories.size(), 3u);
    EXPECT_EQ(directories[0], "Photos/");
    std::sort(directories.begin(), directories.end());
    EXPECT_EQ(directories, (std::vector<std::string>{"Photos/", "Photos/2010/", "Photos/empty/"}));
    ASSERT_EQ(contents.size(), 2u);
    EXPECT_EQ(contents["Photos/a.jpg"], "AAAAA");
    EXPECT_TRUE(contents["Photos/2010/big.bin"] == big);
    EXPECT_EQ(ProgressPosition(), 100);
}

TEST_F(Sender, LeavesOutFilesThatVanishedOrCannotBeOpened) {
    WriteWholeFile(files.path / "kept", "kept");
    WriteWholeFile(files.path / "locked", "locked");
    // Read ahead, and on two cores by the sender's own thread.
    for (bool two : {false, true}) {
        SCOPED_TRACE(two ? "two cores" : "every core");
        std::optional<TwoCores> pinned;
        if (two) {
            ASSERT_TRUE(pinned.emplace().pinned);
        }
        // The analysis sees both; then opening the first two files the sender meets
        // fails ("gone" would fail anyway, "locked" is refused).
        std::atomic<int> failures{2};
        platform_testing::SetFaultHook([&](platform_testing::PlatformCall call) {
            return call == platform_testing::CALL_CREATE_FILE && failures.fetch_sub(1) > 0 ? 13 /* EACCES */ : 0;
        });
        std::string bytes = Send({files.path / "gone", files.path / "locked", files.path / "kept"}, NOT_ALL);
        platform_testing::SetFaultHook(nullptr);
        // Total: "gone" has no size (-1), "locked" 6 bytes, "kept" 4.
        EXPECT_EQ(bytes, "Version:3.0\nTotal:9\n\nType:file\nSize:4\nName:kept\nDirectory:/\n\nkept");
    }
}

TEST_F(Sender, EndsTheBatchWhenAFileEndsBeforeItsSize) {
    // Small files are read ahead of the sender, large ones by it (one larger than a
    // piece of the outgoing stream among them), and on two cores every file by it: all
    // ways end alike.
    struct Row {
        size_t size;
        bool twoCores;
    };
    for (Row row : {Row{1000, false}, Row{100000, false}, Row{2 * 1024 * 1024, false}, Row{1000, true}}) {
        size_t size = row.size;
        SCOPED_TRACE(testing::Message() << size << (row.twoCores ? " on two cores" : ""));
        std::optional<TwoCores> pinned;
        if (row.twoCores) {
            ASSERT_TRUE(pinned.emplace().pinned);
        }
        WriteWholeFile(files.path / "short", std::string(size, 's'));
        WriteWholeFile(files.path / "after", "after");
        platform_testing::SetFaultHook([](platform_testing::PlatformCall call) {
            return call == platform_testing::CALL_READ_FILE ? 5 /* EIO */ : 0;
        });
        std::string bytes = Send({files.path / "short", files.path / "after"}, NOT_ALL);
        platform_testing::SetFaultHook(nullptr);
        // The record went out, its content did not: the connection closed right there.
        EXPECT_EQ(bytes, "Version:3.0\nTotal:" + std::to_string(size + 5) +
                             "\n\nType:file\nSize:" + std::to_string(size) + "\nName:short\nDirectory:/\n\n");
    }
}

// Files this large are sent from a mapping of their content, or read when it cannot
// be mapped: the stream is the same.
TEST_F(Sender, SendsALargeFileByteForByteMappedOrRead) {
    std::string big = PatternBytes((40u << 20) + 9, 6);
    WriteWholeFile(files.path / "big", big);
    WriteWholeFile(files.path / "small", "small");
    WriteWholeFile(files.path / "after", "after");
    for (int mappingFails : {0, 12 /* ENOMEM */}) {
        SCOPED_TRACE(mappingFails);
        platform_testing::SetFaultHook([&](platform_testing::PlatformCall call) {
            return call == platform_testing::CALL_MAP_FILE ? mappingFails : 0;
        });
        std::string bytes = Send({files.path / "small", files.path / "big", files.path / "after"}, COMPLETE);
        platform_testing::SetFaultHook(nullptr);
        std::string expected = "Version:3.0\nTotal:" + std::to_string(big.size() + 10) +
                               "\n\nType:file\nSize:5\nName:small\nDirectory:/\n\nsmall" +
                               "\n\nType:file\nSize:" + std::to_string(big.size()) + "\nName:big\nDirectory:/\n\n" +
                               big + "\n\nType:file\nSize:5\nName:after\nDirectory:/\n\nafter";
        EXPECT_TRUE(bytes == expected);
    }
}

// Someone cuts a large file short while it is sent from its mapping: the sender lives
// on, ends the batch and says so.
TEST_F(Sender, EndsTheBatchWhenALargeFileIsCutShortWhileItIsSent) {
    const size_t size = 64u << 20;
    WriteWholeFile(files.path / "big", PatternBytes(size, 7));
    appState.selection = {(files.path / "big").string()};
    size_t received = 0;
    std::atomic<bool> read{false};
    std::thread peer([&] {
        SOCKET s = accept(listener, nullptr, nullptr);
        char piece[65536];
        // A slow receiver: the sender is still inside the file when it is cut.
        while (received < (1u << 20)) {
            int got = recv(s, piece, int(sizeof piece), 0);
            if (got <= 0) break;
            received += size_t(got);
        }
        fs::resize_file(files.path / "big", 0);
        received += ReceiveUntilClosed(s).size();
        closesocket(s);
        read.store(true);
    });
    StartSend();
    bool ended = PumpUntil([&] { return read.load() && !SendRunning(); });
    peer.join();
    EXPECT_TRUE(ended);
    EXPECT_EQ(ControlText(IDC_STATUS), NOT_ALL);
    EXPECT_LT(received, size);
}

TEST_F(Sender, ReportsAnEmptySelection) {
    SendNothing({}, 1);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].caption, L"Error!");
    EXPECT_EQ(Boxes()[0].text, L"You have to choose files or directories.");
    EXPECT_TRUE(ControlEnabled(IDC_SEND));
}

TEST_F(Sender, ReportsARecipientThatCannotBeFoundOrReached) {
    WriteWholeFile(files.path / "a", "a");
    std::string path = (files.path / "a").string();

    SetControlText(IDC_RECIPIENT, L"nowhere.test");
    platform_testing::SetFaultHook(
        [](platform_testing::PlatformCall call) { return call == platform_testing::CALL_RESOLVE ? 1 : 0; });
    SendNothing({path}, 1);
    platform_testing::SetFaultHook(nullptr);

    SetControlText(IDC_RECIPIENT, L"127.0.0.1");
    closesocket(listener);
    listener = INVALID_SOCKET;
    SendNothing({path}, 2);

    ASSERT_EQ(Boxes().size(), 2u);
    EXPECT_EQ(Boxes()[0].text, L"Invalid address nowhere.test\n");
    EXPECT_EQ(Boxes()[1].text, L"Connect error 10061\n");
    EXPECT_TRUE(ControlEnabled(IDC_SEND));
    EXPECT_EQ(appState.sendSocket.load(), INVALID_SOCKET);
}

TEST_F(Sender, CancelInTheAnalysisSendsNothingAndLeavesTheNextBatchWhole) {
    WriteWholeFile(files.path / "first", "first");
    WriteWholeFile(files.path / "second", "second");
    test_face::CancelNextAnalysis();
    SendNothing({(files.path / "first").string()}, 0);
    EXPECT_EQ(ControlText(IDC_STATUS), L"Preparing...");
    EXPECT_TRUE(Boxes().empty());
    // The first connection the peer sees is the next batch's, with none of the first.
    EXPECT_EQ(Send({files.path / "second"}, COMPLETE),
              "Version:3.0\nTotal:6\n\nType:file\nSize:6\nName:second\nDirectory:/\n\nsecond");
}

TEST_F(Sender, StopBreaksOffALargeSend) {
    WriteWholeFile(files.path / "big", std::string(64 * 1024 * 1024, 'b'));
    int analyses = test_face::AnalysesRun();
    std::atomic<bool> stopped{false};
    std::thread peer([&] {
        // Accepts and reads nothing, so the sender blocks in a send.
        SOCKET s = accept(listener, nullptr, nullptr);
        while (!stopped.load()) Sleep(1);
        closesocket(s);
    });
    appState.selection = {(files.path / "big").string()};
    StartSend();
    ASSERT_TRUE(PumpUntilStatus(L"Sending"));
    EXPECT_FALSE(ControlEnabled(IDC_SEND));
    StartSend();  // a second Send while the batch runs starts nothing
    PressStop();
    bool ended = PumpUntil([] { return !SendRunning(); });
    stopped.store(true);
    peer.join();
    ASSERT_TRUE(ended);
    EXPECT_EQ(test_face::AnalysesRun() - analyses, 1);
    EXPECT_EQ(ControlText(IDC_STATUS), L"Canceled.");
    EXPECT_TRUE(ControlEnabled(IDC_SEND));
    EXPECT_EQ(appState.sendSocket.load(), INVALID_SOCKET);
}

TEST_F(Sender, SaysCompleteOnlyOnceTheReceiverHasReadEverythingAndClosed) {
    // More than the system holds on the way, read slowly, and the peer lingers before it
    // closes: bytes handed to the system are not bytes arrived.
    std::string content = PatternBytes(4 * 1024 * 1024, 7);
    WriteWholeFile(files.path / "big", content);
    std::string bytes;
    std::atomic<bool> closing{false};
    std::thread peer([&] {
        SOCKET s = accept(listener, nullptr, nullptr);
        char piece[16 * 1024];
        for (;;) {
            int got = recv(s, piece, int(sizeof piece), 0);
            if (got <= 0) break;
            bytes.append(piece, size_t(got));
            Sleep(1);
        }
        Sleep(300);
        closing.store(true);
        closesocket(s);
    });
    appState.selection = {(files.path / "big").string()};
    StartSend();
    bool ended = PumpUntil([] { return !SendRunning(); });
    bool closedFirst = closing.load();
    peer.join();
    ASSERT_TRUE(ended);
    EXPECT_TRUE(closedFirst) << "the result was shown before the receiver had closed";
    EXPECT_EQ(ControlText(IDC_STATUS), COMPLETE);
    EXPECT_TRUE(Parse(bytes).records.size() == 1 && Parse(bytes).records[0].content == content);
}

TEST_F(Sender, StopBreaksTheWaitForAReceiverThatNeverCloses) {
    WriteWholeFile(files.path / "a", "aaaa");
    std::atomic<bool> readAll{false}, stopped{false};
    std::thread peer([&] {
        SOCKET s = accept(listener, nullptr, nullptr);
        ReceiveUntilClosed(s);  // the sending side's shutdown ends it
        readAll.store(true);
        while (!stopped.load()) Sleep(1);
        closesocket(s);
    });
    appState.selection = {(files.path / "a").string()};
    StartSend();
    ASSERT_TRUE(PumpUntil([&] { return readAll.load(); }));
    platform_testing::PumpFor(100);
    EXPECT_TRUE(SendRunning()) << "the batch waits for the receiver to close";
    EXPECT_FALSE(AwaitSendEnd(20));
    EXPECT_NE(ControlText(IDC_STATUS), COMPLETE);
    PressStop();
    bool ended = PumpUntil([] { return !SendRunning(); });
    stopped.store(true);
    peer.join();
    ASSERT_TRUE(ended);
    EXPECT_EQ(ControlText(IDC_STATUS), L"Canceled.");
    EXPECT_TRUE(ControlEnabled(IDC_SEND));
}

TEST_F(Sender, EndsShortAndSaysWhichPathsWereTooLong) {
    // A folder whose files' full paths are longer than 260 characters, beside one that fits.
    fs::path deep = files.path / "Deep" / std::string(100, 'd') / std::string(100, 'e');
    fs::path tooLong = deep / ("long" + std::string(60, 'x'));
    ASSERT_GT(tooLong.string().size(), 260u);
    WriteWholeFile(tooLong, "12345");
    WriteWholeFile(deep / ("also" + std::string(60, 'y')), "678");
    WriteWholeFile(files.path / "Deep/fits", "ok");
    ReadStream stream = Parse(Send({files.path / "Deep"}, NOT_ALL));
    ASSERT_TRUE(stream.wellFormed);
    // The sizes of the files left out count: the receiver finds the batch short too.
    EXPECT_EQ(stream.opening["Total"], "10");
    std::vector<std::string> sent;
    for (ReadRecord& record : stream.records)
        if (record.fields["Type"] == "file") sent.push_back(record.fields["Name"]);
    EXPECT_EQ(sent, (std::vector<std::string>{"fits"}));
    ASSERT_EQ(Boxes().size(), 1u) << "one box for the batch";
    EXPECT_EQ(Boxes()[0].caption, L"Error!");
    EXPECT_NE(Boxes()[0].text.find(tooLong.wstring()), std::wstring::npos);
}

TEST_F(Sender, SendsManySmallFilesWholeBatchAfterBatch) {
    // Several chunks of read-ahead and several pieces of stream, twice over: the read-
    // ahead of one batch leaves nothing behind for the next.
    std::map<std::string, std::string> written;
    for (int i = 0; i < 400; ++i) {
        std::string name = "f" + std::to_string(i);
        written["Small/" + name] = PatternBytes(size_t(i * 997 % 9000), unsigned(i));
        WriteWholeFile(files.path / "Small" / name, written["Small/" + name]);
    }
    for (int batch = 0; batch < 2; ++batch) {
        ReadStream stream = Parse(Send({files.path / "Small"}, COMPLETE));
        ASSERT_TRUE(stream.wellFormed);
        std::map<std::string, std::string> sent;
        for (ReadRecord& record : stream.records)
            if (record.fields["Type"] == "file")
                sent[record.fields["Directory"] + record.fields["Name"]] = record.content;
        EXPECT_TRUE(sent == written) << "batch " << batch;
    }
}

TEST_F(Sender, HoldsNoMoreThanItsReadAheadOfAManySmallFilesBatch) {
    // 48 MiB of small files: what the sender holds at any time stays far below that
    // (the read-ahead and the pieces on their way), so a batch of any number of small
    // files fits in memory. Heap in use is sampled while the peer reads, and the peer
    // keeps nothing.
    constexpr int FILES = 3000;
    constexpr size_t FILE_SIZE = 16 * 1024;
    const std::string content = PatternBytes(FILE_SIZE, 3);
    for (int i = 0; i < FILES; ++i) WriteWholeFile(files.path / "Many" / ("f" + std::to_string(i)), content);
    size_t before = mallinfo2().uordblks;
    size_t most = before, received = 0;
    std::atomic<bool> read{false};
    std::thread peer([&] {
        SOCKET s = accept(listener, nullptr, nullptr);
        char piece[64 * 1024];
        for (int got; (got = recv(s, piece, int(sizeof piece), 0)) > 0;) {
            received += size_t(got);
            most = std::max(most, size_t(mallinfo2().uordblks));
        }
        closesocket(s);
        read.store(true);
    });
    appState.selection = {(files.path / "Many").string()};
    StartSend();
    bool ended = PumpUntil([&] { return read.load() && !SendRunning(); });
    peer.join();
    ASSERT_TRUE(ended);
    EXPECT_EQ(ControlText(IDC_STATUS), COMPLETE);
    EXPECT_GT(received, FILES * FILE_SIZE);
    EXPECT_LT(most - before, size_t(FILES) * FILE_SIZE / 2) << "held " << (most - before) / 1024 << " KiB";
}

TEST_F(Sender, SendsWholeOnAMachineWithTwoCores) {
    // On two cores the sender starts no read-ahead workers and reads every file itself.
    std::optional<TwoCores> pinned;
    ASSERT_TRUE(pinned.emplace().pinned);
    std::map<std::string, std::string> written;
    for (int i = 0; i < 150; ++i) {
        std::string name = "f" + std::to_string(i);
        written["Many/" + name] = PatternBytes(size_t(i * 37), unsigned(i));
        WriteWholeFile(files.path / "Many" / name, written["Many/" + name]);
    }
    written["Many/large"] = PatternBytes(3 * 1024 * 1024, 9);
    WriteWholeFile(files.path / "Many/large", written["Many/large"]);
    ReadStream stream = Parse(Send({files.path / "Many"}, COMPLETE));
    pinned.reset();
    ASSERT_TRUE(stream.wellFormed);
    std::map<std::string, std::string> sent;
    for (ReadRecord& record : stream.records)
        if (record.fields["Type"] == "file") sent[record.fields["Directory"] + record.fields["Name"]] = record.content;
    EXPECT_TRUE(sent == written);
}

// A FIFO or a device in a chosen folder is no file to send: opening one for reading
// the usual way waits for a writer (or reads for ever), which hung the batch for good.
// It is left out like a file that cannot be read, by the read-ahead workers and, on two
// cores, by the sender's own thread.
TEST_F(Sender, LeavesOutWhatIsNoRegularFileWithoutWaitingForIt) {
    TuningOverride tuning;
    transferTuning.readAheadChunkFiles = 1;  // a chunk per file: the workers open most of them
    WriteWholeFile(files.path / "Folder/a", "a");
    ASSERT_EQ(::mkfifo((files.path / "Folder/fifo").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", files.path / "Folder/device");
    WriteWholeFile(files.path / "Folder/b", "bb");
    WriteWholeFile(files.path / "Folder/c", "ccc");
    for (bool two : {false, true}) {
        SCOPED_TRACE(two ? "two cores" : "every core");
        std::optional<TwoCores> pinned;
        if (two) {
            ASSERT_TRUE(pinned.emplace().pinned);
        }
        ReadStream stream = Parse(Send({files.path / "Folder"}, NOT_ALL));
        ASSERT_TRUE(stream.wellFormed);
        EXPECT_EQ(stream.opening["Total"], "6");
        std::vector<std::string> sent;
        for (ReadRecord& record : stream.records)
            if (record.fields["Type"] == "file") sent.push_back(record.fields["Name"] + ":" + record.content);
        std::sort(sent.begin(), sent.end());
        EXPECT_EQ(sent, (std::vector<std::string>{"a:a", "b:bb", "c:ccc"}));
        EXPECT_TRUE(Boxes().empty());
    }
}

TEST_F(Sender, ReportsASocketThatCannotBeMade) {
    WriteWholeFile(files.path / "a", "a");
    platform_testing::SetFaultHook([](platform_testing::PlatformCall call) {
        return call == platform_testing::CALL_SOCKET ? 24 /* EMFILE */ : 0;
    });
    SendNothing({(files.path / "a").string()}, 1);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].caption, L"Error!");
    EXPECT_EQ(Boxes()[0].text, L"Socket error 10024\n");
    EXPECT_TRUE(ControlEnabled(IDC_SEND));
    EXPECT_EQ(appState.sendSocket.load(), INVALID_SOCKET);
}

// A look-up whose name server never answers: the fault hook holds the look-up until the
// test lets it go, long after Stop.
TEST_F(Sender, StopBreaksANameLookUpThatGetsNoAnswer) {
    WriteWholeFile(files.path / "a", "a");
    SetControlText(IDC_RECIPIENT, L"silent.test");
    std::atomic<bool> lookingUp{false}, letGo{false}, leftHook{false};
    platform_testing::SetFaultHook([&](platform_testing::PlatformCall call) {
        if (call != platform_testing::CALL_RESOLVE) return 0;
        lookingUp.store(true);
        while (!letGo.load()) Sleep(1);
        leftHook.store(true);
        return 1;
    });
    appState.selection = {(files.path / "a").string()};
    StartSend();
    ASSERT_TRUE(PumpUntil([&] { return lookingUp.load(); }));
    PressStop();
    bool ended = PumpUntil([] { return !SendRunning(); });
    letGo.store(true);
    while (!leftHook.load()) Sleep(1);
    // The look-up left behind finishes on its own: no box, no status of its own.
    platform_testing::PumpFor(50);
    ASSERT_TRUE(ended);
    EXPECT_EQ(ControlText(IDC_STATUS), L"Canceled.");
    EXPECT_TRUE(ControlEnabled(IDC_SEND));
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(appState.sendSocket.load(), INVALID_SOCKET);
}

// A recipient whose connect is answered by no one (a listener whose queue is full drops
// every opening, as a vanished host does): Stop ends the batch whenever it comes, also
// between the making of the socket and its store where Stop can close it.
TEST_F(Sender, StopBreaksAConnectThatGetsNoAnswer) {
    RawListener full = ListenRaw("127.0.0.2", 0);
    ASSERT_GE(full.fd, 0);
    ASSERT_TRUE(FillBacklog(full));
    SetControlText(IDC_RECIPIENT, L"127.0.0.2");
    WriteWholeFile(files.path / "a", "a");
    for (bool beforeStore : {false, true}) {
        SCOPED_TRACE(beforeStore ? "Stop before the socket is stored" : "Stop in the connect");
        ClearBoxes();
        SetControlText(IDC_STATUS, L"");
        platform_testing::SetFaultHook([&](platform_testing::PlatformCall call) {
            if (beforeStore && call == platform_testing::CALL_SOCKET) PressStop();
            return 0;
        });
        appState.selection = {(files.path / "a").string()};
        StartSend();
        if (!beforeStore) {
            ASSERT_TRUE(PumpUntilStatus(L"Connecting..."));
            platform_testing::PumpFor(300);
            ASSERT_TRUE(SendRunning()) << "the connect got an answer";
            PressStop();
        }
        bool ended = PumpUntil([] { return !SendRunning(); });
        platform_testing::SetFaultHook(nullptr);
        ASSERT_TRUE(ended);
        EXPECT_EQ(ControlText(IDC_STATUS), L"Canceled.");
        EXPECT_TRUE(ControlEnabled(IDC_SEND));
        EXPECT_TRUE(Boxes().empty());
        EXPECT_EQ(appState.sendSocket.load(), INVALID_SOCKET);
    }
    CloseRaw(full);
}

// The receiver's or an address announcement's error box while a batch runs leaves Send
// off and Stop on: only the batch switches them back, when it ends.
TEST_F(Sender, AnErrorBoxWhileABatchRunsLeavesSendOff) {
    RawListener full = ListenRaw("127.0.0.2", 0);
    ASSERT_GE(full.fd, 0);
    ASSERT_TRUE(FillBacklog(full));
    SetControlText(IDC_RECIPIENT, L"127.0.0.2");
    WriteWholeFile(files.path / "a", "a");
    appState.selection = {(files.path / "a").string()};
    StartSend();
    ASSERT_TRUE(PumpUntilStatus(L"Connecting..."));
    std::atomic<bool> shown{false};
    std::thread other([&] {
        ShowError(L"Connect error 10061\n");
        shown.store(true);
    });
    bool answered = PumpUntil([&] { return shown.load(); });
    other.join();
    ASSERT_TRUE(answered);
    EXPECT_EQ(Boxes().size(), 1u);
    EXPECT_FALSE(ControlEnabled(IDC_SEND));
    EXPECT_TRUE(ControlEnabled(IDC_STOP));
    PressStop();
    ASSERT_TRUE(PumpUntil([] { return !SendRunning(); }));
    EXPECT_TRUE(ControlEnabled(IDC_SEND));
    CloseRaw(full);
}

// A receiver that vanished without a word, with the limits shrunk from two minutes: one
// that takes none of the data (its window stays shut), and one that took every byte but
// never closes. Both end the batch as not sent, without Stop.
TEST_F(Sender, GivesUpOnAReceiverThatTakesNoDataOrNeverCloses) {
    struct Row {
        const char* name;
        size_t size;
        bool reads;
    };
    for (Row row : {Row{"takes no data", 24u << 20, false}, Row{"never closes", 5, true}}) {
        SCOPED_TRACE(row.name);
        TuningOverride tuning;
        transferTuning.sendUserTimeoutMs = 300;
        transferTuning.receiverCloseWaitMs = 300;
        WriteWholeFile(files.path / "file", std::string(row.size, 'f'));
        std::atomic<bool> ended{false};
        size_t received = 0;
        std::thread peer([&] {
            SOCKET s = accept(listener, nullptr, nullptr);
            if (row.reads) received = ReceiveUntilClosed(s).size();  // ends at the sender's end of the stream
            while (!ended.load()) Sleep(1);
            closesocket(s);
        });
        appState.selection = {(files.path / "file").string()};
        StartSend();
        bool over = PumpUntil([] { return !SendRunning(); });
        ended.store(true);
        peer.join();
        ASSERT_TRUE(over);
        EXPECT_EQ(ControlText(IDC_STATUS), NOT_ALL);
        EXPECT_TRUE(ControlEnabled(IDC_SEND));
        EXPECT_TRUE(Boxes().empty());
        const std::string header = "Version:3.0\nTotal:5\n\nType:file\nSize:5\nName:file\nDirectory:/\n\n";
        if (row.reads) {
            EXPECT_EQ(received, header.size() + 5);
        }
    }
}

// A receiver that read the whole batch but did not store it resets the connection: the
// sender, waiting for the close after its last byte, does not call that complete. The
// same peer closing in order gets "Transfer complete.".
TEST_F(Sender, SaysNotAllSentWhenTheReceiverResetsAfterTheLastByte) {
    RawListener raw = ListenRaw("127.0.0.3", 4);
    ASSERT_GE(raw.fd, 0);
    SetControlText(IDC_RECIPIENT, L"127.0.0.3");
    WriteWholeFile(files.path / "a", "aaaa");
    for (bool reset : {true, false}) {
        SCOPED_TRACE(reset ? "reset" : "orderly close");
        std::string bytes;
        std::thread peer([&] {
            int fd = AcceptRaw(raw);
            if (fd < 0) return;
            bytes = ReceiveRawUntilEnd(fd);
            if (reset) {
                ResetClose(fd);
            } else {
                close(fd);
            }
        });
        appState.selection = {(files.path / "a").string()};
        StartSend();
        bool ended = PumpUntil([] { return !SendRunning(); });
        peer.join();
        ASSERT_TRUE(ended);
        EXPECT_EQ(bytes, "Version:3.0\nTotal:4\n\nType:file\nSize:4\nName:a\nDirectory:/\n\naaaa");
        EXPECT_EQ(ControlText(IDC_STATUS), reset ? NOT_ALL : COMPLETE);
        EXPECT_TRUE(ControlEnabled(IDC_SEND));
    }
    CloseRaw(raw);
}

// A receiver whose system takes the last bytes only long after the last send returned
// (a slow link; here a receiver that reads nothing for a while, with a small buffer):
// those bytes are still on their way, so the limit for its close counts from their
// arrival, and its orderly close afterwards makes the batch complete. Should it never
// take them, the connection's own limit ends that wait.
TEST_F(Sender, CountsTheCloseLimitFromTheArrivalOfTheLastBytes) {
    struct Row {
        const char* name;
        bool readsLater;
        std::wstring status;
    };
    RawListener raw = ListenRaw("127.0.0.4", 4, 4096);
    ASSERT_GE(raw.fd, 0);
    SetControlText(IDC_RECIPIENT, L"127.0.0.4");
    const std::string content = PatternBytes(256 * 1024, 5);
    WriteWholeFile(files.path / "slow", content);
    for (const Row& row : {Row{"reads after a while", true, COMPLETE}, Row{"never reads", false, NOT_ALL}}) {
        SCOPED_TRACE(row.name);
        TuningOverride tuning;
        transferTuning.receiverCloseWaitMs = 300;
        if (!row.readsLater) transferTuning.sendUserTimeoutMs = 300;
        std::string bytes;
        std::atomic<bool> ended{false};
        std::thread peer([&] {
            int fd = AcceptRaw(raw);
            if (fd < 0) return;
            if (row.readsLater) {
                Sleep(1000);  // far beyond the limit, with most of the batch not yet taken
                bytes = ReceiveRawUntilEnd(fd);
            } else {
                while (!ended.load()) Sleep(1);
            }
            close(fd);
        });
        appState.selection = {(files.path / "slow").string()};
        StartSend();
        bool over = PumpUntil([] { return !SendRunning(); });
        ended.store(true);
        peer.join();
        ASSERT_TRUE(over);
        EXPECT_EQ(ControlText(IDC_STATUS), row.status);
        EXPECT_TRUE(ControlEnabled(IDC_SEND));
        if (row.readsLater) {
            ASSERT_EQ(Parse(bytes).records.size(), 1u);
            EXPECT_TRUE(Parse(bytes).records[0].content == content);
        }
    }
    CloseRaw(raw);
}

}  // namespace
