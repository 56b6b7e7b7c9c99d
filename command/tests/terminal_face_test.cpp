// The terminal face: what each engine call writes, where, and when the progress line is
// redrawn. The face writes through its settings' functions, which record here.
#include "command/terminal_face.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <thread>

#include "command/progress_line.h"
#include "core/app_state.h"

namespace {

// Drives one TerminalFace through the engine's calls and compares the exact bytes it hands to its
// write functions. Each test builds its settings from the fixture, so text for standard error
// gathers in one string and text for standard output in another, while time comes from a counter
// that the test moves by hand. The strings, the counter and appState are globals, which is why the
// fixture resets them before each test. Tests often clear the error string between calls, so that
// an expectation covers only what the latest calls wrote.
std::mutex recordLock;
std::string errors;
std::string output;
DWORD fakeClock = 0;

// The lock keeps one append whole, not one line: a line handed over in two calls could still be
// split by another thread's text, and LinesFromSeveralThreadsStayWhole would show it.
bool RecordError(const std::string& text) {
    std::lock_guard<std::mutex> hold(recordLock);
    errors += text;
    return true;
}
bool RecordOutput(const std::string& text) {
    std::lock_guard<std::mutex> hold(recordLock);
    output += text;
    return true;
}
DWORD Clock() { return fakeClock; }

struct TerminalFaceTest : ::testing::Test {
    void SetUp() override {
        errors.clear();
        output.clear();
        // One second after the start tick of 9000 that Progress sets, so the first speed in a test
        // equals the bytes done: 1000 bytes give 1.0 kB/s.
        fakeClock = 10000;
        appState.stopRequested.store(false);
    }
    // The argument picks one of two opposite modes: a progress line redrawn in place, or a line
    // for each file sent.
    TerminalFaceSettings Settings(bool terminal) {
        TerminalFaceSettings settings;
        settings.recipient = "10.0.0.7";
        settings.store = "/srv/in";
        settings.progressLine = terminal;
        settings.fileLines = !terminal;
        settings.columns = 80;
        settings.writeError = RecordError;
        settings.writeOutput = RecordOutput;
        settings.tick = Clock;
        return settings;
    }
};

TransferProgress Progress(int64_t done, int64_t total, int64_t files, int64_t filesTotal) {
    TransferProgress progress;
    progress.bytesDone = done;
    progress.bytesTotal = total;
    progress.filesDone = files;
    progress.filesTotal = filesTotal;
    progress.startTick = 9000;
    return progress;
}

TEST_F(TerminalFaceTest, ProgressLineIsRedrawnInPlaceAtMostFiveTimesASecondAndEndedWithANewline) {
    TerminalFace face(Settings(true));
    face.ShowProgress(Progress(1000, 4000, 0, 2));
    // 1000 of 4000 bytes in one second: 25%, 1.0 kB/s, and the 3000 bytes left take 3 seconds
    // more. The return goes first and the erase to the line's end last, so a shorter line leaves
    // nothing of a longer one behind.
    EXPECT_EQ(errors, "\r 25%  1.0 kB/s  0/2 files  0:03 left\x1b[K");
    errors.clear();
    fakeClock += PROGRESS_REDRAW_MS - 1;
    face.ShowProgress(Progress(1500, 4000, 1, 2));
    EXPECT_EQ(errors, "") << "redrawn sooner than a fifth of a second";
    // Now exactly PROGRESS_REDRAW_MS after the first drawing, which pins the limit itself as late
    // enough. The state with 1500 bytes is never drawn.
    fakeClock += 1;
    face.ShowProgress(Progress(2000, 4000, 1, 2));
    EXPECT_EQ(errors.rfind("\r 50%", 0), 0u) << errors;
    errors.clear();

    face.FileDone(true, "/home/u/a.txt", 2000, true);
    EXPECT_EQ(errors, "") << "no file lines on a terminal";
    BatchReport report;
    report.end = BATCH_WHOLE;
    report.peer = "10.0.0.7";
    report.progress = Progress(4000, 4000, 2, 2);
    // The clock has not moved since the 50% line, so the 100% expected below shows that a batch's
    // end is drawn without waiting for the redraw interval.
    face.BatchEnded(report);
    // The last state, the line ended, then the message on a line of its own.
    EXPECT_EQ(errors.rfind("\r100%", 0), 0u) << errors;
    EXPECT_NE(errors.find("\x1b[K\npelican-courier: sent 2 files, 4000 bytes, to 10.0.0.7\n"), std::string::npos)
        << errors;
    EXPECT_EQ(output, "");
}

TEST_F(TerminalFaceTest, ProgressLineIsCutToTheTerminalsWidth) {
    TerminalFaceSettings settings = Settings(true);
    settings.columns = 12;
    TerminalFace face(settings);
    face.ShowProgress(Progress(1000, 4000, 0, 2));
    // Of 12 columns only 11 are filled; the return and the erase sequence do not count towards the
    // width.
    EXPECT_EQ(errors, "\r 25%  1.0 k\x1b[K");
}

TEST_F(TerminalFaceTest, OffATerminalALineASentFileAndNoProgress) {
    TerminalFace face(Settings(false));
    face.ShowStatus(L"Sending");
    face.ShowPercent(50);
    face.ShowProgress(Progress(1, 2, 0, 1));
    face.FileDone(true, "/home/u/a.txt", 12, true);
    face.FileDone(true, "/home/u/b.txt", 5, false);
    // The first argument is false for a file received, which gets no line here; the last one tells
    // a whole file from a part.
    face.FileDone(false, "/srv/in/c.txt", 5, true);
    EXPECT_EQ(errors, "sent /home/u/a.txt (12 bytes)\nsent /home/u/b.txt only in part (of 5 bytes)\n");
    BatchReport report;
    // Until a batch has ended there is no report to hand out.
    EXPECT_FALSE(face.LastReport(&report));
    BatchReport refused;
    refused.end = BATCH_NOT_CONNECTED;
    refused.reason = REASON_CONNECT_FAILED;
    // 10061 is the Winsock number for a refused connection, which the message puts into words.
    refused.error = 10061;
    refused.peer = "10.0.0.7";
    face.BatchEnded(refused);
    EXPECT_NE(errors.find("pelican-courier: nobody is receiving on 10.0.0.7 (connection refused)\n"),
              std::string::npos);
    ASSERT_TRUE(face.LastReport(&report));
    EXPECT_EQ(report.end, BATCH_NOT_CONNECTED);
}

TEST_F(TerminalFaceTest, ReceivedBatchIsALineOnStandardOutput) {
    TerminalFace face(Settings(true));
    face.ShowProgress(Progress(10, 100, 1, -1));
    BatchReport report;
    report.sent = false;
    report.end = BATCH_SHORT;
    report.peer = "10.0.0.9";
    report.progress = Progress(50, 100, 1, -1);
    // The line break inside the text must come out as a space, since the batch is to stay one line
    // on standard output.
    report.text = L"Some files were not received.\nStream broken: b.bin";
    face.BatchEnded(report);
    EXPECT_EQ(output, "10.0.0.9: 1 file, 50 bytes: Some files were not received. Stream broken: b.bin\n");
    EXPECT_EQ(errors.back(), '\n') << "the progress line is ended before the batch's line";
}

TEST_F(TerminalFaceTest, AnErrorEndsTheProgressLineFirstAndKeepsToOneLine) {
    TerminalFace face(Settings(true));
    face.ShowProgress(Progress(10, 100, 0, 1));
    // Drops the drawn progress line, so the expected text starts with the newline that ends it.
    errors.clear();
    face.ShowError(L"Cannot start server\nError bind 10048\n");
    EXPECT_EQ(errors, "\npelican-courier: Cannot start server Error bind 10048\n");
}

TEST_F(TerminalFaceTest, InputsAreTheCommandsValues) {
    TerminalFace face(Settings(false));
    EXPECT_EQ(face.Recipient(), "10.0.0.7");
    EXPECT_FALSE(face.RecipientEmpty());
    face.OfferRecipient("10.0.0.99", true);
    EXPECT_EQ(face.Recipient(), "10.0.0.7") << "a peer heard does not change the command's recipient";
    EXPECT_EQ(face.StorePath(), "/srv/in");
}

TEST_F(TerminalFaceTest, AnalyseWalksThePathsAndSaysWhichWereTooLong) {
    TerminalFace face(Settings(false));
    const char* home = std::getenv("HOME");
    ASSERT_NE(home, nullptr);
    std::string file = std::string(home) + "/a.txt";
    FILE* f = std::fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("abc", f);
    std::fclose(f);

    bool whole = false;
    // The list holds the files found, and the flag tells whether nothing had to be left out.
    std::shared_ptr<SendList> list = face.Analyse({file}, &whole);
    ASSERT_TRUE(list);
    EXPECT_TRUE(whole);
    ASSERT_EQ(list->files.size(), 1u);
    EXPECT_EQ(list->totalBytes, 3);
    EXPECT_EQ(errors, "");

    // A folder with a file whose path is past the limit inside it.
    std::filesystem::path deep = std::filesystem::path(home) / "deep" / std::string(200, 'x') / std::string(100, 'y');
    // Two nested names of 200 and 100 characters, because common Linux file systems allow at most
    // 255 bytes in one name.
    std::filesystem::create_directories(deep);
    std::string tooLong = (deep / "b.txt").string();
    f = std::fopen(tooLong.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    list = face.Analyse({file, std::string(home) + "/deep"}, &whole);
    ASSERT_TRUE(list);
    EXPECT_FALSE(whole);
    // The short file is still listed: a path that is too long costs only itself and clears the
    // flag.
    EXPECT_EQ(list->files.size(), 1u);
    EXPECT_EQ(errors.rfind("pelican-courier: ", 0), 0u) << errors;
    EXPECT_NE(errors.find("\n" + std::string(home) + "/deep/x"), std::string::npos)
        << "a path a line, as the box names them";
    EXPECT_EQ(errors.back(), '\n');
    EXPECT_EQ(errors.find("\n\n"), std::string::npos) << errors;

    appState.stopRequested.store(true);
    EXPECT_FALSE(face.Analyse({file}, &whole)) << "a walk that Stop broke off is cancelled";
    appState.stopRequested.store(false);
}

// The engine calls from several threads at once: every line stays whole.
TEST_F(TerminalFaceTest, LinesFromSeveralThreadsStayWhole) {
    TerminalFace face(Settings(false));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&face] {
            for (int i = 0; i < 200; ++i) face.FileDone(true, "/d/file", 1, true);
        });
    // The strings are read without the lock from here on, which is sound only once the writers
    // have ended.
    for (std::thread& thread : threads) thread.join();
    std::string line = "sent /d/file (1 bytes)\n";
    // Four threads with 200 lines each. The total length shows that nothing was lost, and the
    // comparison at every line's offset that nothing was mixed.
    ASSERT_EQ(errors.size(), 800 * line.size());
    for (size_t at = 0; at < errors.size(); at += line.size()) ASSERT_EQ(errors.compare(at, line.size(), line), 0);
}

}  // namespace
