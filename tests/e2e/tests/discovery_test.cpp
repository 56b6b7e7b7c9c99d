// Two running instances find each other by multicast with no address typed: each host
// is a network namespace joined to the other by a veth pair, each instance has its own
// HOME and XDG directories and is driven by the e2e driver, and every check reads the
// instances' own "Recepient IP:" boxes, as their drivers print them.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char* const ADDRESS_A = "10.29.5.1";
const char* const ADDRESS_B = "10.29.5.2";

int Shell(const std::string& command) {
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Beside this test's program in the build, unless PELICAN_E2E_DRIVER names it.
std::string DriverPath() {
    const char* path = std::getenv("PELICAN_E2E_DRIVER");
    if (path != nullptr && *path != '\0') return path;
    std::error_code error;
    fs::path beside = fs::read_symlink("/proc/self/exe", error).parent_path() / "pelican_e2e_driver";
    return !error && fs::exists(beside) ? beside.string() : "";
}

// Namespaces a and b with the two addresses on the ends of a veth pair.
class TwoHosts {
public:
    TwoHosts() : a_("pc-disc-a-" + std::to_string(getpid())), b_("pc-disc-b-" + std::to_string(getpid())) {}
    ~TwoHosts() {
        Shell("ip netns del " + a_ + " 2>/dev/null");
        Shell("ip netns del " + b_ + " 2>/dev/null");
    }
    bool Make() {
        const std::string va = "pcda" + std::to_string(getpid() % 100000),
                          vb = "pcdb" + std::to_string(getpid() % 100000);
        return Shell("ip netns add " + a_) == 0 && Shell("ip netns add " + b_) == 0 &&
               Shell("ip link add " + va + " type veth peer name " + vb) == 0 &&
               Shell("ip link set " + va + " netns " + a_) == 0 && Shell("ip link set " + vb + " netns " + b_) == 0 &&
               Shell("ip -n " + a_ + " addr add " + ADDRESS_A + "/24 dev " + va) == 0 &&
               Shell("ip -n " + b_ + " addr add " + ADDRESS_B + "/24 dev " + vb) == 0 &&
               Shell("ip -n " + a_ + " link set " + va + " up") == 0 &&
               Shell("ip -n " + b_ + " link set " + vb + " up") == 0 && Shell("ip -n " + a_ + " link set lo up") == 0 &&
               Shell("ip -n " + b_ + " link set lo up") == 0;
    }
    const std::string& a() const { return a_; }
    const std::string& b() const { return b_; }

private:
    std::string a_, b_;
};

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// One instance: its home, its log and the commands file its driver follows.
struct Instance {
    fs::path home;
    pid_t pid = -1;
    size_t seen = 0;  // how far the log has been read

    fs::path Log() const { return home / "driver.log"; }
    void Command(const std::string& line) const { std::ofstream(home / "commands", std::ios::app) << line << "\n"; }

    // Waits for a line of the log after what was seen so far, and moves past it.
    bool WaitForLine(const std::string& line, int seconds = 30) {
        for (int i = 0; i < seconds * 10; ++i) {
            // A newline before the log, so the first line is found like the others.
            std::string log = "\n" + ReadAll(Log());
            size_t found = log.find("\n" + line + "\n", seen);
            if (found != std::string::npos) {
                seen = found + line.size() + 1;  // the newline that ends it starts the next search
                return true;
            }
            usleep(100 * 1000);
        }
        return false;
    }
    // The last "recipient:" line of the log.
    std::string LastRecipient() const {
        std::string log = ReadAll(Log());
        size_t at = log.rfind("\nrecipient: ");
        if (at == std::string::npos) return "";
        size_t end = log.find('\n', at + 1);
        return log.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
    }
};

void Start(Instance& instance, const std::string& netns) {
    fs::create_directories(instance.home / "config");
    fs::create_directories(instance.home / "cache");
    fs::create_directories(instance.home / "runtime");
    fs::create_directories(instance.home / "store");
    chmod((instance.home / "runtime").c_str(), 0700);
    std::ofstream(instance.home / "commands").close();
    std::string driver = DriverPath();
    instance.pid = fork();
    if (instance.pid != 0) return;
    setenv("HOME", instance.home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (instance.home / "config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (instance.home / "cache").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (instance.home / "runtime").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("PELICAN_NETWORK_GIVEN", "1", 1);  // the driver is this host: it stays in the namespace
    setenv("PELICAN_E2E_ROLE", "discover", 1);
    setenv("PELICAN_E2E_PATH", ((instance.home / "store").string() + "/").c_str(), 1);
    setenv("PELICAN_E2E_COMMANDS", (instance.home / "commands").c_str(), 1);
    FILE* out = std::freopen(instance.Log().c_str(), "w", stdout);
    if (out) dup2(fileno(stdout), 2);
    std::vector<std::string> all = {"ip", "netns", "exec", netns, driver, "--gtest_filter=Driver.Discover"};
    std::vector<char*> argv;
    for (auto& s : all) argv.push_back(s.data());
    argv.push_back(nullptr);
    execvp("ip", argv.data());
    _exit(127);
}

bool WaitFor(pid_t pid, int timeoutSeconds, int* exitCode) {
    for (int i = 0; i < timeoutSeconds * 10; ++i) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            return true;
        }
        usleep(100 * 1000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return false;
}

}  // namespace

TEST(TwoHostsDiscovery, InstancesFillEachOthersRecipientBox) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to make the two network namespaces (ip netns)";
    if (Shell("command -v ip >/dev/null") != 0) GTEST_SKIP() << "needs iproute2's ip for the network namespaces";
    ASSERT_FALSE(DriverPath().empty()) << "the e2e driver is built beside this test, or PELICAN_E2E_DRIVER names it";

    TwoHosts hosts;
    ASSERT_TRUE(hosts.Make()) << "could not make the network namespaces";
    fs::path work = fs::temp_directory_path() / ("pelican-discovery-" + std::to_string(getpid()));
    fs::remove_all(work);
    Instance a{work / "home-a"}, b{work / "home-b"};
    auto logs = [&] { return "A:\n" + ReadAll(a.Log()) + "\nB:\n" + ReadAll(b.Log()); };

    // A starts alone: its "notify" finds nobody, and each shows its own wired address.
    Start(a, hosts.a());
    ASSERT_TRUE(a.WaitForLine(std::string("own: ") + ADDRESS_A)) << logs();
    ASSERT_TRUE(a.WaitForLine("recipient: ")) << logs();
    // B's start: its "notify" fills A's empty box, and A's answer fills B's.
    Start(b, hosts.b());
    ASSERT_TRUE(b.WaitForLine(std::string("own: ") + ADDRESS_B)) << logs();
    EXPECT_TRUE(a.WaitForLine(std::string("recipient: ") + ADDRESS_B)) << logs();
    EXPECT_TRUE(b.WaitForLine(std::string("recipient: ") + ADDRESS_A)) << logs();

    // "Request IP" on A replaces B's address, and B's answer fills A's emptied box.
    b.Command("box 10.99.99.99");
    ASSERT_TRUE(b.WaitForLine("recipient: 10.99.99.99")) << logs();
    a.Command("box ");
    ASSERT_TRUE(a.WaitForLine("recipient: ")) << logs();
    a.Command("request");
    EXPECT_TRUE(b.WaitForLine(std::string("recipient: ") + ADDRESS_A)) << logs();
    EXPECT_TRUE(a.WaitForLine(std::string("recipient: ") + ADDRESS_B)) << logs();

    // A "notify" leaves an address in B's box alone; B still answers, filling A's box.
    b.Command("box 10.88.88.88");
    ASSERT_TRUE(b.WaitForLine("recipient: 10.88.88.88")) << logs();
    a.Command("box ");
    ASSERT_TRUE(a.WaitForLine("recipient: ")) << logs();
    a.Command("notify");
    EXPECT_TRUE(a.WaitForLine(std::string("recipient: ") + ADDRESS_B)) << logs();
    // B decided on its box before it answered; its driver prints a change before it
    // acknowledges the next command.
    b.Command("check");
    ASSERT_TRUE(b.WaitForLine("done 3")) << logs();
    EXPECT_EQ(b.LastRecipient(), "recipient: 10.88.88.88") << logs();

    // A starts again, fresh, while B runs with an empty box: now A's start fills B's box.
    int code = -1;
    a.Command("quit");
    EXPECT_TRUE(WaitFor(a.pid, 30, &code)) << logs();
    EXPECT_EQ(code, 0) << logs();
    b.Command("box ");
    ASSERT_TRUE(b.WaitForLine("recipient: ")) << logs();
    Instance again{work / "home-a-again"};
    Start(again, hosts.a());
    EXPECT_TRUE(b.WaitForLine(std::string("recipient: ") + ADDRESS_A)) << logs();
    EXPECT_TRUE(again.WaitForLine(std::string("recipient: ") + ADDRESS_B)) << "again:\n" << ReadAll(again.Log());

    again.Command("quit");
    b.Command("quit");
    EXPECT_TRUE(WaitFor(again.pid, 30, &code)) << ReadAll(again.Log());
    EXPECT_EQ(code, 0) << ReadAll(again.Log());
    EXPECT_TRUE(WaitFor(b.pid, 30, &code)) << logs();
    EXPECT_EQ(code, 0) << logs();
    if (std::getenv("PELICAN_E2E_KEEP")) {
        std::printf("kept %s\n", work.c_str());
    } else {
        fs::remove_all(work);
    }
}
