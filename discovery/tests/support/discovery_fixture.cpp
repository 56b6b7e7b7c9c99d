#include "discovery/tests/support/discovery_fixture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>

#include "core/app_state.h"
#include "core/diagnostics.h"
#include "discovery/discovery.h"
#include "platform/entry.h"
#include "platform/testing.h"
#include "tests/support/recording_face.h"

namespace fs = std::filesystem;

namespace discovery_test {
void UseRecordingFace() {
    appState.instance = &programResources;
    test_face::Recorder();
    test_face::OnNotifyPeers([] { SendDiscovery("notify"); });
}

std::vector<std::wstring> BoxTexts() {
    std::vector<std::wstring> texts;
    for (const test_face::ShownBox& box : test_face::Boxes()) texts.push_back(box.text);
    return texts;
}

void WhileABoxIsUp(std::function<void()> up) {
    // An empty function is passed on as null. Wrapped in the lambda it would look like a real
    // callback and throw when the first box came up.
    if (!up) {
        test_face::WhileABoxIsUp(nullptr);
        return;
    }
    test_face::WhileABoxIsUp([up](const std::wstring&) { up(); });
}

bool PumpUntil(const std::function<bool()>& done) { return test_face::WaitUntil(done, 30000); }

AdapterTree::AdapterTree() {
    static std::atomic<int> count{0};
    // The process id keeps parallel test programs apart and the counter keeps trees within one
    // program apart: process 4321 gets pelican-net-4321-0, then pelican-net-4321-1.
    root_ = fs::temp_directory_path() /
            ("pelican-net-" + std::to_string(getpid()) + "-" + std::to_string(count.fetch_add(1)));
    fs::remove_all(root_);
    fs::create_directories(root_);
    platform_testing::SetNetClassRoot(root_.string());
}

AdapterTree::~AdapterTree() {
    platform_testing::SetNetClassRoot("/sys/class/net");
    // The overload with an error code does not throw on a file system error, which would end the
    // program if it left a destructor.
    std::error_code ignored;
    fs::remove_all(root_, ignored);
}

void AdapterTree::Add(const std::string& name, int index, Medium medium) {
    fs::create_directories(root_ / name);
    std::ofstream(root_ / name / "ifindex") << index << "\n";
    if (medium == WIRELESS) fs::create_directories(root_ / name / "wireless");
    if (medium == PHY80211) std::ofstream(root_ / name / "phy80211") << "";
}

bool Shell(const std::string& command) { return std::system(command.c_str()) == 0; }

// The variable only has to exist: even an empty value makes this false.
bool OwnNetwork() { return geteuid() == 0 && std::getenv("PELICAN_NETWORK_GIVEN") == nullptr; }

TestInterfaces::~TestInterfaces() {
    // Deleting one end of a veth pair removes the other too, so the "p" names need no entry in
    // names_.
    for (const std::string& name : names_) Shell("ip link del " + name + " 2>/dev/null");
}

bool TestInterfaces::Add(const std::string& name, const std::string& address) {
    // Recorded before the commands run, so that the destructor also removes an interface whose
    // later steps failed.
    names_.push_back(name);
    return Shell("ip link add " + name + " type veth peer name " + name + "p") &&
           Shell("ip addr add " + address + "/24 dev " + name) && Shell("ip link set " + name + " up") &&
           Shell("ip link set " + name + "p up");
}

std::string OutputOf(const std::function<void()>& fn, bool verbose) {
    // Text still buffered from before must go out first, or it would land in the capture.
    std::fflush(stdout);
    SetVerbose(verbose);
    testing::internal::CaptureStdout();
    fn();
    std::fflush(stdout);
    SetVerbose(false);
    return testing::internal::GetCapturedStdout();
}

}  // namespace discovery_test
