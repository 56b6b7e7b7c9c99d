// The command line runs where there is no display: a running `send` and a running
// `receive` map no library of Qt's windowing, network or D-Bus modules (read from
// /proc/PID/maps while they run); and the program's own words about itself (--help,
// --version) need none either, while an unknown option is a usage error.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <fstream>
#include <thread>

#include "command/tests/support/command_process.h"
#include "transfer/tests/support/raw_peer.h"

namespace fs = std::filesystem;
using namespace command_test;
using namespace transfer_test;

namespace {

// What the command line never loads. libQt6DBus would come with the sleep inhibitor,
// which is loaded lazily once the system bus answers: the command runs with
// DBUS_SYSTEM_BUS_ADDRESS naming no bus (command_process.cpp), so its absence here is
// the command line's own and not that of a machine without logind.
const char* const FORBIDDEN[] = {"libQt6Gui",  "libQt6Widgets", "libQt6Network",
                                 "libQt6DBus", "libQt6XcbQpa",  "libQt6OpenGL"};

void ExpectNoWindowingLibraries(pid_t pid) {
    std::vector<std::string> libraries = MappedLibraries(pid);
    bool core = std::any_of(libraries.begin(), libraries.end(),
                            [](const std::string& path) { return path.find("libQt6Core") != std::string::npos; });
    EXPECT_TRUE(core) << "the maps were not read: no libQt6Core among " << libraries.size() << " libraries";
    for (const std::string& path : libraries)
        for (const char* name : FORBIDDEN) EXPECT_EQ(path.find(name), std::string::npos) << path;
}

// A send stalled on a peer that accepts and reads nothing: it is in the middle of its
// batch, past the analysis and the connect, with everything it loads loaded.
TEST(NoGuiLibraries, ARunningSendMapsNone) {
    if (ProgramPath().empty()) GTEST_SKIP() << WhyNotRun();
    fs::path file = fs::path(std::getenv("HOME")) / "big.bin";
    std::ofstream(file, std::ios::binary) << std::string(32u << 20, 'b');
    RawListener listener = ListenRaw("127.0.0.1", 4);
    ASSERT_GE(listener.fd, 0);
    std::atomic<bool> accepted{false}, over{false};
    std::thread peer([&] {
        int fd = AcceptRaw(listener);
        accepted.store(true);
        while (!over.load()) usleep(5000);
        if (fd >= 0) RawClose(fd);
    });
    Command send = StartCommand("send", {"send", "--to", "127.0.0.1", file.string()});
    for (int i = 0; i < 6000 && !accepted.load(); ++i) usleep(10000);
    EXPECT_TRUE(accepted.load());
    usleep(200 * 1000);  // into its sends, which the peer never takes
    ExpectNoWindowingLibraries(send.pid);
    kill(send.pid, SIGINT);
    EXPECT_EQ(AwaitEnd(send, 60), 1) << ErrorsOf(send);
    over.store(true);
    peer.join();
    CloseRaw(listener);
}

TEST(NoGuiLibraries, ARunningReceiveMapsNone) {
    if (ProgramPath().empty()) GTEST_SKIP() << WhyNotRun();
    fs::path store = fs::path(std::getenv("HOME")) / "store";
    fs::create_directories(store);
    Command receive = StartCommand("receive", {"receive", "--store", store.string()});
    ASSERT_TRUE(AwaitListening(receive)) << ErrorsOf(receive);
    ExpectNoWindowingLibraries(receive.pid);
    kill(receive.pid, SIGTERM);
    EXPECT_EQ(AwaitEnd(receive, 60), 0) << ErrorsOf(receive);
}

TEST(OwnWords, HelpAndVersionEndWithZeroAndAnUnknownOptionWithTwo) {
    if (ProgramPath().empty()) GTEST_SKIP() << WhyNotRun();
    Command help, version, unknown;
    EXPECT_EQ(RunCommand("help", {"--help"}, &help), 0) << ErrorsOf(help);
    for (const char* word : {"send", "receive", "--to", "--store"})
        EXPECT_NE(OutputOf(help).find(word), std::string::npos) << word << " not in: " << OutputOf(help);
    EXPECT_EQ(RunCommand("version", {"--version"}, &version), 0) << ErrorsOf(version);
    EXPECT_NE(OutputOf(version).find("Pelican Courier "), std::string::npos) << OutputOf(version);
    EXPECT_EQ(RunCommand("unknown", {"--no-such-option"}, &unknown), 2);
    EXPECT_NE(ErrorsOf(unknown).find("--no-such-option"), std::string::npos) << ErrorsOf(unknown);
    EXPECT_TRUE(OutputOf(unknown).empty());
}

}  // namespace
