// The built command: it needs no library of the toolkit beyond QtCore (its ELF's
// NEEDED list, what the loader maps before main), ends with the command's status, and
// with no arguments becomes the window program in the same process.
#include <elf.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/testing.h"

extern char** environ;

namespace {

std::string CommandPath() {
    const char* path = std::getenv("PELICAN_COMMAND");
    return path != nullptr ? path : "";
}

// The NEEDED entries of a 64-bit ELF file's dynamic section.
std::vector<std::string> NeededLibraries(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    std::vector<std::string> needed;
    if (bytes.size() < sizeof(Elf64_Ehdr) || bytes.compare(0, 4, ELFMAG) != 0 || bytes[EI_CLASS] != ELFCLASS64)
        return needed;
    Elf64_Ehdr header;
    std::memcpy(&header, bytes.data(), sizeof header);
    std::vector<Elf64_Shdr> sections(header.e_shnum);
    if (header.e_shoff + sections.size() * sizeof(Elf64_Shdr) > bytes.size()) return needed;
    std::memcpy(sections.data(), bytes.data() + header.e_shoff, sections.size() * sizeof(Elf64_Shdr));
    for (const Elf64_Shdr& section : sections) {
        if (section.sh_type != SHT_DYNAMIC || section.sh_link >= sections.size()) continue;
        const Elf64_Shdr& strings = sections[section.sh_link];
        for (size_t at = section.sh_offset; at + sizeof(Elf64_Dyn) <= section.sh_offset + section.sh_size;
             at += sizeof(Elf64_Dyn)) {
            Elf64_Dyn entry;
            std::memcpy(&entry, bytes.data() + at, sizeof entry);
            if (entry.d_tag == DT_NULL) break;
            if (entry.d_tag == DT_NEEDED) needed.push_back(bytes.data() + strings.sh_offset + entry.d_un.d_val);
        }
    }
    return needed;
}

pid_t Start(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    return pid;
}

int ExitStatus(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(CommandEntry, NeedsNoLibraryOfTheToolkitButQtCore) {
    ASSERT_FALSE(CommandPath().empty()) << "PELICAN_COMMAND is not set";
    std::vector<std::string> needed = NeededLibraries(CommandPath());
    ASSERT_FALSE(needed.empty());
    for (const std::string& library : needed) {
        SCOPED_TRACE(library);
        for (const char* gui : {"libQt6Gui", "libQt6Widgets", "libQt6Network", "libQt6DBus"})
            EXPECT_NE(library.rfind(gui, 0), 0u);
    }
}

TEST(CommandEntry, EndsWithTheCommandsStatus) {
    pid_t pid = Start({CommandPath(), "--definitely-unknown"});
    ASSERT_GT(pid, 0);
    EXPECT_EQ(ExitStatus(pid), 2);
}

// No arguments: the same process becomes the window program, which maps the toolkit's
// libraries. (That a SIGTERM to the command's id then ends the window as its Exit does
// is the two-process signals test's: tests/e2e/tests/signals_test.cpp.)
TEST(CommandEntry, WithoutArgumentsTheSameProcessBecomesTheWindowProgram) {
    pid_t pid = Start({CommandPath()});
    ASSERT_GT(pid, 0);
    std::string window;
    ASSERT_TRUE(platform_testing::PumpUntil(
        [&] {
            char path[4096];
            ssize_t length = readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), path, sizeof path - 1);
            window = length > 0 ? std::string(path, size_t(length)) : "";
            return window.find("pelican-courier-window") != std::string::npos &&
                   platform_testing::MapsFileStartingWith(platform_testing::MappedFiles(pid), "libQt6Widgets");
        },
        60000));
    kill(pid, SIGKILL);
    EXPECT_EQ(ExitStatus(pid), 128 + SIGKILL);
}

// A command without the window program beside it (nor installed) says so and ends 1.
TEST(CommandEntry, AMissingWindowProgramIsAOneLineErrorAndStatusOne) {
    std::string folder = testing::TempDir() + "pelican-command-" + std::to_string(getpid());
    ASSERT_EQ(system(("mkdir -p '" + folder + "' && cp '" + CommandPath() + "' '" + folder + "/'").c_str()), 0);
    int errors[2];
    ASSERT_EQ(pipe2(errors, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, errors[1], STDERR_FILENO);
    std::string copy = folder + "/pelican-courier";
    char* argv[] = {copy.data(), nullptr};
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, copy.c_str(), &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(errors[1]);
    std::string text;
    char buffer[512];
    for (ssize_t count; (count = read(errors[0], buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(count));
    close(errors[0]);
    EXPECT_EQ(ExitStatus(pid), 1);
    EXPECT_NE(text.find("pelican-courier-window"), std::string::npos);
    EXPECT_EQ(text.find('\n'), text.size() - 1);
    system(("rm -rf '" + folder + "'").c_str());
}

}  // namespace
