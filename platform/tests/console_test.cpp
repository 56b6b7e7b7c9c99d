// The command line's console calls: whole writes under short and interrupted writes,
// the end signals through the self-pipe (an ignored one stays ignored), and the
// receiver's role between descriptors and processes.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <thread>

#include "platform/console.h"
#include "platform/testing.h"

namespace {

// Runs write with standard output going into a pipe; returns what came out of it.
std::string CapturedOutput(const std::string& text, bool* written) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return "pipe2 failed";
    int saved = dup(STDOUT_FILENO);
    dup2(ends[1], STDOUT_FILENO);
    close(ends[1]);
    *written = WriteStandardOutput(text);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    std::string out;
    char buffer[4096];
    for (ssize_t count; (count = read(ends[0], buffer, sizeof buffer)) > 0;) out.append(buffer, size_t(count));
    close(ends[0]);
    return out;
}

TEST(Console, WritesTheWholeTextThroughShortAndInterruptedWrites) {
    std::string text;
    for (int i = 0; i < 9000; ++i) text += char('a' + i % 26);
    text += "\xc3\xa9\n";  // UTF-8 passes as bytes
    struct Row {
        const char* name;
        platform_testing::SyscallBend bend;
    };
    platform_testing::SyscallBend shortWrites;
    shortWrites.kind = platform_testing::SyscallBend::SHORT_COUNT;
    shortWrites.count = 7;
    shortWrites.times = 0;
    platform_testing::SyscallBend interrupted;
    interrupted.times = 0;
    interrupted.period = 2;
    for (const Row& row : {Row{"seven bytes a write", shortWrites}, Row{"every write interrupted once", interrupted}}) {
        SCOPED_TRACE(row.name);
        platform_testing::BendSyscall(platform_testing::SYSCALL_WRITE, row.bend);
        bool written = false;
        std::string out = CapturedOutput(text, &written);
        platform_testing::StraightenSyscalls();
        EXPECT_TRUE(written);
        EXPECT_EQ(out, text);
    }
}

TEST(Console, AWriteToAClosedStreamIsFalse) {
    int saved = dup(STDERR_FILENO);
    close(STDERR_FILENO);
    bool written = WriteStandardError("gone\n");
    dup2(saved, STDERR_FILENO);
    close(saved);
    EXPECT_FALSE(written);
}

TEST(Console, TerminalColumnsAreEightyWhenStandardErrorIsNoTerminal) {
    int saved = dup(STDERR_FILENO);
    int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    dup2(null, STDERR_FILENO);
    bool terminal = StandardErrorIsTerminal();
    int columns = TerminalColumns();
    dup2(saved, STDERR_FILENO);
    close(saved);
    close(null);
    EXPECT_FALSE(terminal);
    EXPECT_EQ(columns, 80);
}

// One test: the signals are taken once per process.
TEST(Console, EndSignalsComeThroughOnceAndAnIgnoredOneStaysIgnored) {
    std::signal(SIGHUP, SIG_IGN);  // as nohup starts a program
    ASSERT_TRUE(CatchEndSignals());
    struct sigaction now {};
    sigaction(SIGHUP, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_IGN);
    std::raise(SIGHUP);
    EXPECT_EQ(AwaitEndSignal(0), 0);

    kill(CurrentProcessId(), SIGTERM);
    EXPECT_EQ(AwaitEndSignal(INFINITE), END_SIGNAL_TERMINATE);
    EXPECT_EQ(AwaitEndSignal(0), 0);  // returned once

    // Sent while the waiter is already waiting, from another thread.
    std::thread sender([] { kill(getpid(), SIGINT); });
    EXPECT_EQ(AwaitEndSignal(INFINITE), END_SIGNAL_INTERRUPT);
    sender.join();
    std::signal(SIGHUP, SIG_DFL);
}

// A child process holds the role as the service until the test lets it end; then the
// role is free for the test, and a second descriptor of the test is refused it.
TEST(Console, TheReceiverRoleIsHeldUntilItsHolderEnds) {
    int ready[2], release[2];
    ASSERT_EQ(pipe2(ready, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(release, O_CLOEXEC), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(release[1]);  // else the release never comes: the child would hold its end
        close(ready[0]);
        char answer = ClaimReceiverRole(true) == RECEIVER_ROLE_CLAIMED ? 'y' : 'n';
        if (write(ready[1], &answer, 1) != 1) _exit(3);
        char byte;
        while (read(release[0], &byte, 1) > 0) {}
        _exit(0);
    }
    close(ready[1]);
    close(release[0]);
    char answer = 0;
    ASSERT_EQ(read(ready[0], &answer, 1), 1);
    EXPECT_EQ(answer, 'y');
    EXPECT_EQ(ClaimReceiverRole(false), RECEIVER_ROLE_SERVICE);
    close(release[1]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    close(ready[0]);

    EXPECT_EQ(ClaimReceiverRole(false), RECEIVER_ROLE_CLAIMED);
    EXPECT_EQ(ClaimReceiverRole(true), RECEIVER_ROLE_WINDOW);  // another descriptor, same process
}

}  // namespace
