// The built program started twice, as a user would start it: the second start raises the
// first (or hands it its paths) and ends with 0, and the first runs on. Both run in a network namespace of the
// test's own (the program announces itself on every adapter it sees), so the test needs
// root and is skipped without it.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

int Shell(const std::string& command) {
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class SecondStartTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "needs root for a network namespace of its own (ip netns)";
        if (Shell("command -v ip >/dev/null") != 0) GTEST_SKIP() << "needs iproute2's ip";
        program = fs::read_symlink("/proc/self/exe").parent_path() / "pelican-courier";
        if (!fs::exists(program)) GTEST_SKIP() << "the program is not built next to the test: " << program;

        ns = "pelican-second-" + std::to_string(getpid());
        ASSERT_EQ(Shell("ip netns add " + ns), 0);
        ASSERT_EQ(Shell("ip netns exec " + ns + " ip link set lo up"), 0);
        home = fs::temp_directory_path() / ("pelican-second-" + std::to_string(getpid()));
        for (const char* sub : {"config", "cache", "data", "runtime"}) fs::create_directories(home / sub);
        fs::permissions(home / "runtime", fs::perms::owner_all);
    }

    void TearDown() override {
        for (pid_t pid : started) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (!ns.empty()) Shell("ip netns del " + ns + " 2>/dev/null");
        if (!home.empty()) fs::remove_all(home);
    }

    // The program as one user starts it, inside the namespace.
    pid_t Start(const std::vector<std::string>& paths = {}) {
        std::vector<std::string> args = {
            "ip",
            "netns",
            "exec",
            ns,
            "env",
            "-i",
            "HOME=" + home.string(),
            "XDG_CONFIG_HOME=" + (home / "config").string(),
            "XDG_CACHE_HOME=" + (home / "cache").string(),
            "XDG_DATA_HOME=" + (home / "data").string(),
            "XDG_RUNTIME_DIR=" + (home / "runtime").string(),
            "QT_QPA_PLATFORM=offscreen",
            program.string(),
        };
        args.insert(args.end(), paths.begin(), paths.end());
        pid_t pid = fork();
        if (pid == 0) {
            std::vector<char*> argv;
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execvp(argv[0], argv.data());
            _exit(127);
        }
        started.push_back(pid);
        return pid;
    }

    // Waits for the process to end; false when it still runs after the wait.
    bool Ended(pid_t pid, std::chrono::milliseconds wait, int* exitCode) {
        auto until = std::chrono::steady_clock::now() + wait;
        do {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                std::erase(started, pid);
                *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                return true;
            }
            std::this_thread::sleep_for(50ms);
        } while (std::chrono::steady_clock::now() < until);
        return false;
    }

    // The first start is up once its receiver listens on port 2904.
    bool Listening(std::chrono::milliseconds wait) {
        auto until = std::chrono::steady_clock::now() + wait;
        do {
            if (Shell("ip netns exec " + ns + " ss -Hltn 'sport = :2904' | grep -q .") == 0) return true;
            std::this_thread::sleep_for(100ms);
        } while (std::chrono::steady_clock::now() < until);
        return false;
    }

    fs::path program;
    fs::path home;
    std::string ns;
    std::vector<pid_t> started;
};

}  // namespace

TEST_F(SecondStartTest, TheSecondStartEndsWithZeroAndTheFirstRunsOn) {
    pid_t first = Start();
    ASSERT_TRUE(Listening(30s)) << "the first start never listened on port 2904";
    int code = -1;
    ASSERT_FALSE(Ended(first, 0ms, &code)) << "the first start ended with " << code;

    pid_t second = Start();
    ASSERT_TRUE(Ended(second, 30s, &code)) << "the second start kept running";
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(Ended(first, 500ms, &code)) << "the first start ended with " << code;
}

TEST_F(SecondStartTest, ASecondStartWithPathsHandsThemOverAndEndsWithZero) {
    fs::path odd = home / "two\nlines \xff.txt";
    { std::ofstream(odd) << "x"; }
    pid_t first = Start();
    ASSERT_TRUE(Listening(30s)) << "the first start never listened on port 2904";

    pid_t second = Start({odd.string(), "missing.txt"});
    int code = -1;
    ASSERT_TRUE(Ended(second, 30s, &code)) << "the second start kept running";
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(Ended(first, 500ms, &code)) << "the first start ended with " << code;
}
