// What the two-host tests share: two network namespaces joined by a veth pair, the e2e
// driver started as one host's instance with a home of its own, and waiting for it.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace e2e {

// Runs a shell command; its exit code, or -1 when it did not end normally.
int Shell(const std::string& command);

// The e2e driver: PELICAN_E2E_DRIVER, or the driver beside this test's program; empty
// when there is neither.
std::string DriverPath();

std::string ReadAll(const std::filesystem::path& path);

// Namespaces a and b, named after tag and this process, with addressA and addressB (on
// a /24) on the two ends of a veth pair and loopback up in both. Deleted on destruction.
class TwoHosts {
public:
    TwoHosts(const std::string& tag, std::string addressA, std::string addressB);
    ~TwoHosts();
    TwoHosts(const TwoHosts&) = delete;
    TwoHosts& operator=(const TwoHosts&) = delete;
    bool Make();
    const std::string& a() const { return a_; }
    const std::string& b() const { return b_; }

private:
    std::string tag_, a_, b_, addressA_, addressB_;
};

// Starts the driver inside netns with home as its HOME and XDG directories, the given
// environment and GoogleTest filter, its output (both streams) into log; returns its id.
// With mountNamespace (a /proc/PID/ns/mnt) it runs among that namespace's mounts.
pid_t StartDriver(const std::string& netns, const std::filesystem::path& home,
                  const std::vector<std::pair<std::string, std::string>>& environment, const std::string& filter,
                  const std::filesystem::path& log, const std::string& mountNamespace = "");

// Holds the transfer port (TCP 2904 on every address) as another program would, so that
// the program's receiver cannot listen; the descriptor, or -1 (errno says why).
int HoldTransferPort();

// Waits for the process to end; false (and the process killed) after timeoutSeconds.
bool WaitFor(pid_t pid, int timeoutSeconds, int* exitCode);

}  // namespace e2e
