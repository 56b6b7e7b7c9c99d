// File and socket handles under threads: numbers are never handed out twice, a closed
// number names nothing even while other threads open new files, and calls that race a
// close either finish on their own file or fail cleanly.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/winbase.h"
#include "platform/winsock.h"

namespace {

namespace fs = std::filesystem;

constexpr DWORD ERROR_INVALID_HANDLE_NUMBER = 6;

class Handles : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/pelican_handles_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root = pattern;
        Write("a", std::string(1 << 20, 'a'));
        Write("b", std::string(4096, 'b'));
    }
    void TearDown() override { fs::remove_all(root); }
    void Write(const std::string& name, const std::string& bytes) {
        std::ofstream(root / name, std::ios::binary) << bytes;
    }
    HANDLE Open(const std::string& name) {
        return CreateFileA((root / name).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    }
    fs::path root;
};

TEST_F(Handles, NumbersAreNeverHandedOutTwiceAcrossThreads) {
    constexpr int THREADS = 4, ROUNDS = 300;
    std::vector<std::vector<HANDLE>> files(THREADS);
    std::vector<std::vector<winsock::SOCKET>> sockets(THREADS);
    std::vector<std::thread> workers;
    for (int t = 0; t < THREADS; ++t)
        workers.emplace_back([&, t] {
            for (int i = 0; i < ROUNDS; ++i) {
                // Closed at once, so a number or record given back would be handed out again.
                HANDLE file = Open("b");
                files[t].push_back(file);
                CloseHandle(file);
                HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
                files[t].push_back(event);
                CloseHandle(event);
                winsock::SOCKET s = winsock::socket(winsock::AF_INET, winsock::SOCK_DGRAM, 0);
                sockets[t].push_back(s);
                winsock::closesocket(s);
            }
        });
    for (std::thread& worker : workers) worker.join();

    std::set<uintptr_t> seen;
    size_t count = 0;
    for (int t = 0; t < THREADS; ++t) {
        for (HANDLE file : files[t]) {
            ASSERT_NE(file, INVALID_HANDLE_VALUE);
            seen.insert(reinterpret_cast<uintptr_t>(file));
            ++count;
            EXPECT_FALSE(CloseHandle(file));
            EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE_NUMBER);
        }
        for (winsock::SOCKET s : sockets[t]) {
            ASSERT_NE(s, winsock::INVALID_SOCKET);
            seen.insert(uintptr_t(s));
            ++count;
            EXPECT_EQ(winsock::closesocket(s), winsock::SOCKET_ERROR);
        }
    }
    EXPECT_EQ(seen.size(), count) << "a number was handed out twice";
}

// A thread that keeps calling with a handle closed before never reaches the file that
// another thread opens meanwhile (its record or descriptor may be the old one's memory
// or number).
TEST_F(Handles, ClosedHandleNeverReachesAnotherFile) {
    HANDLE stale = Open("a");
    ASSERT_NE(stale, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(CloseHandle(stale));
    std::atomic<bool> stop{false};
    std::atomic<int> reached{0}, wrongError{0};
    std::thread user([&] {
        char buffer[16];
        while (!stop) {
            DWORD read = 0;
            LONGLONG size = 0;
            if (ReadFile(stale, buffer, sizeof buffer, &read, nullptr) || GetFileSizeEx(stale, &size)) ++reached;
            if (GetLastError() != ERROR_INVALID_HANDLE_NUMBER) ++wrongError;
        }
    });
    char buffer[4096];
    for (int i = 0; i < 2000; ++i) {
        HANDLE other = Open("b");
        DWORD read = 0;
        ReadFile(other, buffer, sizeof buffer, &read, nullptr);
        CloseHandle(other);
    }
    stop = true;
    user.join();
    EXPECT_EQ(reached.load(), 0);
    EXPECT_EQ(wrongError.load(), 0);
}

// Readers inside ReadFile while another thread closes the handle and opens other files:
// every byte they get is their file's, and once the close is through they get
// ERROR_INVALID_HANDLE, never another error.
TEST_F(Handles, CallsRacingACloseFinishOnTheirFileOrFailCleanly) {
    HANDLE shared = Open("a");
    ASSERT_NE(shared, INVALID_HANDLE_VALUE);
    std::atomic<int> started{0}, foreign{0}, wrongError{0}, ended{0};
    std::atomic<bool> giveUp{false};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t)
        readers.emplace_back([&] {
            char buffer[64];
            ++started;
            while (!giveUp) {
                DWORD read = 0;
                if (!ReadFile(shared, buffer, sizeof buffer, &read, nullptr)) {
                    if (GetLastError() != ERROR_INVALID_HANDLE_NUMBER) ++wrongError;
                    ++ended;
                    return;
                }
                for (DWORD i = 0; i < read; ++i)
                    if (buffer[i] != 'a') ++foreign;
            }
        });
    while (started < 4) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_TRUE(CloseHandle(shared));
    std::vector<HANDLE> others;  // likely to take the closed descriptor's number
    for (int i = 0; i < 64; ++i) others.push_back(Open("b"));
    // A reader that still reads here has reached another file's handle.
    for (int i = 0; i < 5000 && ended < 4; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    giveUp = true;
    for (std::thread& reader : readers) reader.join();
    for (HANDLE other : others) CloseHandle(other);
    EXPECT_EQ(ended.load(), 4) << "every reader sees the close";
    EXPECT_EQ(foreign.load(), 0);
    EXPECT_EQ(wrongError.load(), 0);
}

}  // namespace
