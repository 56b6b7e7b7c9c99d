// How a receiving process ends while a batch arrives: killed (SIGKILL) at any point,
// or ending by Exit. Whatever the moment, every file under its own name is its old
// content or its whole new content, and the sender sees a reset, never the orderly
// close that only a batch stored whole may end with.
//
// The killed receiver is this program started again with one test, ReceiverChild,
// which serves streams into the store it is given until it is killed, in this
// program's network namespace. The peer speaks the stream from the test's own bytes
// over the system's sockets.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <thread>

#include "core/app_state.h"
#include "platform/testing.h"
#include "platform/winbase.h"
#include "resources/resource_ids.h"
#include "transfer/receiver.h"
#include "transfer/tests/support/transfer_fixture.h"
#include "transfer/tests/support/tuning_override.h"

#include "transfer/tests/support/raw_peer.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace transfer_test;
namespace fs = std::filesystem;

namespace {

const char CHILD_STORE[] = "PELICAN_RECEIVER_CHILD_STORE";
const char CHILD_SLOW[] = "PELICAN_RECEIVER_CHILD_SLOW";
// Files from this size on take the mapped path, in the receiving process as here.
constexpr int64_t MAPPED_MIN = 4 << 20;

std::string FileRecord(size_t size, const std::string& name) {
    return "\n\nType:file\nSize:" + std::to_string(size) + "\nName:" + name + "\nDirectory:/\n\n";
}

std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

int Connect() { return RawConnect(2904); }

// The receiving process of ReceivingProcess: serves streams into the store it is given,
// with large files on the mapped path and, where asked, every file write slowed, so
// that a kill finds files on their way.
TEST(ReceiverChild, ServesUntilKilled) {
    const char* store = std::getenv(CHILD_STORE);
    if (store == nullptr) GTEST_SKIP() << "runs only as the receiving process of ReceivingProcess";
    ForcedMapping mapping;
    transferTuning.mappedFileMin = MAPPED_MIN;
    if (std::getenv(CHILD_SLOW) != nullptr) {
        platform_testing::SetFaultHook([](platform_testing::PlatformCall call) {
            if (call == platform_testing::CALL_WRITE_FILE) Sleep(2000);
            return 0;
        });
    }
    SetControlText(IDC_STORE_PATH, Wide(store));
    ASSERT_TRUE(StartReceiver());
    platform_testing::PumpUntil([] { return false; }, 600000);
}

class ReceivingProcess : public ::testing::Test {
protected:
    void TearDown() override {
        if (child > 0) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
        }
    }

    // Starts the receiving process and waits until it accepts connections; more: further
    // variables of its environment; its standard error goes to errors.
    void StartChild(const fs::path& store, const std::vector<std::string>& more = {},
                    const fs::path& errors = "/dev/null") {
        std::vector<std::string> variables;
        for (char** entry = environ; *entry != nullptr; ++entry) variables.emplace_back(*entry);
        variables.push_back(std::string(CHILD_STORE) + "=" + store.string());
        variables.push_back("PELICAN_NETWORK_GIVEN=1");
        variables.insert(variables.end(), more.begin(), more.end());
        std::vector<char*> envp;
        for (std::string& v : variables) envp.push_back(v.data());
        envp.push_back(nullptr);
        std::string self = fs::read_symlink("/proc/self/exe").string();
        std::string filter = "--gtest_filter=ReceiverChild.ServesUntilKilled";
        char* argv[] = {self.data(), filter.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_EQ(posix_spawn(&child, self.c_str(), &actions, nullptr, argv, envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
        for (int i = 0; i < 4000; ++i) {
            int probe = Connect();
            if (probe >= 0) {
                RawClose(probe);
                return;
            }
            Sleep(5);
        }
        FAIL() << "the receiving process does not listen";
    }

    void Kill() {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        child = -1;
    }

    pid_t child = -1;
};

struct BatchFile {
    std::string name;
    std::string content;
    std::string old;  // what stands under the name before; empty: nothing
    bool oneWrite;    // small and new: may be made under its own name with one write
};

TEST_F(ReceivingProcess, KilledAnywhereLeavesEveryFileOldOrWholeNewAndTheSenderSeesAReset) {
    const std::vector<BatchFile> files = {
        {"small-new", PatternBytes(3000, 1), "", true},
        {"small-old", PatternBytes(3000, 2), "the old small file", false},
        {"large-new", PatternBytes(MAPPED_MIN + (2 << 20), 3), "", false},
        {"large-old", PatternBytes(MAPPED_MIN + (2 << 20), 4), "the old large file", false},
        {"medium-old", PatternBytes(2 << 20, 5), "the old medium file", false},
    };
    int64_t total = 0;
    for (const BatchFile& f : files) total += int64_t(f.content.size());
    std::string stream = "Version:3.0\nTotal:" + std::to_string(total);
    // Kill points: in the record before each file's content, half-way through it, and
    // after the whole batch went out.
    std::vector<size_t> points;
    for (const BatchFile& f : files) {
        stream += FileRecord(f.content.size(), f.name);
        points.push_back(stream.size() - 3);
        points.push_back(stream.size() + f.content.size() / 2);
        stream += f.content;
    }
    points.push_back(stream.size());
    for (size_t point : points) {
        SCOPED_TRACE("killed after " + std::to_string(point) + " of " + std::to_string(stream.size()) + " bytes");
        TempFolder sandbox;
        fs::path store = sandbox.path / "store";
        fs::create_directories(store);
        for (const BatchFile& f : files) {
            if (!f.old.empty()) WriteWholeFile(store / f.name, f.old);
        }
        StartChild(store, {std::string(CHILD_SLOW) + "=1"});
        ASSERT_GT(child, 0);
        int peer = Connect();
        ASSERT_GE(peer, 0);
        ASSERT_TRUE(RawSend(peer, stream.substr(0, point)));
        if (point == stream.size()) RawEndSending(peer);
        RawAwaitSent(peer);
        Sleep(100);  // lets the receiver take what arrived (the checks hold at any moment)
        Kill();
        EXPECT_EQ(RawEndSeen(peer), ECONNRESET);
        RawClose(peer);
        for (const BatchFile& f : files) {
            SCOPED_TRACE(f.name);
            fs::path path = store / f.name;
            if (!fs::exists(path)) {
                EXPECT_TRUE(f.old.empty());
                continue;
            }
            std::string now = ReadWholeFile(path);
            bool acceptable = now == f.content || (!f.old.empty() && now == f.old) || (f.oneWrite && now.empty());
            EXPECT_TRUE(acceptable) << now.size() << " bytes";
        }
    }
}

// A store that is full or read-only for real (a small tmpfs of the receiving process's
// own): the sender sees a reset, the result names the reason and the file, and nothing
// cut off stands under its own name. The Total announced fits the free space; the
// content does not.
TEST_F(ReceivingProcess, AFullOrReadOnlyStoreEndsWithAResetAndSaysWhy) {
    if (geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
    struct Case {
        const char* name;
        const char* mount;
        size_t size;
        std::vector<std::wstring> reasons;  // what the line after the result may say
    } cases[] = {
        {"full disk", "size=1m", 2u << 20, {L"No space left: big"}},
        {"full disk, mapped",
         "size=1m",
         size_t(MAPPED_MIN) + (2u << 20),
         {L"No space left: big", L"Cannot write: big"}},
        {"read-only", "ro,size=1m", 3, {L"Cannot write: big"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder sandbox;
        fs::path store = sandbox.path / "store";
        fs::create_directories(store);
        StartChild(store, {"PELICAN_TEST_TMPFS=" + store.string() + ":" + c.mount}, sandbox.path / "errors");
        ASSERT_GT(child, 0);
        int peer = Connect();
        ASSERT_GE(peer, 0);
        std::string stream = "Version:3.0\nTotal:3" + FileRecord(c.size, "big") + PatternBytes(c.size, 7);
        int seen =
            RawSend(peer, stream) ? (RawEndSending(peer), RawEndSeen(peer)) : (errno == EPIPE ? ECONNRESET : errno);
        RawClose(peer);
        EXPECT_EQ(seen, ECONNRESET);
        std::string errors = ReadWholeFile(sandbox.path / "errors");
        size_t result = errors.find("Some files were not received.\n");
        ASSERT_NE(result, std::string::npos) << errors;
        std::string line = errors.substr(result + 30, errors.find('\n', result + 30) - result - 30);
        bool named = false;
        for (const std::wstring& reason : c.reasons) named = named || Wide(line) == reason;
        EXPECT_TRUE(named) << line;
        // The child's own view of its store.
        fs::path seenStore = fs::path("/proc") / std::to_string(child) / "root" / store.relative_path();
        EXPECT_TRUE(fs::exists(seenStore));
        EXPECT_FALSE(fs::exists(seenStore / "big"));
        Kill();
    }
}

// Exit while a large file replaces an old one: the old file stays, what arrived is kept
// beside it, the sender sees a reset, and the receiver takes no stream any more.
TEST(ReceiverExit, FinishesTheFileInProgressAndTurnsNewStreamsAway) {
    ForcedMapping mapping;
    transferTuning.mappedFileMin = MAPPED_MIN;
    TempFolder sandbox;
    fs::path store = sandbox.path / "store";
    fs::create_directories(store);
    WriteWholeFile(store / "big", "the old big file");
    SetControlText(IDC_STORE_PATH, Wide(store.string()));
    ASSERT_TRUE(StartReceiver());
    const size_t size = 8u << 20, sent = 3u << 20;
    std::string content = PatternBytes(size, 6);
    std::atomic<int> seen{-1};
    std::thread peer([&] {
        int fd = Connect();
        // A reset that a send meets is the end seen.
        bool all = RawSend(
            fd, "Version:3.0\nTotal:" + std::to_string(size) + FileRecord(size, "big") + content.substr(0, sent));
        seen = all ? RawEndSeen(fd) : (errno == EPIPE ? ECONNRESET : errno);
        RawClose(fd);
    });
    // The first MiB of 8 has been taken (the rest may wait in a receive for more).
    ASSERT_TRUE(PumpUntil([] { return ProgressPosition() >= 12; }));
    std::atomic<bool> finished{false};
    std::thread exiting([&] {
        FinishStoringOnExit();
        finished = true;
    });
    EXPECT_TRUE(PumpUntil([&] { return finished.load(); }));
    exiting.join();
    peer.join();
    EXPECT_FALSE(appState.receiving.load());
    EXPECT_EQ(seen.load(), ECONNRESET);
    EXPECT_EQ(ReadWholeFile(store / "big"), "the old big file");
    std::string part = ReadWholeFile(store / "big.pelican-part");
    EXPECT_GE(part.size(), size_t(1) << 20);
    EXPECT_LE(part.size(), sent);
    EXPECT_TRUE(part == content.substr(0, part.size()));
    EXPECT_EQ(TreeOf(store), (std::vector<std::string>{"big", "big.pelican-part"}));

    std::atomic<int> lateSeen{-1};
    std::thread latePeer([&] {
        int late = Connect();
        if (RawSend(late, "Version:3.0\nTotal:3" + FileRecord(3, "late") + "abc")) {
            RawEndSending(late);
            lateSeen = RawEndSeen(late);
        } else {
            lateSeen = errno == EPIPE ? ECONNRESET : errno;
        }
        RawClose(late);
    });
    EXPECT_TRUE(PumpUntil([&] { return lateSeen.load() != -1; }));
    latePeer.join();
    // The late connection's thread goes on after the reset; the tuning it reads is put
    // back only once it has let the receiver go.
    EXPECT_TRUE(PumpUntil([] { return !appState.receiving.load(); }));
    EXPECT_EQ(lateSeen.load(), ECONNRESET);
    EXPECT_FALSE(fs::exists(store / "late"));
}

}  // namespace
