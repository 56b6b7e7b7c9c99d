// A whole transfer between two running instances on two hosts: each host is a network
// namespace joined to the other by a veth pair, each instance has its own HOME and XDG
// directories, and each is driven through its windows by the e2e driver (the program's
// own code, steered by the messages a user's clicks send).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

int Shell(const std::string& command) {
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string DriverPath() {
    const char* path = std::getenv("PELICAN_E2E_DRIVER");
    return path ? path : "";
}

// Two namespaces, a and b, with 10.29.4.1 and 10.29.4.2 on the two ends of a veth pair.
class TwoHosts {
public:
    TwoHosts() : a_("pc-e2e-a-" + std::to_string(getpid())), b_("pc-e2e-b-" + std::to_string(getpid())) {}
    ~TwoHosts() {
        Shell("ip netns del " + a_ + " 2>/dev/null");
        Shell("ip netns del " + b_ + " 2>/dev/null");
    }
    bool Make() {
        const std::string va = "pca" + std::to_string(getpid() % 100000),
                          vb = "pcb" + std::to_string(getpid() % 100000);
        return Shell("ip netns add " + a_) == 0 && Shell("ip netns add " + b_) == 0 &&
               Shell("ip link add " + va + " type veth peer name " + vb) == 0 &&
               Shell("ip link set " + va + " netns " + a_) == 0 && Shell("ip link set " + vb + " netns " + b_) == 0 &&
               Shell("ip -n " + a_ + " addr add 10.29.4.1/24 dev " + va) == 0 &&
               Shell("ip -n " + b_ + " addr add 10.29.4.2/24 dev " + vb) == 0 &&
               Shell("ip -n " + a_ + " link set " + va + " up") == 0 &&
               Shell("ip -n " + b_ + " link set " + vb + " up") == 0 && Shell("ip -n " + a_ + " link set lo up") == 0 &&
               Shell("ip -n " + b_ + " link set lo up") == 0;
    }
    const std::string& a() const { return a_; }
    const std::string& b() const { return b_; }

private:
    std::string a_, b_;
};

// Starts the driver inside a namespace with a home of its own; returns its process id.
pid_t StartDriver(const std::string& netns, const fs::path& home, const std::vector<std::string>& args,
                  const fs::path& log) {
    pid_t pid = fork();
    if (pid != 0) return pid;
    fs::create_directories(home / "config");
    fs::create_directories(home / "cache");
    fs::create_directories(home / "runtime");
    chmod((home / "runtime").c_str(), 0700);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (home / "runtime").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("PELICAN_NETWORK_GIVEN", "1", 1);  // the driver is this host: it stays in the namespace
    FILE* out = std::freopen(log.c_str(), "w", stdout);
    if (out) dup2(fileno(stdout), 2);
    setenv("PELICAN_E2E_ROLE", args.at(0).c_str(), 1);
    setenv("PELICAN_E2E_PATH", args.at(1).c_str(), 1);
    if (args.size() > 2) setenv("PELICAN_E2E_PEER", args.at(2).c_str(), 1);
    std::vector<std::string> all = {
        "ip",  "netns",      "exec",
        netns, DriverPath(), args.at(0) == "send" ? "--gtest_filter=Driver.Send" : "--gtest_filter=Driver.Receive"};
    std::vector<char*> argv;
    for (auto& s : all) argv.push_back(s.data());
    argv.push_back(nullptr);
    execvp("ip", argv.data());
    _exit(127);
}

// Waits for the process to end; false (and the process ended) after timeoutSeconds.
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

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every file and folder below root, by relative path; folders map to "/".
std::map<std::string, std::string> Tree(const fs::path& root) {
    std::map<std::string, std::string> tree;
    for (auto& entry : fs::recursive_directory_iterator(root)) {
        std::string rel = fs::relative(entry.path(), root).string();
        tree[rel] = entry.is_directory() ? std::string("/") : ReadAll(entry.path());
    }
    return tree;
}

void WriteFile(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

}  // namespace

TEST(TwoHosts, FolderSentThroughTheWindowsArrivesByteForByte) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to make the two network namespaces (ip netns)";
    if (Shell("command -v ip >/dev/null") != 0) GTEST_SKIP() << "needs iproute2's ip for the network namespaces";
    ASSERT_FALSE(DriverPath().empty()) << "PELICAN_E2E_DRIVER names the driver";

    TwoHosts hosts;
    ASSERT_TRUE(hosts.Make()) << "could not make the network namespaces";

    fs::path work = fs::temp_directory_path() / ("pelican-e2e-" + std::to_string(getpid()));
    fs::remove_all(work);
    fs::path source = work / "data" / "Photos";
    fs::create_directories(source / "2010" / "empty");
    fs::create_directories(work / "store");
    std::mt19937 random(42);
    std::string big(300 * 1024 + 7, '\0');
    for (auto& c : big) c = char(random());
    WriteFile(source / "a.jpg", big);
    WriteFile(source / "2010" / "b.txt", "hello\n");
    WriteFile(source / "2010" / "empty file", "");

    int receiverCode = -1, senderCode = -1;
    pid_t receiver =
        StartDriver(hosts.a(), work / "home-a", {"receive", (work / "store").string()}, work / "receiver.log");
    // The receiver listens from its main dialog's set-up on and has its store path once it
    // prints it.
    for (int i = 0; i < 300 && ReadAll(work / "receiver.log").find("store path:") == std::string::npos; ++i)
        usleep(100 * 1000);
    pid_t sender = StartDriver(hosts.b(), work / "home-b", {"send", source.string(), "10.29.4.1"}, work / "sender.log");
    bool senderEnded = WaitFor(sender, 60, &senderCode);
    bool receiverEnded = WaitFor(receiver, 30, &receiverCode);

    EXPECT_TRUE(senderEnded) << ReadAll(work / "sender.log");
    EXPECT_TRUE(receiverEnded) << ReadAll(work / "receiver.log");
    EXPECT_EQ(senderCode, 0) << ReadAll(work / "sender.log");
    EXPECT_EQ(receiverCode, 0) << ReadAll(work / "receiver.log");
    EXPECT_EQ(Tree(work / "store" / "Photos"), Tree(source));
    if (std::getenv("PELICAN_E2E_KEEP")) {
        std::printf("kept %s\n", work.c_str());
    } else {
        fs::remove_all(work);
    }
}
