// SIGTERM, SIGINT and SIGHUP (a session that ends, Ctrl+C in a terminal) end the main
// window as its user's Exit does, so the program's clean-up after its main dialog runs.
//
// The handler only writes the signal's number into a pipe, saving errno: that is all a
// handler may safely do while any thread of the program is anywhere. The pipe's read end
// is watched by the user-interface thread's event loop (modal loops included), which does
// the work. No signal is blocked for this: a blocked mask is inherited across fork and
// exec, so the file manager and xdg-open, which the program starts, would start deaf to
// these signals. Both ends are close-on-exec, so no child holds them either.
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>

#include "platform/ui_internal.h"

namespace ui {

namespace {

constexpr int END_SIGNALS[] = {SIGTERM, SIGINT, SIGHUP};

// Read inside the handler, so an atomic that needs no lock.
std::atomic<int> pipeInput{-1};
static_assert(std::atomic<int>::is_always_lock_free);

// User-interface thread only.
int pipeOutput = -1;
QSocketNotifier* watcher = nullptr;
WORD endCommand = 0;
// The main window a signal has asked to end.
HWND endingWindow = nullptr;

void OnEndSignal(int number) {
    int saved = errno;
    unsigned char byte = static_cast<unsigned char>(number);
    // A full pipe already holds a request; one is as good as many.
    if (write(pipeInput.load(std::memory_order_relaxed), &byte, 1) < 0) {}
    errno = saved;
}

// A box's nested loop ends when the box is done; the call that showed it then returns
// IDOK, as when its user presses OK.
void DismissMessageBoxes() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget); box != nullptr && box->isVisible()) box->done(IDOK);
}

// An open drop-down menu (the "Menu" soft key's) runs a loop of its own until it closes.
void CloseMenus() {
    for (int i = 0; i < 16; ++i) {  // menus open inside menus, never this many
        QWidget* popup = QApplication::activePopupWidget();
        if (popup == nullptr) return;
        popup->close();
    }
}

// Each modal dialog above the main window ends with IDCANCEL, as a Cancel would end it;
// its loop ends, and its caller returns to the loop below, up to the main window's.
void EndModalDialogs(HWND main) {
    for (const std::shared_ptr<Window>& dialog : AllDialogs())
        if (dialog->modal && !dialog->ended && dialog->handle != main) EndDialog(dialog->handle, IDCANCEL);
}

void EndMainWindow(int number) {
    HWND main = MainWindow();
    std::shared_ptr<Window> window = FindWindow(main);
    if (window == nullptr) {
        // After the main window, the program's end is under way: it is let finish.
        if (HadMainWindow()) return;
        // Before it there is nothing to end yet: the signal does what it would have done.
        std::signal(number, SIG_DFL);
        std::raise(number);
        return;
    }
    if (window->ended) return;
    bool commandSent = endingWindow == main;
    endingWindow = main;
    // A further signal closes again what came up since; the command goes once.
    CloseMenus();
    DismissMessageBoxes();
    EndModalDialogs(main);
    if (commandSent) return;
    // Posted, as the menu's command arrives: the main window's handler hears it from its
    // own loop once the loops above it have returned.
    WORD command = endCommand;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [main, command] {
            std::shared_ptr<Window> target = FindWindow(main);
            if (target != nullptr && !target->ended) DeliverToDialog(main, WM_COMMAND, MAKEWPARAM(command, 0), 0);
        },
        Qt::QueuedConnection);
}

void TakeSignals() {
    unsigned char bytes[64];
    int last = 0;
    for (;;) {
        ssize_t count = read(pipeOutput, bytes, sizeof bytes);
        if (count > 0) {
            last = bytes[count - 1];
            continue;
        }
        if (count < 0 && errno == EINTR) continue;
        break;
    }
    if (last != 0) EndMainWindow(last);
}

// A signal the program was started with ignored stays ignored: that is what its starter
// asked for (nohup ignores SIGHUP; a script's `&` ignores SIGINT for what it starts).
void TakeSignal(int number) {
    struct sigaction now {};
    if (sigaction(number, nullptr, &now) != 0 || now.sa_handler == SIG_IGN) return;
    struct sigaction action {};
    action.sa_handler = OnEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;  // calls that can go on after the handler do
    sigaction(number, &action, nullptr);
}

}  // namespace

// Also after that window has gone: the program's clean-up after it may still run loops.
bool EndingOnSignal() {
    HWND main = MainWindow();
    return endingWindow != nullptr && (main == endingWindow || main == nullptr);
}

}  // namespace ui

BOOL EndMainWindowOnSignals(WORD command) {
    return ui::OnUiThread<BOOL>(FALSE, [command]() -> BOOL {
        ui::endCommand = command;
        if (ui::watcher != nullptr) return TRUE;
        int ends[2];
        if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return FALSE;
        ui::pipeOutput = ends[0];
        ui::pipeInput = ends[1];
        ui::watcher = new QSocketNotifier(qintptr(ui::pipeOutput), QSocketNotifier::Read, QCoreApplication::instance());
        QObject::connect(ui::watcher, &QSocketNotifier::activated, ui::watcher, [] { ui::TakeSignals(); });
        for (int number : ui::END_SIGNALS) ui::TakeSignal(number);
        return TRUE;
    });
}
