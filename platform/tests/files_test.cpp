// Files, listings and handles of the layer on real files in a scratch directory.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <thread>

#include "platform/testing.h"
#include "platform/winbase.h"

namespace {

namespace fs = std::filesystem;

// Converts UTF-8 bytes to the layer's wide string in two calls: the first, with no buffer, only
// returns the length needed, the second fills a string of that size. The byte count is passed
// explicitly, so no terminator is counted or written. Bytes that are not UTF-8 survive too: the
// listing test below relies on 0xff coming out as 0xDCFF.
std::wstring W(const std::string& bytes) {
    int size = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), wide.data(), size);
    return wide;
}

// Gives each test a scratch directory of its own, so tests can count and compare its whole
// contents.
class Files : public testing::Test {
protected:
    void SetUp() override {
        // A writable array, because mkdtemp replaces the six X characters in place.
        char pattern[] = "/tmp/pelican_files_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root = pattern;
    }
    void TearDown() override {
        // Done here and not only in the tests, because a failed ASSERT leaves a test early; a hook
        // left behind would go on failing calls in later tests and may refer to locals that are
        // gone.
        platform_testing::SetFaultHook(nullptr);
        fs::remove_all(root);
    }
    std::string Path(const std::string& name) const { return root + "/" + name; }
    static std::string Contents(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::string root;
};

// Does nothing, but must be installed: the default action of SIGUSR1 ends the process, while a
// handler merely interrupts the blocked call.
void Interrupted(int) {}

// Everything read from the pipe, a few kilobytes a read, continuing interrupted reads.
std::string ReadPipeToEnd(int fd) {
    std::string received;
    char piece[65536];
    for (;;) {
        ssize_t got = ::read(fd, piece, sizeof piece);
        if (got < 0 && errno == EINTR) continue;
        // Zero means that the last writer has closed its end. A real error also ends the loop, and
        // the caller then notices the missing bytes when it compares.
        if (got <= 0) return received;
        received.append(piece, static_cast<size_t>(got));
    }
}

// A writer on a pipe moving megabytes in one call while a third thread keeps
// interrupting it with a signal: the pipe takes a few kilobytes a write, and blocked
// calls fail with EINTR, yet the call carries out its whole request. (The layer opens
// only regular files for reading, so the reading end is the test's own.)
TEST_F(Files, WriteCarriesOutWholeRequests) {
    const std::string fifo = Path("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The odd three bytes keep the size from being a multiple of any page or pipe buffer, so the
    // last write is a partial one.
    std::string data(4 * 1024 * 1024 + 3, '\0');
    // The first term repeats every 256 bytes; the second adds one per 4096 bytes, so neighbouring
    // pages differ (byte 0 is 0, byte 4096 is 1) and a page lost, doubled or swapped with its
    // neighbour shows in the comparison.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 131 + (i >> 12));

    struct sigaction action {};
    action.sa_handler = Interrupted;  // no SA_RESTART: blocked calls return EINTR
    struct sigaction previous {};
    // Installed before any thread starts, since the first signal may arrive at once.
    ASSERT_EQ(::sigaction(SIGUSR1, &action, &previous), 0);
    // Should the reader give up early, the writer gets EPIPE instead of ending the run.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction previousPipe {};
    ::sigaction(SIGPIPE, &ignore, &previousPipe);

    DWORD written = 0;
    BOOL wrote = FALSE;
    // Starts true so that the signalling thread does not stop before the writer has got going.
    std::atomic<bool> writing{true};
    std::thread writer([&] {
        // Opening a FIFO waits until its other end is opened too, so the writer needs a thread of
        // its own while the test opens the reading end.
        HANDLE out = CreateFileA(fifo.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (out != INVALID_HANDLE_VALUE) {
            wrote = WriteFile(out, data.data(), static_cast<DWORD>(data.size()), &written, nullptr);
            // Closing is what gives the reader its end of stream; without it ReadPipeToEnd would
            // wait forever.
            CloseHandle(out);
        }
        writing = false;
    });
    int in;
    do {
        in = ::open(fifo.c_str(), O_RDONLY | O_CLOEXEC);
    } while (in < 0 && errno == EINTR);
    ASSERT_GE(in, 0);
    // The thread's id stays valid until the thread is joined, even if its function has already
    // returned. That is why the signalling thread has to be joined before the writer.
    pthread_t writerThread = writer.native_handle();
    std::thread pest([&] {
        while (writing.load()) {
            ::pthread_kill(writerThread, SIGUSR1);
            ::usleep(50);
        }
    });
    std::string received = ReadPipeToEnd(in);
    ::close(in);
    pest.join();  // first: it signals the writer until the writer's last step
    writer.join();
    ::sigaction(SIGUSR1, &previous, nullptr);
    ::sigaction(SIGPIPE, &previousPipe, nullptr);

    // These plain variables are set by the writer thread; reading them is sound only after its
    // join.
    EXPECT_TRUE(wrote);
    EXPECT_EQ(written, data.size());
    // Compared inside EXPECT_TRUE so that a mismatch does not print megabytes of binary data.
    EXPECT_TRUE(received == data);
}

TEST_F(Files, CreateAlwaysTruncatesAndReadIsShortOnlyAtTheEnd) {
    const std::string path = Path("note");
    DWORD count = 0;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(WriteFile(file, "hello world", 11, &count, nullptr));
    EXPECT_TRUE(CloseHandle(file));
    // The second opening takes the wide-character call to the same file. Had it not truncated,
    // writing "hi" over "hello world" would leave "hillo world".
    file = CreateFileW(W(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(WriteFile(file, "hi", 2, &count, nullptr));
    EXPECT_TRUE(CloseHandle(file));
    EXPECT_EQ(Contents(path), "hi");

    file = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    char buffer[100];
    // Asks for 100 bytes of a two-byte file: reaching the end is a success with a smaller count,
    // not an error.
    EXPECT_TRUE(ReadFile(file, buffer, sizeof buffer, &count, nullptr));
    EXPECT_EQ(count, 2u);
    EXPECT_FALSE(WriteFile(file, "x", 1, &count, nullptr));  // opened for reading only
    EXPECT_TRUE(CloseHandle(file));
}

TEST_F(Files, OpeningFailures) {
    struct Case {
        const char* name;
        std::string path;
        DWORD access;
        DWORD creation;
        DWORD error;
    };
    fs::create_directory(Path("folder"));
    // Nothing but a regular file opens for reading, and refusing one never waits: a FIFO
    // without a writer, a device (also through a link to it).
    ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
    fs::create_symlink("/dev/null", Path("device"));
    // Each row expects a refusal with exactly this error. A missing parent is reported like a
    // missing file, as ERROR_FILE_NOT_FOUND; among these rows only the empty path gives
    // ERROR_PATH_NOT_FOUND. For a directory the creation mode decides: CREATE_ALWAYS is denied
    // access, CREATE_NEW finds the name taken.
    const Case cases[] = {
        {"a FIFO", Path("fifo"), GENERIC_READ, OPEN_EXISTING, ERROR_ACCESS_DENIED},
        {"a device", "/dev/zero", GENERIC_READ, OPEN_EXISTING, ERROR_ACCESS_DENIED},
        {"a link to a device", Path("device"), GENERIC_READ, OPEN_EXISTING, ERROR_ACCESS_DENIED},
        {"missing file", Path("missing"), GENERIC_READ, OPEN_EXISTING, ERROR_FILE_NOT_FOUND},
        {"a directory is no file", Path("folder"), GENERIC_READ, OPEN_EXISTING, ERROR_ACCESS_DENIED},
        {"writing over a directory", Path("folder"), GENERIC_WRITE, CREATE_ALWAYS, ERROR_ACCESS_DENIED},
        {"inside a file", Path("missing") + "/x", GENERIC_WRITE, CREATE_ALWAYS, ERROR_FILE_NOT_FOUND},
        {"empty path", "", GENERIC_READ, OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
        {"a new file over a directory", Path("folder"), GENERIC_WRITE, CREATE_NEW, ERROR_ALREADY_EXISTS},
        {"a new file over a link", Path("link"), GENERIC_WRITE, CREATE_NEW, ERROR_ALREADY_EXISTS},
    };
    // The link dangles on purpose: its target does not exist, so CREATE_NEW can only be refused
    // because of the link itself.
    fs::create_symlink(Path("nowhere"), Path("link"));
    for (const auto& c : cases) {
        // Cleared so that an error left by the previous row cannot pass for this one's.
        SetLastError(0);
        EXPECT_EQ(CreateFileA(c.path.c_str(), c.access, 0, nullptr, c.creation, 0, nullptr), INVALID_HANDLE_VALUE)
            << c.name;
        EXPECT_EQ(GetLastError(), c.error) << c.name;
    }
}

// What storing a received file needs: a new file beside the old one that keeps its
// permission bits, a rename that replaces the old one (a link itself, never its
// target), and nothing but a regular file replaced.
TEST_F(Files, TemporaryFilesBesideAFileTakeItsPlace) {
    const std::string path = Path("kept.txt");
    { std::ofstream(path) << "old"; }
    // 0640 is neither the 0600 mkstemp gives nor the 0644 that results from the common umask 022,
    // so finding it on the temporary file shows that it came from the old one.
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    char temp[MAX_PATH];
    BOOL replacing = FALSE;
    HANDLE file = CreateTempFileBesideA(path.c_str(), ".x-", temp, sizeof temp, &replacing);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(replacing);
    std::string name = fs::path(temp).filename().string();
    // It has to be the same folder, because a rename works only within one file system.
    EXPECT_EQ(fs::path(temp).parent_path(), fs::path(root));
    // Three characters of prefix, eight that vary and four of ".tmp" make 15; the suffix therefore
    // starts at index 11.
    EXPECT_EQ(name.size(), 3u + 8u + 4u) << name;
    EXPECT_EQ(name.substr(0, 3), ".x-");
    EXPECT_EQ(name.substr(11), ".tmp");
    DWORD count = 0;
    EXPECT_TRUE(WriteFile(file, "new", 3, &count, nullptr));
    EXPECT_TRUE(CloseHandle(file));
    struct stat status;
    ASSERT_EQ(::stat(temp, &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    // Two at once never share a name.
    char other[MAX_PATH];
    // The first temporary file still exists here, so its name is taken. The last argument is left
    // out, as a caller may that does not care whether a file is replaced.
    HANDLE second = CreateTempFileBesideA(path.c_str(), ".x-", other, sizeof other);
    ASSERT_NE(second, INVALID_HANDLE_VALUE);
    EXPECT_STRNE(temp, other);
    CloseHandle(second);
    EXPECT_TRUE(DeleteFileA(other));
    // A new name replaces nothing.
    second = CreateTempFileBesideA(Path("new.txt").c_str(), ".x-", other, sizeof other, &replacing);
    ASSERT_NE(second, INVALID_HANDLE_VALUE);
    // The variable still held TRUE from the first call, so this also shows that the call writes
    // FALSE and does not leave it untouched.
    EXPECT_FALSE(replacing);
    CloseHandle(second);
    EXPECT_TRUE(DeleteFileA(other));
    EXPECT_FALSE(fs::exists(other));

    EXPECT_TRUE(MoveFileExA(temp, path.c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(Contents(path), "new");
    EXPECT_FALSE(fs::exists(temp));

    // A link of that name is replaced; its target stays as it was.
    std::ofstream(Path("target")) << "target";
    fs::create_symlink(Path("target"), Path("link"));
    file = CreateTempFileBesideA(Path("link").c_str(), ".x-", temp, sizeof temp);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
    EXPECT_TRUE(MoveFileExA(temp, Path("link").c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_FALSE(fs::is_symlink(Path("link")));
    EXPECT_EQ(Contents(Path("target")), "target");

    ASSERT_EQ(::mkfifo(Path("pipe").c_str(), 0600), 0);
    fs::create_directory(Path("folder"));
    for (const char* refused : {"pipe", "folder"}) {
        SetLastError(0);
        EXPECT_EQ(CreateTempFileBesideA(Path(refused).c_str(), ".x-", temp, sizeof temp), INVALID_HANDLE_VALUE)
            << refused;
        EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED)) << refused;
    }
    EXPECT_EQ(CreateTempFileBesideA(Path("missing/x").c_str(), ".x-", temp, sizeof temp), INVALID_HANDLE_VALUE);
    // The path does not fit into eight bytes. The listing at the end also checks that neither this
    // refusal nor the others left a temporary file behind.
    EXPECT_EQ(CreateTempFileBesideA(path.c_str(), ".x-", temp, 8), INVALID_HANDLE_VALUE);  // no room for the path
    EXPECT_FALSE(MoveFileExA(Path("missing").c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(DeleteFileA(Path("missing").c_str()));
    // Only the files made here are left.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(root)) names.push_back(entry.path().filename().string());
    // A directory iterator gives names in no particular order, so they are sorted before the
    // comparison.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"folder", "kept.txt", "link", "pipe", "target"}));
}

TEST_F(Files, FreeSpaceOfAFileSystem) {
    ULONGLONG available = 0, total = 0, free = 0;
    ASSERT_TRUE(GetDiskFreeSpaceExA(root.c_str(), &available, &total, &free));
    fs::space_info space = fs::space(root);
    // Only the capacity is compared exactly, since other programs can change the free space
    // between the two calls. For the rest the order must hold: what this user may use, what is
    // free, the total.
    EXPECT_EQ(total, space.capacity);
    EXPECT_GT(total, 0u);
    EXPECT_LE(available, free);
    EXPECT_LE(free, total);
    EXPECT_TRUE(GetDiskFreeSpaceExA(root.c_str(), nullptr, nullptr, nullptr));
    EXPECT_FALSE(GetDiskFreeSpaceExA(Path("missing").c_str(), &available, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
}

// Callback for ListDirectoryNamesA; the context is the test's set, which keeps its own copy of the
// name.
void CollectName(const char* name, void* context) { static_cast<std::set<std::string>*>(context)->insert(name); }

// The names of a folder as bytes, "." and ".." left out, up to a limit; a folder that
// cannot be listed fails.
TEST_F(Files, FolderNamesAreGivenAsTheirBytesUpToALimit) {
    const std::string badName = "bad\xff\xfe name";
    std::ofstream(Path(badName)) << "x";
    std::ofstream(Path("plain.txt")) << "x";
    fs::create_directory(Path("sub"));
    std::set<std::string> names;
    // Exactly as many entries as the limit still succeeds, and "." and ".." do not count towards
    // it.
    ASSERT_TRUE(ListDirectoryNamesA(root.c_str(), 3, CollectName, &names));
    EXPECT_EQ(names, (std::set<std::string>{badName, "plain.txt", "sub"}));

    names.clear();
    // With three entries and a limit of two, the call hands over two names and then fails, so a
    // caller has to expect a partial result along with ERROR_MORE_DATA.
    EXPECT_FALSE(ListDirectoryNamesA(root.c_str(), 2, CollectName, &names));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_MORE_DATA));
    EXPECT_EQ(names.size(), 2u);

    names.clear();
    EXPECT_FALSE(ListDirectoryNamesA(Path("missing").c_str(), 10, CollectName, &names));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(ListDirectoryNamesA(Path("plain.txt").c_str(), 10, CollectName, &names));
    EXPECT_TRUE(names.empty());
}

DWORD RecordParameter(LPVOID parameter) {
    static_cast<std::atomic<int>*>(parameter)->store(42);
    return 0;
}

TEST_F(Files, HandlesAreCheckedBeforeUse) {
    EXPECT_FALSE(CloseHandle(nullptr));
    EXPECT_FALSE(CloseHandle(INVALID_HANDLE_VALUE));
    HANDLE file = CreateFileA(Path("f").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // The refusal must leave the file open: the CloseHandle after it still succeeds.
    EXPECT_FALSE(FindClose(file));  // not a listing
    EXPECT_TRUE(CloseHandle(file));
    EXPECT_FALSE(CloseHandle(file));  // already closed
    // Starts at 7 so that the zero checked below must have been written by the failing call.
    DWORD count = 7;
    EXPECT_FALSE(WriteFile(file, "x", 1, &count, nullptr));
    EXPECT_EQ(GetLastError(), 6u);  // ERROR_INVALID_HANDLE
    EXPECT_EQ(count, 0u);

    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, L"BackLightChangeEvent");
    ASSERT_NE(event, nullptr);
    // CreateEventW reports failure as null and CreateFileA as INVALID_HANDLE_VALUE; a good handle
    // must be neither.
    EXPECT_NE(event, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(CloseHandle(event));

    std::atomic<int> seen{0};
    HANDLE thread = CreateThread(nullptr, 0, RecordParameter, &seen, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    EXPECT_TRUE(CloseHandle(thread));  // the thread runs on regardless
    // With its handle closed the thread cannot be waited for, so the test polls its result, up to
    // 5000 sleeps of a millisecond.
    for (int i = 0; i < 5000 && seen.load() == 0; ++i) Sleep(1);
    EXPECT_EQ(seen.load(), 42);
}

// Lists a pattern into a map by name. firstError gets the error of the opening call, or 0 if that
// succeeded, so an empty map can be told apart by its cause.
std::map<std::wstring, WIN32_FIND_DATAW> ListAll(const std::wstring& pattern, DWORD* firstError) {
    std::map<std::wstring, WIN32_FIND_DATAW> entries;
    WIN32_FIND_DATAW data;
    // Opening the listing already delivers the first entry, which is why the loop below stores
    // before it asks for the next.
    HANDLE find = FindFirstFileW(pattern.c_str(), &data);
    *firstError = find == INVALID_HANDLE_VALUE ? GetLastError() : 0;
    if (find == INVALID_HANDLE_VALUE) return entries;
    do entries[data.cFileName] = data;
    while (FindNextFileW(find, &data));
    // Tells the regular end of the listing from one that broke off with an error.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
    EXPECT_TRUE(FindClose(find));
    return entries;
}

TEST_F(Files, ListingGivesEveryNameLosslessly) {
    const std::string badName = "bad\xff\xfe name";
    std::ofstream(Path(badName)) << "xyz";
    std::ofstream(Path("plain.txt")) << "12345";
    fs::create_directory(Path("sub"));
    fs::create_directory_symlink(Path("sub"), Path("link"));

    // Both patterns mean every name, including those without a dot such as "sub".
    for (const char* wildcard : {"/*", "/*.*"}) {
        DWORD error = 0;
        auto entries = ListAll(W(root + wildcard), &error);
        ASSERT_EQ(entries.size(), 4u) << wildcard;  // no "." or ".."
        const std::wstring wideBad = W(badName);
        // A byte that is not UTF-8 becomes 0xDC00 plus its value, so 0xff and 0xfe, at positions 3
        // and 4, become 0xDCFF and 0xDCFE and can be turned back without loss.
        EXPECT_EQ(wideBad.substr(3, 2), (std::wstring{wchar_t(0xDCFF), wchar_t(0xDCFE)}));
        // Checked before the lookups below, because operator[] would quietly insert an empty entry
        // for a missing name.
        ASSERT_EQ(entries.count(wideBad), 1u);
        EXPECT_EQ(entries[wideBad].dwFileAttributes, static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL));
        EXPECT_EQ(entries[wideBad].nFileSizeLow, 3u);
        EXPECT_EQ(entries[L"plain.txt"].nFileSizeLow, 5u);
        EXPECT_EQ(entries[L"sub"].dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY,
                  static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
        // A link to a folder is listed with the attribute of its target.
        EXPECT_EQ(entries[L"link"].dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY,
                  static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
    }

    // The listed name opens the same file again.
    std::wstring listed = W(root + "/") + W(badName);
    HANDLE file = CreateFileW(listed.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    char buffer[8];
    DWORD count = 0;
    EXPECT_TRUE(ReadFile(file, buffer, sizeof buffer, &count, nullptr));
    EXPECT_EQ(std::string(buffer, count), "xyz");
    CloseHandle(file);
    EXPECT_EQ(GetFileAttributesW(listed.c_str()), static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL));
}

TEST_F(Files, ListingFailures) {
    fs::create_directory(Path("empty"));
    DWORD error = 0;
    // Since "." and ".." are left out, an empty folder has no first entry, so even the opening
    // call fails. Its error differs from that of a folder that does not exist.
    EXPECT_TRUE(ListAll(W(Path("empty/*")), &error).empty());
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_TRUE(ListAll(W(Path("missing/*")), &error).empty());
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    EXPECT_EQ(GetFileAttributesW(W(Path("missing")).c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(Files, CreateDirectory) {
    const std::string name = Path("Fotos \xe9t\xe9");  // Latin-1 bytes, not UTF-8
    EXPECT_TRUE(CreateDirectoryA(name.c_str(), nullptr));
    EXPECT_TRUE(fs::is_directory(name));
    // The narrow call made the folder and the wide one finds it there, so both forms of the name
    // lead to the same bytes on disk.
    EXPECT_FALSE(CreateDirectoryW(W(name).c_str(), nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_TRUE(CreateDirectoryW(W(name + "/2010").c_str(), nullptr));
    EXPECT_TRUE(fs::is_directory(name + "/2010"));
    // Only the last part of a path is created; a missing parent is an error.
    EXPECT_FALSE(CreateDirectoryA(Path("no/such").c_str(), nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(Files, FaultHookFailsTheChosenCalls) {
    int asked = 0;
    // The hook is asked before a call does its work: a nonzero errno value makes that call fail, 0
    // lets it go ahead.
    platform_testing::SetFaultHook([&](platform_testing::PlatformCall call) {
        ++asked;
        return call == platform_testing::CALL_WRITE_FILE ? ENOSPC : 0;
    });
    HANDLE file = CreateFileA(Path("full").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD count = 5;
    EXPECT_FALSE(WriteFile(file, "data", 4, &count, nullptr));
    EXPECT_EQ(GetLastError(), 112u);  // ERROR_DISK_FULL
    EXPECT_EQ(count, 0u);
    CloseHandle(file);
    EXPECT_EQ(Contents(Path("full")), "");
    // Counted after the close, so opening, writing and closing together ask the hook twice.
    EXPECT_EQ(asked, 2);

    platform_testing::SetFaultHook([](platform_testing::PlatformCall call) {
        return call == platform_testing::CALL_CREATE_FILE || call == platform_testing::CALL_CREATE_DIRECTORY ? EACCES
                                                                                                             : 0;
    });
    EXPECT_EQ(CreateFileA(Path("other").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    // The failure comes before anything reaches the disk, so no empty file is left.
    EXPECT_FALSE(fs::exists(Path("other")));
    EXPECT_FALSE(CreateDirectoryW(W(Path("d")).c_str(), nullptr));
    EXPECT_FALSE(fs::exists(Path("d")));

    platform_testing::SetFaultHook(nullptr);
    // The same path now works, so the refusal above came from the hook alone.
    EXPECT_TRUE(CreateDirectoryW(W(Path("d")).c_str(), nullptr));
}

}  // namespace
