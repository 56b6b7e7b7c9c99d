// Files dropped on dialogs: which dialog hears WM_DROPFILES (the one that accepts files,
// or the nearest owner that does), what the HDROP gives and for how long, and the drags
// that are left to the widgets.
#include <gtest/gtest.h>

#include <QLineEdit>

#include <string>
#include <vector>

#include "platform/shellapi.h"
#include "platform/ui_internal.h"
#include "tests/support/raw_drag_data.h"

namespace {

// Sends drags to dialog widgets and checks two results: which dialog's procedure hears
// WM_DROPFILES, and which action the source of the drag is told. DropProc reads the HDROP while
// the message is being handled and keeps the results in the shared heard vector, since the handle
// gives nothing later. finishDrops decides whether it releases the drop itself. Dialogs accept
// nothing until a test calls DragAcceptFiles, and a chain of owners is built by passing one dialog
// to Make for the next.
const DialogItemTemplate items[] = {
    {10, CONTROL_EDIT, WS_BORDER, L"typed", 5, 5, 60, 12, 0},
};
const DLGTEMPLATE dropTemplate = {901, WS_POPUP | WS_CAPTION, L"Drop dialog", 100, 80, L"MS Shell Dlg", 8, items, 1};

struct Heard {
    HWND dialog;
    HDROP drop;
    std::string list;  // read through a buffer of the whole length
    std::string cut;   // read through a buffer three bytes short
    UINT cutLength;    // what the short read returned
    UINT afterFinish;  // what a read returned once the drop was released
};
// One entry for each WM_DROPFILES, so its size counts deliveries; refused drags leave it
// unchanged.
std::vector<Heard> heard;
bool finishDrops = true;  // false: the handler leaves the message alone

INT_PTR DropProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message != WM_DROPFILES) return FALSE;
    HDROP drop = HDROP(wParam);
    Heard one{dialog, drop, "", "", 0, 0};
    // A null buffer asks only for the length, which counts no terminator, so the string ends up
    // exactly as long as the list.
    one.list.resize(DragQueryUriList(drop, nullptr, 0));
    DragQueryUriList(drop, one.list.data(), UINT(one.list.size()));
    // The sizes are unsigned: without the test, a list shorter than three bytes would wrap round
    // to a huge length.
    one.cut.resize(one.list.size() > 3 ? one.list.size() - 3 : 0);
    // For the 54-byte test list the buffer holds 51 bytes, and the call still returns 54.
    one.cutLength = DragQueryUriList(drop, one.cut.data(), UINT(one.cut.size()));
    // On this path afterFinish keeps its initial 0 and says nothing about the drop.
    if (!finishDrops) {
        heard.push_back(one);
        return FALSE;
    }
    DragFinish(drop);
    // The released handle is queried on purpose; 0 is the answer expected for a drop that is gone.
    one.afterFinish = DragQueryUriList(drop, nullptr, 0);
    heard.push_back(one);
    return TRUE;
}

class UiDrops : public testing::Test {
protected:
    void SetUp() override {
        heard.clear();
        finishDrops = true;
    }
    void TearDown() override {
        // Goes backwards because an owner is made before the dialogs it owns, so the owned ones
        // are destroyed first.
        for (auto dialog = made.rbegin(); dialog != made.rend(); ++dialog) DestroyWindow(*dialog);
    }
    HWND Make(HWND owner = nullptr) {
        HWND dialog = CreateDialogIndirectParamW(nullptr, &dropTemplate, owner, DropProc, 0);
        made.push_back(dialog);
        return dialog;
    }
    // The dialog must still exist, since the record found for it is used without a check.
    static QWidget* WidgetOf(HWND dialog) { return ui::FindWindow(dialog)->widget; }
    std::vector<HWND> made;
};

// Holds a comment line, an escaped byte that is not UTF-8 and a web address, so any parsing or
// re-encoding on the way would show up as a difference.
const std::string list = "# a comment\r\nfile:///tmp/caf%E9\r\nhttp://example.org/\r\n";

TEST_F(UiDrops, TheAcceptingDialogOrTheNearestOwnerThatAcceptsHearsTheDropsBytes) {
    HWND main = Make();
    HWND owned = Make(main);
    HWND ownedTwice = Make(owned);
    // Only the outermost owner accepts files, so a drop on ownedTwice has to pass two dialogs that
    // do not before it reaches main.
    DragAcceptFiles(main, TRUE);
    RawDragData data(list);
    for (HWND target : {main, owned, ownedTwice}) EXPECT_EQ(EnterAndDrop(WidgetOf(target), data), Qt::CopyAction);
    ASSERT_EQ(heard.size(), 3u);
    for (const Heard& one : heard) {
        EXPECT_EQ(one.dialog, main);
        EXPECT_EQ(one.list, list);
        EXPECT_EQ(one.cut, list.substr(0, list.size() - 3));
        EXPECT_EQ(one.cutLength, list.size()) << "the whole length, whatever the buffer holds";
        EXPECT_EQ(one.afterFinish, 0u) << "released by DragFinish";
    }

    // The dialog nearer the drop takes it once it accepts files too.
    DragAcceptFiles(owned, TRUE);
    EXPECT_EQ(EnterAndDrop(WidgetOf(ownedTwice), data), Qt::CopyAction);
    ASSERT_EQ(heard.size(), 4u);
    EXPECT_EQ(heard.back().dialog, owned);
}

TEST_F(UiDrops, ADropOnAnEditGoesToItsDialogAndOtherDragsStayTheEdits) {
    HWND dialog = Make();
    DragAcceptFiles(dialog, TRUE);
    QLineEdit* edit = WidgetOf(dialog)->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    RawDragData data(list);
    EXPECT_EQ(EnterAndDrop(edit, data), Qt::CopyAction);
    EXPECT_EQ(heard.size(), 1u);
    // The edit still has its template text, so the list went to the dialog and was not also
    // inserted here.
    EXPECT_EQ(edit->text(), QStringLiteral("typed"));

    QMimeData text;
    text.setText(QStringLiteral(" more"));
    EXPECT_EQ(EnterAndDrop(edit, text, Qt::CopyAction), Qt::CopyAction) << "the edit takes a text itself";
    EXPECT_EQ(heard.size(), 1u);
}

TEST_F(UiDrops, DragsNobodyAcceptsAreRefused) {
    HWND lone = Make();
    HWND main = Make();
    DragAcceptFiles(main, TRUE);
    RawDragData data(list);
    EXPECT_EQ(EnterAndDrop(WidgetOf(lone), data), Qt::IgnoreAction) << "no dialog up its owners accepts files";
    EXPECT_EQ(EnterAndDrop(WidgetOf(main), RawDragData(list), Qt::MoveAction), Qt::IgnoreAction) << "only a move";
    QMimeData text;
    // Looks like a file address but is offered as plain text, and the type of the data is what
    // counts.
    text.setText(QStringLiteral("file:///tmp/a"));
    EXPECT_EQ(EnterAndDrop(WidgetOf(main), text), Qt::IgnoreAction) << "no uri-list";
    EXPECT_EQ(EnterAndDrop(WidgetOf(main), data, Qt::MoveAction | Qt::LinkAction), Qt::LinkAction)
        << "a link when the source offers no copy";
    DragAcceptFiles(main, FALSE);
    EXPECT_EQ(EnterAndDrop(WidgetOf(main), data), Qt::IgnoreAction) << "no longer accepting";
    // Of the five drags only the link was delivered; the other four never reached the procedure.
    ASSERT_EQ(heard.size(), 1u);
}

TEST_F(UiDrops, ADropTheHandlerLeavesAloneIsReleasedForIt) {
    HWND dialog = Make();
    DragAcceptFiles(dialog, TRUE);
    finishDrops = false;
    RawDragData data(list);
    EXPECT_EQ(EnterAndDrop(WidgetOf(dialog), data), Qt::CopyAction);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].list, list);
    // DropProc returned without DragFinish, yet the handle is already dead once the drop is over.
    // A handler therefore has to copy what it needs during the message.
    EXPECT_EQ(DragQueryUriList(heard[0].drop, nullptr, 0), 0u);
}

}  // namespace
