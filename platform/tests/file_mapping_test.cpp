// File mappings of the layer on real files: a view filled by the system from a socket
// is the file's content, and a file cut short under its view makes the system's calls
// fail, never the process.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/testing.h"
#include "platform/winbase.h"

namespace {

namespace fs = std::filesystem;

constexpr int64_t MIB = 1024 * 1024;

class FileMapping : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/pelican_mapping_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root = pattern;
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    }
    void TearDown() override {
        platform_testing::SetFaultHook(nullptr);
        ::close(pair[0]);
        ::close(pair[1]);
        fs::remove_all(root);
    }
    std::string Path(const std::string& name) const { return root + "/" + name; }
    static std::string Contents(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    HANDLE Store(const std::string& name) {
        return CreateFileA(Path(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    }
    static HANDLE MapWritable(HANDLE file, int64_t size) {
        return CreateFileMappingW(file, nullptr, PAGE_READWRITE, DWORD(uint64_t(size) >> 32), DWORD(size), nullptr);
    }

    std::string root;
    int pair[2];
};

TEST_F(FileMapping, AViewFilledByTheSystemIsTheFilesContent) {
    HANDLE file = Store("f");
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    HANDLE mapping = MapWritable(file, 3 * MIB + 5);
    ASSERT_NE(mapping, nullptr);
    // Made its size at once; the file's handle may go while the mapping lives.
    EXPECT_EQ(fs::file_size(Path("f")), uintmax_t(3 * MIB + 5));
    EXPECT_TRUE(CloseHandle(file));
    char* view = static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0));
    ASSERT_NE(view, nullptr);
    // Anywhere in a page, several parts at once.
    EXPECT_TRUE(CommitViewPages(view + 100, size_t(MIB)));
    EXPECT_TRUE(CommitViewPages(view + 2 * MIB, size_t(MIB) + 5));
    std::string bytes(size_t(3 * MIB + 5), '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 7 + (i >> 13));
    size_t sent = 0, got = 0;
    while (got < bytes.size()) {
        if (sent < bytes.size()) {
            ssize_t n = ::send(pair[0], bytes.data() + sent, std::min<size_t>(bytes.size() - sent, 65536), 0);
            ASSERT_GT(n, 0);
            sent += size_t(n);
        }
        ssize_t n = ::recv(pair[1], view + got, sent - got, 0);
        ASSERT_GT(n, 0);
        got += size_t(n);
    }
    // Letting the pages go keeps the bytes the file's.
    EXPECT_TRUE(ReleaseViewPages(view + 10, bytes.size() - 10));
    EXPECT_TRUE(UnmapViewOfFile(view));
    EXPECT_FALSE(UnmapViewOfFile(view));  // once only
    EXPECT_TRUE(CloseHandle(mapping));
    EXPECT_TRUE(Contents(Path("f")) == bytes);
}

// Someone else cuts the file to nothing under a view: faulting its pages in fails as a
// full disk would, and a receive into it fails with EFAULT; the process lives on and
// the bytes stay on the connection for whoever reads next.
TEST_F(FileMapping, AFileCutShortUnderItsViewFailsTheCallsNotTheProcess) {
    HANDLE file = Store("f");
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    HANDLE mapping = MapWritable(file, 4 * MIB);
    ASSERT_NE(mapping, nullptr);
    char* view = static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0));
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(::truncate(Path("f").c_str(), 0), 0);
    EXPECT_FALSE(CommitViewPages(view + MIB, size_t(MIB)));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_DISK_FULL));
    ASSERT_EQ(::send(pair[0], "abc", 3, 0), 3);
    errno = 0;
    EXPECT_EQ(::recv(pair[1], view + MIB, 3, 0), -1);
    EXPECT_EQ(errno, EFAULT);
    char out[3];
    EXPECT_EQ(::recv(pair[1], out, 3, 0), 3);
    EXPECT_EQ(std::string(out, 3), "abc");
    EXPECT_TRUE(UnmapViewOfFile(view));
    EXPECT_TRUE(CloseHandle(mapping));
    EXPECT_TRUE(CloseHandle(file));
}

TEST_F(FileMapping, SizesAndRefusals) {
    HANDLE file = Store("f");
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    HANDLE mapping = MapWritable(file, 10 * MIB);
    ASSERT_NE(mapping, nullptr);
    EXPECT_TRUE(CloseHandle(mapping));
    // Cut back, leaving the handle's use alone.
    EXPECT_TRUE(SetFileSizeAt(file, 12345));
    EXPECT_EQ(fs::file_size(Path("f")), 12345u);
    EXPECT_FALSE(SetFileSizeAt(file, -1));

    struct Case {
        const char* name;
        DWORD protect;
        int64_t size;
    };
    const Case refused[] = {
        {"unknown protection", 0x40, MIB},
        {"negative size", PAGE_READWRITE, -1},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CreateFileMappingW(file, nullptr, c.protect, DWORD(uint64_t(c.size) >> 32), DWORD(c.size), nullptr),
                  nullptr);
    }
    // A read-only mapping of the file as it is gives no writable view.
    HANDLE readOnly = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    ASSERT_NE(readOnly, nullptr);
    EXPECT_EQ(MapViewOfFile(readOnly, FILE_MAP_WRITE, 0, 0, 0), nullptr);
    EXPECT_EQ(MapViewOfFile(readOnly, FILE_MAP_READ, 0, 0, 20000), nullptr);  // beyond its end
    EXPECT_EQ(MapViewOfFile(readOnly, FILE_MAP_READ, 0, 100, 0), nullptr);    // not at a page
    void* view = MapViewOfFile(readOnly, FILE_MAP_READ, 0, 0, 0);
    EXPECT_NE(view, nullptr);
    EXPECT_TRUE(PrefetchViewPages(view, 12345));
    EXPECT_TRUE(UnmapViewOfFile(view));
    EXPECT_TRUE(CloseHandle(readOnly));
    EXPECT_TRUE(CloseHandle(file));
    EXPECT_EQ(MapWritable(file, MIB), nullptr);  // a closed handle
    EXPECT_FALSE(UnmapViewOfFile(&view));        // never a view
}

TEST_F(FileMapping, FailsOnDemandAsTheSystemWould) {
    HANDLE file = Store("f");
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    HANDLE mapping = MapWritable(file, MIB);
    ASSERT_NE(mapping, nullptr);
    char* view = static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0));
    ASSERT_NE(view, nullptr);
    struct Case {
        int error;
        DWORD reported;
    };
    const Case cases[] = {
        {EINVAL, ERROR_NOT_SUPPORTED},  // a kernel without the fault-in
        {ENOSPC, ERROR_DISK_FULL},
        {ENOMEM, ERROR_NOT_ENOUGH_MEMORY},
    };
    for (const Case& c : cases) {
        platform_testing::SetFaultHook(
            [&](platform_testing::PlatformCall call) { return call == platform_testing::CALL_FAULT_IN ? c.error : 0; });
        EXPECT_FALSE(CommitViewPages(view, 4096));
        EXPECT_EQ(GetLastError(), c.reported);
    }
    platform_testing::SetFaultHook(
        [](platform_testing::PlatformCall call) { return call == platform_testing::CALL_MAP_FILE ? ENOMEM : 0; });
    EXPECT_EQ(MapWritable(file, MIB), nullptr);
    EXPECT_EQ(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0), nullptr);
    platform_testing::SetFaultHook(nullptr);
    EXPECT_TRUE(UnmapViewOfFile(view));
    EXPECT_TRUE(CloseHandle(mapping));
    EXPECT_TRUE(CloseHandle(file));
}

}  // namespace
