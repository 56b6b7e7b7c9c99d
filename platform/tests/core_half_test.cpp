// The layer's core half on its own, in a running process without the toolkit's
// application object (platform/tests/probe/core_probe.cpp): settings, the receiver's
// role between two processes, unattended mode and the end signals work, and the process
// maps no library of Qt Gui, Widgets, Network or DBus.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/testing.h"

extern char** environ;

namespace {

// Reads from fd until the text holds marker or the stream ends. With a nudge, it calls
// nudge each time half a second passes with nothing read.
std::string ReadUntil(int fd, std::string& text, const std::string& marker,
                      const std::function<void()>& nudge = nullptr) {
    char buffer[256];
    while (text.find(marker) == std::string::npos) {
        pollfd waiting{fd, POLLIN, 0};
        if (nudge && poll(&waiting, 1, 500) == 0) {
            nudge();
            continue;
        }
        ssize_t count = read(fd, buffer, sizeof buffer);
        if (count <= 0) break;
        text.append(buffer, size_t(count));
    }
    return text;
}

TEST(CoreHalf, RunsWithoutTheToolkitAndMapsNoneOfItsWindowLibraries) {
    const char* probe = std::getenv("PELICAN_CORE_PROBE");
    ASSERT_NE(probe, nullptr) << "PELICAN_CORE_PROBE is not set";
    // No system bus: unattended mode loads nothing (the module would map QtDBus).
    setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/pelican-test-bus", 1);
    int output[2];
    ASSERT_EQ(pipe2(output, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    char* argv[] = {const_cast<char*>(probe), nullptr};
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, probe, &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(output[1]);
    unsetenv("DBUS_SYSTEM_BUS_ADDRESS");

    std::string text;
    ReadUntil(output[0], text, "ready\n");
    ASSERT_NE(text.find("ready\n"), std::string::npos) << text;
    EXPECT_NE(text.find("setting ok\n"), std::string::npos) << text;
    EXPECT_NE(text.find("role " + std::to_string(int(RECEIVER_ROLE_CLAIMED)) + "\n"), std::string::npos) << text;

    std::vector<std::string> mapped = platform_testing::MappedFiles(pid);
    EXPECT_FALSE(mapped.empty());
    for (const char* library : {"libQt6Gui", "libQt6Widgets", "libQt6Network", "libQt6DBus", "pelican-courier-power"})
        EXPECT_FALSE(platform_testing::MapsFileStartingWith(mapped, library)) << library;
    // The probe holds the role as the service: this process is told so.
    EXPECT_EQ(ClaimReceiverRole(false), RECEIVER_ROLE_SERVICE);

    // Sent again while unanswered: under the thread sanitizer a signal that arrives just
    // before the probe starts to wait can stay held back by the sanitizer until the
    // process makes another call, and the probe makes none while it waits.
    kill(pid, SIGTERM);
    ReadUntil(output[0], text, "signal", [pid] { kill(pid, SIGTERM); });
    close(output[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_NE(text.find("signal " + std::to_string(END_SIGNAL_TERMINATE) + "\n"), std::string::npos) << text;
    // Its end freed the role.
    EXPECT_EQ(ClaimReceiverRole(false), RECEIVER_ROLE_CLAIMED);
}

}  // namespace
