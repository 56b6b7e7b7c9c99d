// Whole transfers between two running instances on two hosts: each host is a network
// namespace joined to the other by a veth pair, each instance has its own HOME and XDG
// directories, and each is driven through its windows by the e2e driver (the program's
// own code, steered by the messages a user's clicks send). What is checked is what a
// user sees: the two status lines and the files in the store.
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
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/tests/support/hosts.h"

namespace fs = std::filesystem;

using namespace e2e;

namespace {

using Environment = std::vector<std::pair<std::string, std::string>>;

const char COMPLETE[] = "Transfer complete.";
const char NOT_ALL_SENT[] = "Some files may not sent.";
const char RECEIVED[] = "Receiving complete.";
const char NOT_ALL_RECEIVED[] = "Some files were not received.";

// Every file and folder below root, by relative path; folders map to "/".
std::map<std::string, std::string> Tree(const fs::path& root) {
    std::map<std::string, std::string> tree;
    if (!fs::exists(root)) return tree;
    for (auto& entry : fs::recursive_directory_iterator(root)) {
        std::string rel = entry.path().lexically_relative(root).string();
        tree[rel] = entry.is_directory() ? std::string("/") : ReadAll(entry.path());
    }
    return tree;
}

void WriteFile(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// What storing may leave beside a file it did not finish: the interrupted content
// (NAME.pelican-part) or a temporary file (.pelican-XXXXXXXX.tmp).
bool Leftover(const std::string& path) {
    std::string name = fs::path(path).filename().string();
    return EndsWith(name, ".pelican-part") || (name.rfind(".pelican-", 0) == 0 && EndsWith(name, ".tmp"));
}

// The line after "status: FIRST" in a driver's log: a result's reason.
std::string LineAfterStatus(const std::string& log, const std::string& first) {
    size_t at = log.find("status: " + first + "\n");
    if (at == std::string::npos) return "";
    at += first.size() + 9;
    return log.substr(at, log.find('\n', at) - at);
}

// The store as a small tmpfs (OPTIONS as mount takes them, "ro" for a read-only one) in
// a mount namespace of the test's own, held by a program that only waits: the receiver
// runs among its mounts, and the test looks at the store through the holder's root, also
// after the receiver ended. Nothing outside the namespace sees the mount. The holder is
// a program of its own since a process of several threads cannot make a namespace.
class MountedStore {
public:
    MountedStore(const fs::path& folder, const std::string& options) {
        int ready[2];
        if (pipe(ready) != 0) return;
        holder_ = fork();
        if (holder_ == 0) {
            close(ready[0]);
            dup2(ready[1], 1);
            execlp("unshare", "unshare", "--mount", "--propagation", "private", "sh", "-c",
                   "mount -t tmpfs -o \"$0\" pelican-e2e \"$1\" && echo y || exit 1; exec sleep 100000 >/dev/null",
                   options.c_str(), folder.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(ready[1]);
        char answer = 'n';
        mounted_ = holder_ > 0 && read(ready[0], &answer, 1) == 1 && answer == 'y';
        close(ready[0]);
    }
    ~MountedStore() {
        if (holder_ <= 0) return;
        kill(holder_, SIGKILL);
        waitpid(holder_, nullptr, 0);
    }
    MountedStore(const MountedStore&) = delete;
    MountedStore& operator=(const MountedStore&) = delete;

    bool mounted() const { return mounted_; }
    std::string Namespace() const { return "/proc/" + std::to_string(holder_) + "/ns/mnt"; }
    // path as the namespace sees it.
    fs::path Seen(const fs::path& path) const {
        return fs::path("/proc") / std::to_string(holder_) / "root" / path.relative_path();
    }

private:
    pid_t holder_ = -1;
    bool mounted_ = false;
};

// One test's two hosts: the receiver on host a stores into work/store, the sender on
// host b sends a folder to it.
class TwoHostsRun : public testing::Test {
protected:
    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "needs root to make the two network namespaces (ip netns)";
        if (Shell("command -v ip >/dev/null") != 0) GTEST_SKIP() << "needs iproute2's ip for the network namespaces";
        ASSERT_FALSE(DriverPath().empty()) << "PELICAN_E2E_DRIVER names the driver";
        // Interface names take the tag's first four characters: one of its own per test.
        static int tests = 0;
        std::string tag = "t" + std::to_string(tests++);
        hosts_ = std::make_unique<TwoHosts>(tag, "10.29.4.1", "10.29.4.2");
        ASSERT_TRUE(hosts_->Make()) << "could not make the network namespaces";
        work = fs::temp_directory_path() / ("pelican-e2e-" + std::to_string(getpid()) + "-" + tag);
        fs::remove_all(work);
        fs::create_directories(work / "store");
    }
    void TearDown() override {
        if (work.empty()) return;
        if (std::getenv("PELICAN_E2E_KEEP")) {
            std::printf("kept %s\n", work.c_str());
        } else {
            fs::remove_all(work);
        }
    }

    // Starts the receiver (succeeding on a status that starts with expect, when given)
    // and returns once it has its store path: it listens from its main dialog's set-up on.
    pid_t StartReceiver(const std::string& expect = "", const std::string& mountNamespace = "") {
        Environment environment = {{"PELICAN_E2E_ROLE", "receive"}, {"PELICAN_E2E_PATH", (work / "store").string()}};
        if (!expect.empty()) environment.push_back({"PELICAN_E2E_EXPECT", expect});
        pid_t pid = StartDriver(hosts_->a(), work / "home-a", environment, "Driver.Receive", work / "receiver.log",
                                mountNamespace);
        for (int i = 0; i < 300 && ReadAll(work / "receiver.log").find("store path:") == std::string::npos; ++i)
            usleep(100 * 1000);
        return pid;
    }

    pid_t StartSender(const fs::path& folder, const Environment& more) {
        Environment environment = {
            {"PELICAN_E2E_ROLE", "send"}, {"PELICAN_E2E_PATH", folder.string()}, {"PELICAN_E2E_PEER", "10.29.4.1"}};
        environment.insert(environment.end(), more.begin(), more.end());
        return StartDriver(hosts_->b(), work / "home-b", environment, "Driver.Send", work / "sender.log");
    }

    std::string SenderLog() const { return ReadAll(work / "sender.log"); }
    std::string ReceiverLog() const { return ReadAll(work / "receiver.log"); }

    fs::path work;

private:
    std::unique_ptr<TwoHosts> hosts_;
};

// A folder of photos: one file of several pieces, small and empty ones, an empty folder,
// and a folder of a hundred small files (each takes a page of its own on a tmpfs).
void MakePhotos(const fs::path& source) {
    fs::create_directories(source / "2010" / "empty");
    fs::create_directories(source / "many");
    std::mt19937 random(42);
    std::string big(300 * 1024 + 7, '\0');
    for (auto& c : big) c = char(random());
    WriteFile(source / "a.jpg", big);
    WriteFile(source / "2010" / "b.txt", "hello\n");
    WriteFile(source / "2010" / "empty file", "");
    for (int i = 0; i < 100; ++i)
        WriteFile(source / "many" / ("n" + std::to_string(i) + ".txt"), std::string(100, char('a' + i % 26)));
}

// An earlier copy of the folder in the store, every file of other content and size (the
// empty one not empty, some longer, some shorter than what replaces them).
void MakeEarlierCopy(const fs::path& source, const fs::path& copy) {
    for (auto& [rel, content] : Tree(source)) {
        if (content == "/") {
            fs::create_directories(copy / rel);
        } else {
            WriteFile(copy / rel, content.size() % 2 ? content + "and more of the earlier copy" : "earlier");
        }
    }
}

struct Row {
    const char* name;
    const char* storeMount;  // "": a folder of the machine's; else a tmpfs of these options
    bool earlierCopy;        // the store holds the folder already, of other content
    const char* senderSees;
    const char* receiverSees;  // the start of the receiver's status line
    const char* reason;        // the start of the line after it; "" for none
    bool nothingStored;        // the batch was refused before anything was written
};

void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

class SentFolder : public TwoHostsRun, public testing::WithParamInterface<Row> {};

TEST_P(SentFolder, BothSidesSayWhatHappenedAndNoFileIsCutOff) {
    const Row& row = GetParam();
    fs::path source = work / "data" / "Photos";
    MakePhotos(source);
    if (row.earlierCopy) MakeEarlierCopy(source, work / "store" / "Photos");
    std::unique_ptr<MountedStore> mount;
    if (*row.storeMount != '\0') {
        if (Shell("command -v unshare nsenter >/dev/null") != 0)
            GTEST_SKIP() << "needs util-linux's unshare and nsenter";
        mount = std::make_unique<MountedStore>(work / "store", row.storeMount);
        ASSERT_TRUE(mount->mounted()) << "could not mount the store";
    }

    pid_t receiver = StartReceiver(row.receiverSees, mount ? mount->Namespace() : "");
    pid_t sender = StartSender(source, {{"PELICAN_E2E_EXPECT", row.senderSees}});
    int senderCode = -1, receiverCode = -1;
    bool senderEnded = WaitFor(sender, 60, &senderCode);
    bool receiverEnded = WaitFor(receiver, 30, &receiverCode);

    EXPECT_TRUE(senderEnded) << SenderLog();
    EXPECT_TRUE(receiverEnded) << ReceiverLog();
    EXPECT_EQ(senderCode, 0) << SenderLog();
    EXPECT_EQ(receiverCode, 0) << ReceiverLog();
    std::string reason = LineAfterStatus(ReceiverLog(), row.receiverSees);
    EXPECT_EQ(reason.rfind(row.reason, 0), 0u) << ReceiverLog();
    if (*row.reason != '\0') {
        EXPECT_GT(reason.size(), std::string(row.reason).size()) << "no file named";
    }

    std::map<std::string, std::string> sent = Tree(source);
    std::map<std::string, std::string> stored = Tree((mount ? mount->Seen(work / "store") : work / "store") / "Photos");
    if (std::string(row.receiverSees) == RECEIVED) {
        EXPECT_EQ(stored, sent);
    } else if (row.nothingStored) {
        EXPECT_TRUE(stored.empty()) << stored.size() << " entries, the first " << stored.begin()->first;
    } else {
        for (const auto& [rel, content] : stored) {
            if (Leftover(rel)) continue;
            ASSERT_EQ(sent.count(rel), 1u) << rel;
            EXPECT_EQ(content.size(), sent[rel].size()) << rel << " is under its own name, cut off";
            EXPECT_TRUE(content == sent[rel]) << rel << " does not hold what was sent";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(TwoHosts, SentFolder,
                         testing::Values(Row{"fresh", "", false, COMPLETE, RECEIVED, "", false},
                                         // Every file replaced, also by one that is shorter or empty.
                                         Row{"over_its_earlier_copy", "", true, COMPLETE, RECEIVED, "", false},
                                         Row{"read_only_store", "ro,size=1m", false, NOT_ALL_SENT, NOT_ALL_RECEIVED,
                                             "Cannot write: ", false},
                                         // The batch's bytes fit the free space, its files' pages do not.
                                         Row{"full_store", "size=512k", false, NOT_ALL_SENT, NOT_ALL_RECEIVED,
                                             "No space left: ", false},
                                         Row{"store_too_small", "size=256k", false, NOT_ALL_SENT,
                                             "Not enough free space: the batch needs ", "", true}),
                         [](const testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

// The receiving instance is killed while a large file replaces a whole one of the same
// name: the sender learns that its batch was not stored, and the old file stands whole
// under its name (what arrived may stand beside it).
TEST_F(TwoHostsRun, ReceiverKilledInALargeFileLeavesTheOldFileWhole) {
    fs::path source = work / "data" / "Big";
    fs::create_directories(source);
    WriteFile(source / "big.bin", std::string(64u << 20, 'n'));
    fs::path stored = work / "store" / "Big";
    fs::create_directories(stored);
    std::string old;
    for (int i = 0; i < 20000; ++i) old += "the old big file, whole: line " + std::to_string(i) + "\n";
    WriteFile(stored / "big.bin", old);

    pid_t receiver = StartReceiver();
    pid_t sender = StartSender(source, {{"PELICAN_E2E_EXPECT", NOT_ALL_SENT}});
    // The new content has a file of its own from its first byte on: the receiver is
    // frozen as soon as it is there, and killed once the file is seen still unfinished.
    auto unfinished = [&] {
        std::error_code error;
        for (const fs::directory_entry& entry : fs::directory_iterator(stored, error))
            if (Leftover(entry.path().string())) return true;
        return false;
    };
    bool seen = false;
    for (int i = 0; i < 60000 && !seen; ++i) {
        seen = unfinished();
        if (!seen) usleep(1000);
    }
    kill(receiver, SIGSTOP);
    bool inTheMiddle = seen && unfinished() && ReadAll(stored / "big.bin") == old;
    kill(receiver, SIGKILL);
    waitpid(receiver, nullptr, 0);
    int senderCode = -1;
    bool senderEnded = WaitFor(sender, 60, &senderCode);

    EXPECT_TRUE(inTheMiddle) << "the receiver was not caught inside the file\n" << ReceiverLog();
    EXPECT_TRUE(senderEnded) << SenderLog();
    EXPECT_EQ(senderCode, 0) << SenderLog();
    EXPECT_TRUE(ReadAll(stored / "big.bin") == old) << "the old file is no longer whole";
    for (const auto& [rel, content] : Tree(stored))
        EXPECT_TRUE(rel == "big.bin" || Leftover(rel)) << rel << " stands in the store";
}

// The receiving host freezes (a peer stopped, a handheld whose link went without a
// word): its system still holds the connection but takes no more data. The sender gives
// up after its limit (shrunk here from two minutes), ends the batch as not sent and is
// ready for the next.
TEST_F(TwoHostsRun, SenderGivesUpOnAReceiverThatFroze) {
    fs::path source = work / "data" / "Big";
    fs::create_directories(source);
    // Far more than the two systems' buffers hold between them.
    WriteFile(source / "big.bin", std::string(48u << 20, 'b'));

    pid_t receiver = StartReceiver();
    ASSERT_EQ(kill(receiver, SIGSTOP), 0);
    int senderCode = -1;
    pid_t sender = StartSender(source, {{"PELICAN_E2E_EXPECT", NOT_ALL_SENT}, {"PELICAN_E2E_PEER_WAIT_MS", "1500"}});
    bool senderEnded = WaitFor(sender, 60, &senderCode);
    kill(receiver, SIGKILL);
    waitpid(receiver, nullptr, 0);

    EXPECT_TRUE(senderEnded) << SenderLog();
    EXPECT_EQ(senderCode, 0) << SenderLog();
}

}  // namespace
