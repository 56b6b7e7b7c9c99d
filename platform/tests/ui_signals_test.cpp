// An end signal ends the main window with its own command, through every loop above it:
// open menus close, message boxes (the main window's own, a worker's) are dismissed,
// modal dialogs end with IDCANCEL, and a box asked for while the end runs is not shown.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "platform/testing.h"
#include "platform/winuser.h"

namespace {

constexpr WORD MAIN_ID = 970;
constexpr WORD CHILD_ID = 971;
constexpr WORD END_COMMAND = 4242;
constexpr INT_PTR MAIN_END_CODE = 7;
constexpr int STUCK_MS = 30000;  // far beyond any machine's time for a few events

const DialogItemTemplate items[] = {{10, CONTROL_EDIT, WS_BORDER, L"", 5, 5, 60, 12, 0}};
const DLGTEMPLATE mainTemplate = {MAIN_ID, WS_POPUP, L"Signals main", 80, 40, L"MS Shell Dlg", 8, items, 1};
const DLGTEMPLATE childTemplate = {CHILD_ID, WS_POPUP, L"Signals child", 60, 30, L"MS Shell Dlg", 8, items, 1};

// What the main window's handler saw of its end.
struct Seen {
    int endCommands = 0;
    int boxDuringEnd = -1;
};
Seen seen;

// The command the signals send ends it, after a box that must not wait for anyone.
INT_PTR MainProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) return TRUE;
    if (message != WM_COMMAND || LOWORD(wParam) != END_COMMAND) return FALSE;
    ++seen.endCommands;
    seen.boxDuringEnd = MessageBoxW(dialog, L"during the end", L"Late", MB_OK);
    EndDialog(dialog, MAIN_END_CODE);
    return TRUE;
}

INT_PTR ChildProc(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

int VisibleBoxes(const QString& text = QString()) {
    int boxes = 0;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget); box != nullptr && box->isVisible())
            if (text.isEmpty() || box->text() == text) ++boxes;
    return boxes;
}

// What is up above the main window (or its modal dialog) when the signal comes; a menu
// runs a loop of its own, as the "Menu" soft key's drop-down does.
enum BoxOwner { NO_BOX, MAIN_BOX, WORKER_BOX, MENU };

struct Case {
    const char* name;
    int signal;
    bool child;           // a modal dialog above the main window
    BoxOwner box;         // a box or menu above both
    int signalCount = 1;  // further ones come one at each turn of the loop that then runs
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class EndOnSignal : public testing::TestWithParam<Case> {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(EndMainWindowOnSignals(END_COMMAND)); }
    void TearDown() override { platform_testing::SetDialogHook(nullptr); }
};

TEST_P(EndOnSignal, EndsTheMainWindowWithItsCommandThroughEveryLoopAboveIt) {
    const Case& c = GetParam();
    seen = Seen{};
    HWND child = nullptr;
    INT_PTR childEnd = -1;
    int boxAnswer = -1;
    bool menuClosed = false;
    std::thread worker;

    auto showBox = [&](HWND owner) {
        if (c.box == MAIN_BOX)
            QTimer::singleShot(0, [&, owner] { boxAnswer = MessageBoxW(owner, L"up", L"Box", MB_OK); });
        else if (c.box == WORKER_BOX)
            worker = std::thread([&, owner] { boxAnswer = MessageBoxW(owner, L"up", L"Box", MB_OK); });
        else if (c.box == MENU)
            QTimer::singleShot(0, [&] {
                QMenu menu;
                menu.addAction(QStringLiteral("Send"));
                menu.exec(QPoint(10, 10));
                menuClosed = true;
            });
    };
    platform_testing::SetDialogHook([&](HWND dialog, WORD templateId) {
        if (templateId == CHILD_ID) {
            child = dialog;
            showBox(dialog);
        } else if (templateId == MAIN_ID && c.child) {
            QTimer::singleShot(
                0, [&, dialog] { childEnd = DialogBoxIndirectParamW(nullptr, &childTemplate, dialog, ChildProc, 0); });
        } else if (templateId == MAIN_ID) {
            showBox(dialog);
        }
    });

    // Once everything is up, the signal; a box that shows up during the end is noted and
    // dismissed, so that a fault fails the test instead of hanging it.
    bool signalled = false;
    int raised = 0;
    int boxesDuringEnd = 0;
    QElapsedTimer sinceSignal;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        bool up =
            c.box == MENU ? QApplication::activePopupWidget() != nullptr : VisibleBoxes() == (c.box != NO_BOX ? 1 : 0);
        if (!signalled && (!c.child || child != nullptr) && up) {
            signalled = true;
            sinceSignal.start();
            raise(c.signal);
            ++raised;
        } else if (signalled && raised < c.signalCount) {
            raise(c.signal);
            ++raised;
        }
        // A loop the end cannot get through would hold this test for ever: it fails instead.
        if (signalled && sinceSignal.elapsed() > STUCK_MS) {
            std::fprintf(stderr, "%s: the main window has not ended %d ms after the signal\n", c.name, STUCK_MS);
            std::_Exit(1);
        }
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(widget);
                box && box->isVisible() && box->text() == "during the end") {
                ++boxesDuringEnd;
                box->done(0);
            }
    });
    watch.start(1);
    INT_PTR end = DialogBoxIndirectParamW(nullptr, &mainTemplate, nullptr, MainProc, 0);
    // The clean-up after the main window may ask for a box too.
    int afterEnd = MessageBoxW(nullptr, L"during the end", L"After", MB_OK);
    watch.stop();
    if (worker.joinable()) worker.join();

    EXPECT_TRUE(signalled);
    EXPECT_EQ(end, MAIN_END_CODE);
    EXPECT_EQ(seen.endCommands, 1) << "the main window hears its command once, whatever the signals";
    EXPECT_EQ(seen.boxDuringEnd, IDOK);
    EXPECT_EQ(afterEnd, IDOK);
    EXPECT_EQ(boxesDuringEnd, 0) << "a box asked for during the end must not wait for a user";
    if (c.box == MAIN_BOX || c.box == WORKER_BOX) {
        EXPECT_EQ(boxAnswer, IDOK);
    }
    if (c.box == MENU) {
        EXPECT_TRUE(menuClosed);
    }
    if (c.child) {
        EXPECT_EQ(childEnd, IDCANCEL);
        EXPECT_FALSE(IsWindow(child));
    }
    EXPECT_EQ(VisibleBoxes(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Loops, EndOnSignal,
    testing::Values(Case{"nothing_above", SIGTERM, false, NO_BOX}, Case{"own_box", SIGINT, false, MAIN_BOX},
                    Case{"worker_box", SIGHUP, false, WORKER_BOX}, Case{"modal_dialog", SIGTERM, true, NO_BOX},
                    Case{"box_over_modal_dialog", SIGINT, true, MAIN_BOX},
                    Case{"worker_box_over_modal_dialog", SIGHUP, true, WORKER_BOX}, Case{"menu", SIGTERM, false, MENU},
                    Case{"menu_over_modal_dialog", SIGINT, true, MENU},
                    Case{"three_signals_over_modal_dialog", SIGTERM, true, MAIN_BOX, 3}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
