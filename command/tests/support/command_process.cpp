// The command line as a whole process (command_process.h).
#include "command/tests/support/command_process.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace command_test {

// An empty result makes the tests skip. It takes both a non-empty PELICAN_PROGRAM and an effective
// root user.
std::string ProgramPath() {
    const char* path = std::getenv("PELICAN_PROGRAM");
    return path != nullptr && *path != '\0' && geteuid() == 0 ? path : "";
}

std::string WhyNotRun() {
    if (geteuid() != 0) return "needs root: the program runs only in a network namespace of the test's own";
    return "PELICAN_PROGRAM does not name the built pelican-courier";
}

// The parent gets the Command back at once, while the child sets up its environment and becomes
// the program. Commands started under one name share a home and so a runtime folder, which lets a
// test set two receivers against each other.
Command StartCommand(const std::string& name, const std::vector<std::string>& arguments, const std::string& netns,
                     const std::vector<std::pair<std::string, std::string>>& environment) {
    Command command;
    command.home = fs::path(std::getenv("HOME")) / name;
    for (const char* sub : {"config", "cache", "runtime", "data"}) fs::create_directories(command.home / sub);
    chmod((command.home / "runtime").c_str(), 0700);
    // Numbers the output files, so a second command in the same home does not truncate the first
    // one's.
    static int started = 0;
    std::string tag = std::to_string(++started);
    command.out = command.home / ("out-" + tag);
    command.err = command.home / ("err-" + tag);
    std::vector<std::string> all;
    // ip netns exec replaces itself with the program, so command.pid remains the program's own for
    // signals and for /proc.
    if (!netns.empty()) all = {"ip", "netns", "exec", netns};
    all.push_back(ProgramPath());
    all.insert(all.end(), arguments.begin(), arguments.end());
    // These pointers lead into the strings of all, which must not change from here to the exec.
    std::vector<char*> argv;
    for (std::string& argument : all) argv.push_back(argument.data());
    argv.push_back(nullptr);

    command.pid = fork();
    if (command.pid != 0) return command;
    setenv("HOME", command.home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (command.home / "config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (command.home / "cache").c_str(), 1);
    setenv("XDG_DATA_HOME", (command.home / "data").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (command.home / "runtime").c_str(), 1);
    // A terminal's command line: no display of any kind, and no platform plugin named,
    // which the test programs themselves run with.
    for (const char* display : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "DBUS_SESSION_BUS_ADDRESS"})
        unsetenv(display);
    // The sleep inhibitor's D-Bus module is loaded only once the system bus can be
    // reached: with none, the program never touches the machine's logind, and the
    // libraries it maps are those of the command line itself.
    setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent", 1);
    // Set last, so a caller can put back what was just cleared, as the window's test does with
    // QT_QPA_PLATFORM.
    for (const auto& [key, value] : environment) setenv(key.c_str(), value.c_str(), 1);
    // The descriptors dup2 makes do not inherit close-on-exec: 0, 1 and 2 survive the exec and
    // these originals do not.
    int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
    int out = open(command.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    int err = open(command.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(126);
    // The test program's signal dispositions are not the command's to inherit.
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) std::signal(s, SIG_DFL);
    // A blocked signal stays blocked across exec, and a SIGINT or SIGTERM from a test would then
    // never be delivered.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execvp(argv[0], argv.data());
    // Reached only when execvp fails. _exit skips the exit handlers and the stdio buffers copied
    // from the test program.
    _exit(127);
}

// Returns the exit status, -1 if a signal killed the command, or -2 if it outlived the limit and
// was killed here. It polls every 50 ms, so 30 seconds are 600 tries.
int AwaitEnd(const Command& command, int seconds) {
    for (int i = 0; i < seconds * 20; ++i) {
        int status = 0;
        if (waitpid(command.pid, &status, WNOHANG) == command.pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        usleep(50 * 1000);
    }
    kill(command.pid, SIGKILL);
    // Waits without WNOHANG, so the killed child is reaped before returning.
    waitpid(command.pid, nullptr, 0);
    return -2;
}

// The command has ended by the time run is filled: its output files can be read, but its pid is no
// longer to be signalled.
int RunCommand(const std::string& name, const std::vector<std::string>& arguments, Command* run, int seconds) {
    Command command = StartCommand(name, arguments);
    int status = AwaitEnd(command, seconds);
    if (run != nullptr) *run = command;
    return status;
}

namespace {
std::string Contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
}  // namespace

std::string OutputOf(const Command& command) { return Contents(command.out); }
std::string ErrorsOf(const Command& command) { return Contents(command.err); }

// Counts the IPv4 TCP sockets of the whole network namespace that pid lives in, not just those pid
// owns; 0 means the test's own namespace. The state is the kernel's two-digit hex code, such as 0A
// for listening.
int SocketsInState(pid_t pid, uint16_t port, const char* state) {
    std::ifstream table("/proc/" + (pid == 0 ? std::string("self") : std::to_string(pid)) + "/net/tcp");
    char hex[8];
    // The table writes ports as four upper-case hex digits: 2904 becomes :0B58.
    std::snprintf(hex, sizeof hex, ":%04X", port);
    std::string line;
    std::getline(table, line);  // the heading
    int count = 0;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, st;
        fields >> slot >> local >> remote >> st;
        // Comparing the last five characters, colon included, keeps digits of the address from
        // matching.
        bool atPort = local.size() > 5 && local.compare(local.size() - 5, 5, hex) == 0;
        bool toPort = remote.size() > 5 && remote.compare(remote.size() - 5, 5, hex) == 0;
        if ((atPort || toPort) && st == state) ++count;
    }
    return count;
}

// False means that the command ended or that time ran out. An ended command is reaped here, so
// AwaitEnd can no longer collect its status.
bool AwaitWhileRunning(const Command& command, bool (*done)(const Command&), int seconds) {
    for (int i = 0; i < seconds * 50; ++i) {
        if (done(command)) return true;
        int status = 0;
        if (waitpid(command.pid, &status, WNOHANG) == command.pid) return false;
        usleep(20 * 1000);
    }
    return false;
}

bool AwaitListening(const Command& command) {
    return AwaitWhileRunning(command, [](const Command& c) { return SocketsInState(c.pid, 2904, "0A") > 0; });
}

// A library is mapped in several segments, one line each; the set keeps each path once and in
// order. If the maps cannot be read the result is empty, so a caller checking for absence should
// also check that some expected library is present.
std::vector<std::string> MappedLibraries(pid_t pid) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::set<std::string> found;
    std::string line;
    while (std::getline(maps, line)) {
        size_t slash = line.find('/');
        if (slash != std::string::npos && line.find(".so", slash) != std::string::npos)
            found.insert(line.substr(slash));
    }
    return {found.begin(), found.end()};
}

}  // namespace command_test
