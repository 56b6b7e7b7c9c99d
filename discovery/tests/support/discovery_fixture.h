// What the discovery tests share: the recording face in place of the main window (the
// two address boxes, the error boxes), an adapter tree in a temporary folder, and the
// standard output of a stretch of code.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/winuser.h"
#include "tests/support/recording_face.h"

namespace discovery_test {

// Runs the engine with the recording face (once per test program); the program's
// resources are the instance, and the face's notify sends the start's "notify" as the
// main window does. Error boxes are recorded.
void UseRecordingFace();
using test_face::ClearBoxes;
using test_face::ControlText;
using test_face::SetControlText;
std::vector<std::wstring> BoxTexts();
// Called for each error box once it is recorded, before the box is dismissed: the box
// stays up while it runs. Null: none.
void WhileABoxIsUp(std::function<void()> up);

// Waits until done() or a generous time-out (false).
bool PumpUntil(const std::function<bool()>& done);

// An adapter tree as /sys/class/net lays it out, in a fresh temporary folder that the
// layer reads in place of the system's while the object lives.
enum Medium { WIRED, WIRELESS, PHY80211 };
class AdapterTree {
public:
    AdapterTree();
    ~AdapterTree();
    AdapterTree(const AdapterTree&) = delete;
    AdapterTree& operator=(const AdapterTree&) = delete;
    // An interface with its index (the NDIS list's order) and its medium.
    void Add(const std::string& name, int index, Medium medium);
    const std::filesystem::path& Root() const { return root_; }

private:
    std::filesystem::path root_;
};

// The system's index of the interface of that name in the test's namespace, 0 for none.
unsigned InterfaceIndex(const std::string& name);

// Runs a shell command; true when it exits with 0.
bool Shell(const std::string& command);

// True when the test program may change its network: it runs as root in a network
// namespace of its own (platform/test_main.cpp). Tests that add interfaces skip without.
bool OwnNetwork();

// Interfaces of the test's namespace, each one end of a veth pair (both ends up, the
// other end named NAME plus "p", without address) with one address on a /24, removed
// again when the object goes. Multicast sent through one comes back to the sockets that
// joined the group on it.
class TestInterfaces {
public:
    TestInterfaces() = default;
    ~TestInterfaces();
    TestInterfaces(const TestInterfaces&) = delete;
    TestInterfaces& operator=(const TestInterfaces&) = delete;
    bool Add(const std::string& name, const std::string& address);

private:
    std::vector<std::string> names_;
};

// Runs fn on a thread inside the named network namespace (one of `ip netns`) and gives
// its result: the sockets it makes belong to that namespace.
template <typename F>
auto InNamespace(const std::string& name, F fn) -> decltype(fn()) {
    decltype(fn()) result{};
    std::thread([&] {
        int fd = open(("/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0 && setns(fd, CLONE_NEWNET) == 0) result = fn();
        if (fd >= 0) close(fd);
    }).join();
    return result;
}

// What fn printed to the standard output, with the diagnostic lines on (verbose) or as
// the program runs by default (off).
std::string OutputOf(const std::function<void()>& fn, bool verbose = true);

}  // namespace discovery_test
