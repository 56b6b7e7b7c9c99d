// The receiver as the machine and a watcher see it: no more store workers than cores,
// and the unattended-mode hook's release, by which a watcher learns without polling
// that a reception has ended, comes once it has shown its result, freed the receiver
// and stored every file (the bench's receiver watcher relies on it).
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/app_state.h"
#include "core/text_helpers.h"
#include "platform/testing.h"
#include "platform/winbase.h"
#include "resources/resource_ids.h"
#include "transfer/receiver.h"
#include "transfer/tests/support/transfer_fixture.h"

using namespace transfer_test;
namespace fs = std::filesystem;

namespace {

// The threads of this process, as the kernel counts them.
int ThreadCount() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
    return -1;
}

// Every thread of this process. The kernel's listing stops early when the thread it is
// at ends (a previous reception's, winding down), so it is taken again until it holds
// as many threads as the kernel counts.
std::vector<pid_t> Threads() {
    for (;;) {
        int counted = ThreadCount();
        std::vector<pid_t> threads;
        for (const auto& entry : fs::directory_iterator("/proc/self/task"))
            threads.push_back(pid_t(std::stoi(entry.path().filename().string())));
        if (int(threads.size()) == counted && ThreadCount() == counted) return threads;
    }
}

std::string NameOf(const std::string& task) {
    std::ifstream comm(task + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

// The program's own threads: those the toolkit did not name (its pool, which paints and
// converts pictures, grows with the load of the machine).
int ProgramThreadCount() {
    std::string program = NameOf("/proc/self/task/" + std::to_string(getpid()));
    int count = 0;
    for (pid_t thread : Threads()) count += NameOf("/proc/self/task/" + std::to_string(thread)) == program ? 1 : 0;
    return count;
}

// Puts every thread of this process on cores, also one that a listing missed.
void PinAll(const cpu_set_t& cores) {
    for (bool moved = true; moved;) {
        moved = false;
        for (pid_t thread : Threads()) {
            cpu_set_t now;
            if (sched_getaffinity(thread, sizeof now, &now) == 0 && CPU_EQUAL(&now, &cores)) continue;
            moved = sched_setaffinity(thread, sizeof cores, &cores) == 0 || moved;
        }
    }
}

// What a watcher sees at a release: the receiver's flag, and the status read from the
// releasing thread (so after every window call that thread made before).
struct Release {
    bool receiving;
    std::wstring status;
};

class Reception : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(StartReceiver()); }

    void SetUp() override {
        fs::create_directories(sandbox.path / "store");
        SetControlText(IDC_STORE_PATH, Widen((sandbox.path / "store").string()));
        SetControlText(IDC_STATUS, L"");
        ClearBoxes();
        platform_testing::SetUnattendedModeHook([this](bool on) {
            if (on) return;
            std::wstring text = ControlText(IDC_STATUS);
            std::lock_guard<std::mutex> held(lock);
            releases.push_back(Release{appState.receiving.load(), text});
        });
    }

    void TearDown() override { platform_testing::SetUnattendedModeHook(nullptr); }

    size_t ReleaseCount() {
        std::lock_guard<std::mutex> held(lock);
        return releases.size();
    }

    std::mutex lock;
    std::vector<Release> releases;
    TempFolder sandbox;
};

TEST_F(Reception, AReceptionReleasesOnlyOnceItsResultIsShownAndItsFilesAreStored) {
    struct Case {
        const char* name;
        std::string stream;
        std::wstring status;
        std::string stored;  // what a.txt holds by the release
        std::string part;    // and a.txt.pelican-part
    };
    const std::string header = "Version:3.0\nTotal:5\n\nType:file\nSize:5\nName:a.txt\nDirectory:/\n\n";
    const Case cases[] = {
        {"whole", header + "hello", L"Receiving complete.", "hello", ""},
        {"broken off", header + "he", L"Some files were not received.\nStream broken: a.txt", "hello", "he"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        size_t before = ReleaseCount();
        std::thread peer([&] {
            SOCKET s = ConnectToPort(2904);
            SendBytes(s, c.stream);
            closesocket(s);
        });
        ASSERT_TRUE(PumpUntil([&] { return ReleaseCount() > before; }));
        peer.join();
        // Stored, closed and named before the release: whole, or as far as it came
        // beside the whole one.
        EXPECT_EQ(ReadWholeFile(sandbox.path / "store" / "a.txt"), c.stored);
        EXPECT_EQ(ReadWholeFile(sandbox.path / "store" / "a.txt.pelican-part"), c.part);
        std::lock_guard<std::mutex> held(lock);
        ASSERT_EQ(releases.size(), before + 1);
        EXPECT_FALSE(releases.back().receiving);
        EXPECT_EQ(releases.back().status, c.status);
    }
}

TEST_F(Reception, StartsNoMoreStoreWorkersThanCores) {
    cpu_set_t before, two;
    ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
    CPU_ZERO(&two);
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu)
        if (CPU_ISSET(cpu, &before)) {
            CPU_SET(cpu, &two);
            ++taken;
        }
    // Every thread of the program, the listening one included: a reception's thread
    // takes its cores from the listener that starts it.
    PinAll(two);
    int idle = ProgramThreadCount();
    size_t released = ReleaseCount();
    // A directory after a file is made only once the file is opened, so by the time it
    // exists the stream's store workers are running; the connection stays open.
    SOCKET s = ConnectToPort(2904);
    ASSERT_NE(s, INVALID_SOCKET);
    SendBytes(s,
              "Version:3.0\nTotal:5\n\nType:file\nSize:5\nName:a.txt\nDirectory:/\n\nhello"
              "\n\nType:directory\nDirectory:d/\n\n");
    bool made = PumpUntil([&] { return fs::exists(sandbox.path / "store" / "d"); });
    int receiving = ProgramThreadCount();
    closesocket(s);
    EXPECT_TRUE(PumpUntilStatus(L"Receiving complete."));
    // The connection's last step, which uses this fixture's hook, is over before the
    // fixture goes.
    EXPECT_TRUE(PumpUntil([&] { return ReleaseCount() > released; }));
    PinAll(before);
    ASSERT_TRUE(made);
    // The connection's own thread and at most one store worker per core.
    EXPECT_LE(receiving - idle, 1 + 2);
}

}  // namespace
