/*
 * Lays out two network namespaces with shell calls to ip and runs driver processes inside them.
 * Make must succeed before a namespace name is passed to StartDriver, which returns while the
 * child is still starting. WaitFor then polls that child and reaps it, so an id is good for one
 * successful wait.
 */
#include "tests/e2e/tests/support/hosts.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace e2e {

int Shell(const std::string& command) {
    int status = std::system(command.c_str());
    // A command the shell cannot find gives 127; a shell ended by a signal gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string DriverPath() {
    const char* path = std::getenv("PELICAN_E2E_DRIVER");
    // An empty variable counts as unset; a set one is returned without looking whether the file
    // exists.
    if (path != nullptr && *path != '\0') return path;
    std::error_code error;
    fs::path beside = fs::read_symlink("/proc/self/exe", error).parent_path() / "pelican_e2e_driver";
    return !error && fs::exists(beside) ? beside.string() : "";
}

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened reads as empty, which lets a caller poll a log not yet created.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TwoHosts::TwoHosts(const std::string& tag, std::string addressA, std::string addressB)
    : tag_(tag),
      a_("pc-" + tag + "-a-" + std::to_string(getpid())),
      b_("pc-" + tag + "-b-" + std::to_string(getpid())),
      addressA_(std::move(addressA)),
      addressB_(std::move(addressB)) {}

TwoHosts::~TwoHosts() {
    // Also runs after a Make that stopped half way, so complaints about a missing namespace are
    // dropped.
    Shell("ip netns del " + a_ + " 2>/dev/null");
    Shell("ip netns del " + b_ + " 2>/dev/null");
}

bool TwoHosts::Make() {
    // Interface names hold at most 15 characters.
    const std::string suffix = tag_.substr(0, 4) + std::to_string(getpid() % 100000);
    // Tag "t0" and process 1234567 give "at034567" and "bt034567"; the longest name is 1 + 4 + 5 =
    // 10 characters.
    const std::string va = "a" + suffix, vb = "b" + suffix;
    // The chain stops at the first failure. Addresses come after the move, since an interface
    // loses them when it changes namespace.
    return Shell("ip netns add " + a_) == 0 && Shell("ip netns add " + b_) == 0 &&
           Shell("ip link add " + va + " type veth peer name " + vb) == 0 &&
           Shell("ip link set " + va + " netns " + a_) == 0 && Shell("ip link set " + vb + " netns " + b_) == 0 &&
           Shell("ip -n " + a_ + " addr add " + addressA_ + "/24 dev " + va) == 0 &&
           Shell("ip -n " + b_ + " addr add " + addressB_ + "/24 dev " + vb) == 0 &&
           Shell("ip -n " + a_ + " link set " + va + " up") == 0 &&
           Shell("ip -n " + b_ + " link set " + vb + " up") == 0 && Shell("ip -n " + a_ + " link set lo up") == 0 &&
           Shell("ip -n " + b_ + " link set lo up") == 0;
}

pid_t StartDriver(const std::string& netns, const fs::path& home,
                  const std::vector<std::pair<std::string, std::string>>& environment, const std::string& filter,
                  const fs::path& log, const std::string& mountNamespace) {
    for (const char* sub : {"config", "cache", "runtime"}) fs::create_directories(home / sub);
    // The runtime directory must be open to its owner alone, whatever the umask left.
    chmod((home / "runtime").c_str(), 0700);
    std::string driver = DriverPath();
    pid_t pid = fork();
    if (pid != 0) return pid;
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (home / "runtime").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("PELICAN_NETWORK_GIVEN", "1", 1);  // the driver is this host: it stays in the namespace
    // Set last and overwriting, so a caller can replace any variable above.
    for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
    FILE* out = std::freopen(log.c_str(), "w", stdout);
    // Both streams share one file offset, so neither overwrites the other's lines.
    if (out) dup2(fileno(stdout), 2);
    std::vector<std::string> all = {"ip", "netns", "exec", netns, driver, "--gtest_filter=" + filter};
    // Joined by a program of its own: this child of a threaded test may not be alone in
    // its process (a sanitizer's thread), and a process of several threads cannot.
    if (!mountNamespace.empty()) all.insert(all.begin(), {"nsenter", "--mount=" + mountNamespace});
    // These pointers lead into the strings of all, which must not change from here on.
    std::vector<char*> argv;
    for (auto& s : all) argv.push_back(s.data());
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    // Reached only when exec failed; _exit skips the exit handlers inherited from the test
    // program.
    _exit(127);
}

int HoldTransferPort() {
    // Close-on-exec keeps a driver started later from inheriting the port.
    int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(2904);
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(s, 1) != 0) {
        close(s);
        return -1;
    }
    return s;
}

bool WaitFor(pid_t pid, int timeoutSeconds, int* exitCode) {
    // Ten looks a second: 60 seconds make 600 looks.
    for (int i = 0; i < timeoutSeconds * 10; ++i) {
        int status = 0;
        // While the process runs waitpid gives 0; exitCode is written only once it has ended.
        if (waitpid(pid, &status, WNOHANG) == pid) {
            *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            return true;
        }
        usleep(100 * 1000);
    }
    kill(pid, SIGKILL);
    // Reaps the killed process, so no zombie stays behind.
    waitpid(pid, nullptr, 0);
    return false;
}

}  // namespace e2e
