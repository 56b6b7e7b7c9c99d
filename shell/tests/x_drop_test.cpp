// A real drag under an X server of the test's own (Xvfb): one process shows the real main
// window on the xcb platform, another drags a uri-list onto it with the toolkit's QDrag,
// and the drop crosses between them by the X drag-and-drop protocol, bytes and all. The
// test program plays all three roles, started again with a role in its environment: the
// test that starts the server, the window ("target") and the drag's source ("source").
// The source moves the pointer itself (a warp, and the move events the drag follows) and
// lets go once the window has said it takes the drop, so nothing waits on a time.
// Skipped when Xvfb is not installed, and under the thread sanitizer.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QDrag>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "platform/commctrl.h"
#include "platform/testing.h"
#include "platform/winuser.h"
#include "resources/resource_ids.h"
#include "shell/tests/support/shell_fixture.h"
#include "tests/support/raw_drag_data.h"

#if defined(__SANITIZE_THREAD__)
#define UNDER_THREAD_SANITIZER 1
#elif defined(__has_feature)
#define UNDER_THREAD_SANITIZER __has_feature(thread_sanitizer)
#else
#define UNDER_THREAD_SANITIZER 0
#endif

namespace {

const char* const ROLE = "PELICAN_X_DROP_ROLE";

std::string Role() {
    const char* role = std::getenv(ROLE);
    return role != nullptr ? role : "";
}

// Starts this test program again with only the named test and the extra environment;
// its process id, or -1.
pid_t StartAgain(const std::string& test, const std::vector<std::string>& environment) {
    std::string filter = "--gtest_filter=" + test;
    pid_t child = fork();
    if (child != 0) return child;
    for (const std::string& entry : environment) putenv(const_cast<char*>(entry.c_str()));
    execl("/proc/self/exe", "x_drop_test", filter.c_str(), static_cast<char*>(nullptr));
    _exit(127);
}

// The child's exit status, 128 + signal for one that a signal ended.
int WaitFor(pid_t child) {
    int status = 0;
    if (waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool Readable(int fd) {
    pollfd wait{fd, POLLIN, 0};
    return poll(&wait, 1, 0) == 1;
}

bool InPath(const char* program) {
    std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find(':', start);
        std::string folder = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!folder.empty() && access((folder + "/" + program).c_str(), X_OK) == 0) return true;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return false;
}

// Starts Xvfb on the display numbered after this process, so that test programs run side
// by side never share one (Xvfb's own choice of a free display races between servers
// started at once in network namespaces of their own); the number after it when that
// one is taken. Its process id and display, or -1.
pid_t StartServer(std::string* display) {
    for (int tries = 0; tries < 8; ++tries) {
        std::string number = std::to_string(1000 + (getpid() + tries) % 60000);
        int ready[2];
        if (pipe(ready) != 0) return -1;
        pid_t server = fork();
        if (server == 0) {
            close(ready[0]);
            std::string fd = std::to_string(ready[1]);
            int quiet = open("/dev/null", O_WRONLY);
            if (quiet >= 0) dup2(quiet, 2);
            execlp("Xvfb", "Xvfb", (":" + number).c_str(), "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0",
                   "1024x768x24", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(ready[1]);
        std::string told;  // the number, once the server accepts clients; nothing when it failed
        char c = 0;
        while (read(ready[0], &c, 1) == 1 && c != '\n') told += c;
        close(ready[0]);
        if (told == number) {
            *display = ":" + number;
            return server;
        }
        kill(server, SIGTERM);
        WaitFor(server);
    }
    return -1;
}

}  // namespace

// Starts the server, then the window under it; the window starts the source.
TEST(XDrop, ARealDragFromAnotherProgramJoinsTheSelection) {
    if (!Role().empty()) GTEST_SKIP() << "a role of the test, started again";
    if (!InPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
#if UNDER_THREAD_SANITIZER
    // Qt's xcb platform and libxcb, built without the sanitizer, hand X events between
    // their threads by means it cannot see; the drop's own code runs under it in
    // dropped_paths_test, on the offscreen platform.
    GTEST_SKIP() << "not under the thread sanitizer";
#endif
    std::string display;
    pid_t server = StartServer(&display);
    ASSERT_GT(server, 0) << "no Xvfb display could be started";

    // The window on xcb asks the session bus about accessibility: a bus address where
    // none listens keeps it from the user's bus, and from starting one.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::string noBus =
        "DBUS_SESSION_BUS_ADDRESS=unix:path=" + std::string(runtime != nullptr ? runtime : "") + "/no-bus";
    pid_t target =
        StartAgain("XDropRoles.*", {std::string(ROLE) + "=target", "DISPLAY=" + display, "QT_QPA_PLATFORM=xcb", noBus});
    EXPECT_EQ(WaitFor(target), 0) << "the window's role failed (its output is above)";
    kill(server, SIGTERM);
    WaitFor(server);
}

class XDropRoles : public ChosenPathsTest {
protected:
    XDropRoles() : ChosenPathsTest("pelican-x-drop", {notUtf8Name}) {}
    void SetUp() override {
        if (Role() != "target") GTEST_SKIP() << "started by XDrop only";
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
        ChosenPathsTest::SetUp();
        SetDlgItemTextW(dialog, IDC_STATUS, L"");
    }
    void DragOnto(QWidget* window, size_t count);
    static inline const std::string notUtf8Name = "caf\xe9";  // in Latin-1
};

// Drags the list from a source process onto the middle of the widget's window, and
// pumps until the selection holds count paths (or the source has given up).
void XDropRoles::DragOnto(QWidget* window, size_t count) {
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(platform_testing::PumpUntil(
        [&] { return window->windowHandle() != nullptr && window->windowHandle()->isExposed(); }, 30000));
    QPoint point = window->mapToGlobal(QPoint(window->width() / 2, window->height() / 2));
    std::string list = "file://" + root + "/caf%E9\r\nfile://" + root + "/Photos\r\nfile://localhost" + root +
                       "/Photos/\r\nhttp://example.org/picture.png\r\n";
    // The source keeps its data on offer until this pipe closes: the window reads it
    // from the source after the drop.
    int held[2];
    ASSERT_EQ(pipe2(held, O_CLOEXEC), 0);
    ASSERT_EQ(fcntl(held[0], F_SETFD, 0), 0);  // the source keeps only the reading end
    pid_t source = StartAgain("XDropSource.Source",
                              {std::string(ROLE) + "=source",
                               "PELICAN_X_DROP_TO=" + std::to_string(point.x()) + "," + std::to_string(point.y()),
                               "PELICAN_X_DROP_LIST=" + list, "PELICAN_X_DROP_HELD=" + std::to_string(held[0])});
    close(held[0]);
    int status = -1;
    bool ended = false;
    auto sourceEnded = [&] {
        if (!ended && waitpid(source, &status, WNOHANG) == source) ended = true;
        return ended;
    };
    bool joined =
        platform_testing::PumpUntil([&] { return appState.selection.size() == count || sourceEnded(); }, 60000);
    close(held[1]);
    EXPECT_TRUE(joined);
    // Pumping meanwhile: the source may still wait for the window's last answer.
    EXPECT_TRUE(platform_testing::PumpUntil(sourceEnded, 60000));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the source's role failed (its output is above)";
}

TEST_F(XDropRoles, OntoTheMainWindow) {
    QWidget* window = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && widget->windowTitle() == QStringLiteral("Pelican Courier")) window = widget;
    DragOnto(window, 2);
    EXPECT_EQ(appState.selection, (std::vector<std::string>{In(notUtf8Name), In("Photos")}));
    EXPECT_EQ(Text(IDC_STATUS), L"Not selected, not a local file or folder: 1 dropped item");
}

// The main window takes no input while the modal selection dialog is open: the drop on
// that dialog reaches it, and the dialog's list shows the paths at once.
TEST_F(XDropRoles, OntoTheSelectionDialogOpenOverIt) {
    appState.selection = {In("plain.txt")};
    appState.selectedFiles = 1;
    LRESULT rows = 0;
    platform_testing::SetDialogHook([&](HWND selection, WORD templateId) {
        if (templateId != IDD_SELECTION) return;
        QWidget* shown = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->isVisible() && widget->windowModality() == Qt::WindowModal) shown = widget;
        DragOnto(shown, 3);
        rows = SendMessageW(GetDlgItem(selection, IDC_SELECTION_LIST), LVM_GETITEMCOUNT, 0, 0);
        EndDialog(selection, 0);
    });
    EXPECT_EQ(Command(IDC_CHOOSE_FILES), TRUE);
    platform_testing::SetDialogHook(nullptr);
    EXPECT_EQ(appState.selection, (std::vector<std::string>{In("plain.txt"), In(notUtf8Name), In("Photos")}));
    EXPECT_EQ(rows, 3);
    EXPECT_EQ(Text(IDC_STATUS), L"Not selected, not a local file or folder: 1 dropped item");
}

TEST(XDropSource, Source) {
    if (Role() != "source") GTEST_SKIP() << "started by XDrop only";
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QPoint to;
    ASSERT_EQ(std::sscanf(std::getenv("PELICAN_X_DROP_TO"), "%d,%d", &to.rx(), &to.ry()), 2);
    int held = std::atoi(std::getenv("PELICAN_X_DROP_HELD"));
    QWidget from;
    from.setGeometry(0, 0, 40, 40);
    from.show();
    ASSERT_TRUE(platform_testing::PumpUntil(
        [&] { return from.windowHandle() != nullptr && from.windowHandle()->isExposed(); }, 30000));
    QWindow* window = from.windowHandle();

    auto* drag = new QDrag(&from);
    drag->setMimeData(new RawDragData(std::getenv("PELICAN_X_DROP_LIST"), false));
    auto send = [window](QEvent::Type type, const QPoint& global, Qt::MouseButtons buttons) {
        QMouseEvent event(type, QPointF(window->mapFromGlobal(global)), QPointF(global), Qt::LeftButton, buttons,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(window, &event);
    };
    // The pointer moves onto the window until it says it takes the drop, then lets go;
    // the moves repeat, since the window answers each in its own time.
    QTimer mover;
    QObject::connect(&mover, &QTimer::timeout, [&] {
        QCursor::setPos(to);
        send(QEvent::MouseMove, to, Qt::LeftButton);
    });
    QObject::connect(drag, &QDrag::actionChanged, [&](Qt::DropAction action) {
        if (action != Qt::CopyAction) return;
        mover.stop();
        QTimer::singleShot(0, [&] { send(QEvent::MouseButtonRelease, to, Qt::NoButton); });
    });
    // A window that never takes the drop: Escape ends the drag, and the test fails.
    QTimer::singleShot(60000, [&] {
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &escape);
    });
    QTimer::singleShot(0, [&] { mover.start(20); });
    EXPECT_EQ(drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction), Qt::CopyAction);
    platform_testing::PumpUntil([&] { return Readable(held); }, 60000);
}
