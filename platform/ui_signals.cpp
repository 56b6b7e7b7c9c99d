// SIGTERM, SIGINT and SIGHUP (a session that ends, Ctrl+C in a terminal) end the main
// window as its user's Exit does, so the program's clean-up after its main dialog runs.
//
// The signals come through the layer's self-pipe (end_signals.cpp), whose read end the
// user-interface thread's event loop watches (modal loops included); it does the work.
#include <QApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QSocketNotifier>

#include <csignal>

#include "platform/internal_end_signals.h"
#include "platform/ui_internal.h"

namespace ui {

namespace {

// User-interface thread only.
int pipeOutput = -1;
QSocketNotifier* watcher = nullptr;
WORD endCommand = 0;
// The main window a signal has asked to end.
HWND endingWindow = nullptr;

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
    int last = 0;
    while (int number = platform_internal::ReadEndSignal(pipeOutput)) last = number;
    if (last != 0) EndMainWindow(last);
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
        ui::pipeOutput = platform_internal::EndSignalPipe();
        if (ui::pipeOutput < 0) return FALSE;
        ui::watcher = new QSocketNotifier(qintptr(ui::pipeOutput), QSocketNotifier::Read, QCoreApplication::instance());
        QObject::connect(ui::watcher, &QSocketNotifier::activated, ui::watcher, [] { ui::TakeSignals(); });
        return TRUE;
    });
}
