// `pelican-courier send --to 127.0.0.1 DIR` writes the very bytes the window's Send
// writes for the same selection: a raw listener records both streams and compares them.
//
// The window's stream is made in this process by SendPaths (transfer/sender.h) with the
// tests' recording face: the Send command's SendThread runs that same code on the
// window's selection (the analysis through the face, the same stream, the same limits),
// so what differs from the window is only who presses Send and who shows the result.
// Had the command line a stream writer of its own, or another order of analysis, the
// two recordings would part.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <thread>

#include "command/tests/support/command_process.h"
#include "core/app_state.h"
#include "platform/entry.h"
#include "resources/resource_ids.h"
#include "tests/support/recording_face.h"
#include "transfer/sender.h"
#include "transfer/tests/support/raw_peer.h"

namespace fs = std::filesystem;
using namespace command_test;
using namespace transfer_test;

namespace {

void Write(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string RandomBytes(size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& byte : bytes) byte = char(random());
    return bytes;
}

// The one stream of the one connection that sending makes, read to its end; the peer
// then closes in order, so both batches end whole.
std::string RecordStream(RawListener& listener, const std::function<void()>& send) {
    std::string bytes;
    std::thread peer([&] {
        int fd = AcceptRaw(listener);
        if (fd < 0) return;
        bytes = ReceiveRawUntilEnd(fd);
        RawClose(fd);
    });
    send();
    peer.join();
    return bytes;
}

TEST(SameStream, TheCommandLineSendsTheWindowsBytes) {
    if (ProgramPath().empty()) GTEST_SKIP() << WhyNotRun();
    const fs::path chosen = fs::path(std::getenv("HOME")) / "Album";
    Write(chosen / "cover.jpg", RandomBytes(70000, 1));
    Write(chosen / "2010" / "big.raw", RandomBytes(3u << 20, 2));
    Write(chosen / "2010" / "empty.txt", "");
    Write(chosen / "notes" / "a.txt", "\n\nType:file\nSize:3\n\n");  // content that looks like headers
    fs::create_directories(chosen / "empty");

    RawListener listener = ListenRaw("127.0.0.1", 4);
    ASSERT_GE(listener.fd, 0);
    int status = -3;
    std::string command = RecordStream(listener, [&] {
        Command send = StartCommand("send", {"send", "--to", "127.0.0.1", chosen.string()});
        status = AwaitEnd(send, 120);
        EXPECT_EQ(status, 0) << ErrorsOf(send);
    });

    appState.instance = &programResources;
    test_face::Recorder();
    test_face::SetControlText(IDC_RECIPIENT, L"127.0.0.1");
    test_face::ClearReports();
    std::string window = RecordStream(listener, [&] { EXPECT_TRUE(SendPaths({chosen.string()})); });
    CloseRaw(listener);
    ASSERT_EQ(test_face::Reports().size(), 1u);
    EXPECT_EQ(test_face::Reports()[0].end, BATCH_WHOLE);

    ASSERT_GT(window.size(), (3u << 20) + 70000);
    EXPECT_EQ(command.size(), window.size());
    EXPECT_TRUE(command == window)
        << "the streams part at byte "
        << std::mismatch(command.begin(), command.end(), window.begin(), window.end()).first - command.begin();
}

}  // namespace
