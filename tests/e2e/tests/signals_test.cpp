// The built program ends on SIGTERM, SIGINT and SIGHUP as it ends on Exit: with exit
// code 0, after its main window has gone (its single-instance socket is removed then,
// which a killed program leaves behind), also while an error box is up and when more
// signals follow the first (they do not cut its end short); and it takes the
// signals without blocking any, so the programs it starts inherit no blocked mask.
//
// Each program runs in this test's own network namespace (test_main enters one as
// root), with a home of its own.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <netinet/in.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "tests/e2e/tests/support/hosts.h"

namespace fs = std::filesystem;

namespace {

constexpr int START_SECONDS = 60;  // sanitizer builds start slowly
constexpr int END_SECONDS = 30;

// Empty when the program cannot run here: it announces itself on every adapter, so it
// runs only inside this test's own network namespace, which takes root.
std::string ProgramPath() {
    const char* path = std::getenv("PELICAN_PROGRAM");
    return path != nullptr && geteuid() == 0 ? path : "";
}

// A mask line of /proc/PID/status ("SigBlk:\t0000000000000000"), as a number.
unsigned long long StatusMask(pid_t pid, const std::string& name) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(name + ":", 0) == 0) return std::stoull(line.substr(name.size() + 1), nullptr, 16);
    return ~0ull;
}

unsigned long long Bit(int signal) { return 1ull << (signal - 1); }

// The program's single-instance socket in its runtime directory; empty while there is none.
fs::path InstanceSocket(const fs::path& runtime) {
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(runtime, error))
        if (entry.path().filename().string().rfind("pelican-courier-", 0) == 0) return entry.path();
    return {};
}

// The main window answers "ping" from its event loop (or a loop above it).
bool Answers(const fs::path& socketPath) {
    int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    timeval limit{2, 0};
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    bool answered = false;
    if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && write(s, "ping\n", 5) == 5) {
        char reply[16] = {};
        answered = read(s, reply, sizeof reply - 1) > 0 && std::string(reply).rfind("pong", 0) == 0;
    }
    close(s);
    return answered;
}

std::set<std::string> Pipes(const std::string& process) {
    std::set<std::string> pipes;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc/" + process + "/fd", error)) {
        std::string target = fs::read_symlink(entry.path(), error).string();
        if (target.rfind("pipe:", 0) == 0) pipes.insert(target);
    }
    return pipes;
}

// Every pipe the program made is close-on-exec, so no program it starts holds one (those
// it got from its starter, as this test got them, are not its own to mark).
bool PipesCloseOnExec(pid_t pid) {
    const std::set<std::string> inherited = Pipes("self");
    const fs::path fds = "/proc/" + std::to_string(pid) + "/fd";
    std::error_code error;
    int pipes = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(fds, error)) {
        std::string target = fs::read_symlink(entry.path(), error).string();
        if (target.rfind("pipe:", 0) != 0 || inherited.count(target) != 0) continue;
        ++pipes;
        std::ifstream info("/proc/" + std::to_string(pid) + "/fdinfo/" + entry.path().filename().string());
        std::string line;
        while (std::getline(info, line))
            if (line.rfind("flags:", 0) == 0 && (std::stoul(line.substr(6), nullptr, 8) & 02000000) == 0) {
                ADD_FAILURE() << "pipe " << entry.path() << " is inherited by children";
                return false;
            }
    }
    return pipes > 0;
}

struct Program {
    pid_t pid = -1;
    fs::path home;
    fs::path log;
};

Program Start(const std::string& name, bool hangUpIgnored) {
    Program run;
    run.home = fs::path(std::getenv("HOME")) / name;
    run.log = run.home / "log";
    for (const char* sub : {"config", "cache", "runtime"}) fs::create_directories(run.home / sub);
    fs::permissions(run.home / "runtime", fs::perms::owner_all);
    std::string program = ProgramPath();
    run.pid = fork();
    if (run.pid != 0) return run;
    setenv("HOME", run.home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (run.home / "config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (run.home / "cache").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (run.home / "runtime").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (hangUpIgnored) std::signal(SIGHUP, SIG_IGN);  // as nohup starts it
    if (std::freopen(run.log.c_str(), "w", stdout) != nullptr) dup2(fileno(stdout), 2);
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
}

// Until the main window answers on its socket; false when the program ended or took too long.
bool WaitUntilRunning(const Program& run, fs::path* socketPath) {
    for (int i = 0; i < START_SECONDS * 20; ++i) {
        if (waitpid(run.pid, nullptr, WNOHANG) == run.pid) return false;
        *socketPath = InstanceSocket(run.home / "runtime");
        if (!socketPath->empty() && Answers(*socketPath)) return true;
        usleep(50 * 1000);
    }
    return false;
}

void Stop(const Program& run) {
    kill(run.pid, SIGKILL);
    waitpid(run.pid, nullptr, 0);
}

struct Case {
    const char* name;
    int signal;
    bool errorBoxUp;
    bool moreSignals = false;  // SIGHUP and SIGINT right behind it, as a session's end sends them
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class EndSignal : public testing::TestWithParam<Case> {};

TEST_P(EndSignal, EndsTheProgramAsExitDoes) {
    if (ProgramPath().empty()) GTEST_SKIP() << "needs root (a network namespace of its own) and PELICAN_PROGRAM";
    const Case& c = GetParam();
    int port = -1;
    if (c.errorBoxUp) {
        port = e2e::HoldTransferPort();
        ASSERT_GE(port, 0) << std::strerror(errno);
    }
    Program run = Start(c.name, false);
    ASSERT_GT(run.pid, 0);
    fs::path socketPath;
    if (!WaitUntilRunning(run, &socketPath)) {
        Stop(run);
        FAIL() << "the program did not start: " << e2e::ReadAll(run.log);
    }
    // With the port held, its receiver's bind fails at once and its error box ("Error
    // bind") comes up as the main window's loop starts, so it is up by the time the loop
    // answers and the signal has to dismiss it; should it come only after the signal, it
    // must not hold the end up either (its text then goes to the standard error). Which
    // loop is up when is pinned down by platform/tests/ui_signals_test.cpp.
    EXPECT_EQ(StatusMask(run.pid, "SigBlk"), 0u) << "a blocked mask would be inherited by every program it starts";
    unsigned long long taken = StatusMask(run.pid, "SigCgt");
    for (int s : {SIGTERM, SIGINT, SIGHUP}) EXPECT_TRUE(taken & Bit(s)) << strsignal(s) << " is not taken";
    EXPECT_TRUE(PipesCloseOnExec(run.pid));

    ASSERT_EQ(kill(run.pid, c.signal), 0);
    if (c.moreSignals)
        for (int s : {SIGHUP, SIGINT}) kill(run.pid, s);
    int exitCode = -1;
    bool ended = e2e::WaitFor(run.pid, END_SECONDS, &exitCode);
    if (port >= 0) close(port);
    ASSERT_TRUE(ended) << "still running " << END_SECONDS << " s after " << strsignal(c.signal);
    EXPECT_EQ(exitCode, 0) << e2e::ReadAll(run.log);
    EXPECT_FALSE(fs::exists(socketPath)) << "the main window did not go as on Exit";
}

INSTANTIATE_TEST_SUITE_P(Signals, EndSignal,
                         testing::Values(Case{"term", SIGTERM, false}, Case{"int", SIGINT, false},
                                         Case{"hup", SIGHUP, false}, Case{"term_over_box", SIGTERM, true},
                                         Case{"int_over_box", SIGINT, true}, Case{"hup_over_box", SIGHUP, true},
                                         Case{"term_then_more", SIGTERM, false, true},
                                         Case{"term_then_more_over_box", SIGTERM, true, true}),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Started with SIGHUP ignored (nohup), the program leaves it ignored and still ends on
// SIGTERM as on Exit.
TEST(EndSignalIgnored, AHangUpIgnoredByTheStarterStaysIgnored) {
    if (ProgramPath().empty()) GTEST_SKIP() << "needs root (a network namespace of its own) and PELICAN_PROGRAM";
    Program run = Start("nohup", true);
    ASSERT_GT(run.pid, 0);
    fs::path socketPath;
    if (!WaitUntilRunning(run, &socketPath)) {
        Stop(run);
        FAIL() << "the program did not start: " << e2e::ReadAll(run.log);
    }
    EXPECT_TRUE(StatusMask(run.pid, "SigIgn") & Bit(SIGHUP));
    EXPECT_FALSE(StatusMask(run.pid, "SigCgt") & Bit(SIGHUP));
    EXPECT_TRUE(StatusMask(run.pid, "SigCgt") & Bit(SIGTERM));
    ASSERT_EQ(kill(run.pid, SIGTERM), 0);
    int exitCode = -1;
    ASSERT_TRUE(e2e::WaitFor(run.pid, END_SECONDS, &exitCode));
    EXPECT_EQ(exitCode, 0) << e2e::ReadAll(run.log);
    EXPECT_FALSE(fs::exists(socketPath));
}

}  // namespace
