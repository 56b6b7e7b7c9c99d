// The test programs' start: a network namespace, a home and XDG directories of the
// run's own (so no test touches the user's settings, meets a running copy of the program
// or another test program on port 2904), a display-less toolkit, the application object,
// and GoogleTest on its thread, the user-interface thread.
#include <langinfo.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/testing.h"
#include "platform/ui_internal.h"
#include "platform/ui_sanitizer.h"

namespace {

std::string MakeDirectory(const std::string& path) {
    mkdir(path.c_str(), 0700);
    return path;
}

// Returns the run's directory, which holds all the others.
std::string UseFreshDirectories() {
    const char* temporary = std::getenv("TMPDIR");
    std::string pattern =
        std::string(temporary != nullptr && *temporary != '\0' ? temporary : "/tmp") + "/pelican-test-XXXXXX";
    char* made = mkdtemp(pattern.data());
    if (made == nullptr) {
        std::perror("mkdtemp");
        std::exit(2);
    }
    std::string root = made;
    setenv("HOME", MakeDirectory(root + "/home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", MakeDirectory(root + "/config").c_str(), 1);
    setenv("XDG_CACHE_HOME", MakeDirectory(root + "/cache").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", MakeDirectory(root + "/runtime").c_str(), 1);
    // No session bus of the user's: a test never posts to the real desktop (a test of
    // the desktop services brings a bus of its own).
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    return root;
}

// As root the program enters a network namespace of its own with only loopback, up:
// ports and multicast of this run meet nothing else on the machine. Without root the
// tests share the machine's network (ctest then runs them one at a time). A test that
// starts a test program inside a namespace it made itself (a host of a two-host test)
// sets PELICAN_NETWORK_GIVEN, and that program stays where it was put.
void UseOwnNetwork() {
    if (geteuid() != 0 || std::getenv("PELICAN_NETWORK_GIVEN") != nullptr) return;
    if (unshare(CLONE_NEWNET) != 0) {
        std::perror("unshare(CLONE_NEWNET)");
        std::exit(2);
    }
    int probe = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    if (probe < 0 || ioctl(probe, SIOCGIFFLAGS, &request) != 0 ||
        (request.ifr_flags |= IFF_UP, ioctl(probe, SIOCSIFFLAGS, &request)) != 0) {
        std::perror("bringing loopback up");
        std::exit(2);
    }
    close(probe);
}

// A test that needs a small or read-only file system (a full disk, a read-only store)
// starts a test program with PELICAN_TEST_TMPFS=FOLDER:OPTIONS (OPTIONS as mount takes
// them, "ro" for read-only): that program gets a mount namespace of its own, before any
// thread exists, with a tmpfs of those options on FOLDER, which nothing outside it sees.
void UseOwnFileSystem() {
    const char* given = std::getenv("PELICAN_TEST_TMPFS");
    if (given == nullptr || geteuid() != 0) return;
    std::string value = given;
    size_t colon = value.rfind(':');
    std::string folder = value.substr(0, colon);
    std::string options = colon == std::string::npos ? std::string() : value.substr(colon + 1);
    bool readOnly = options == "ro" || options.rfind("ro,", 0) == 0;
    if (readOnly) options.erase(0, options.size() > 2 ? 3 : 2);
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("pelican-test", folder.c_str(), "tmpfs", 0, options.c_str()) != 0 ||
        (readOnly && mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, options.c_str()) != 0)) {
        std::perror("PELICAN_TEST_TMPFS");
        std::exit(2);
    }
}

void UseUtf8Locale() {
    std::setlocale(LC_ALL, "");
    const char* codeset = nl_langinfo(CODESET);
    if (codeset == nullptr || std::strcmp(codeset, "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
}

}  // namespace

int main(int argc, char** argv) {
    UseOwnNetwork();
    UseOwnFileSystem();
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    std::string root = UseFreshDirectories();
    UseUtf8Locale();
    QApplication application(argc, argv);
    UseUtf8Locale();
    QApplication::setOrganizationName(QStringLiteral("Larkspur"));
    QApplication::setApplicationName(QStringLiteral("PelicanCourier"));
    QApplication::setQuitOnLastWindowClosed(false);
    ui::SetDefaultInstance(&testResources);

    testing::InitGoogleTest(&argc, argv);
    int result = RUN_ALL_TESTS();

    // Detached workers of the tests may still run; end as the program does.
    ui::BeginShutdown();
    QDir(QString::fromStdString(root)).removeRecursively();
    std::fflush(stdout);
    std::fflush(stderr);
    std::quick_exit(result);
}
