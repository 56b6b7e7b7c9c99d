// The recipient box's list of peers in the real main dialog: the engine's list handed
// over from a worker as the engine does, shown newest first with names and marks, the
// user's typing untouched by a refill, and a chosen peer's address alone in the box,
// where the sender reads it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>

#include <atomic>
#include <thread>

#include "core/face.h"
#include "platform/commctrl.h"
#include "platform/testing.h"
#include "platform/ui_internal.h"
#include "resources/resource_ids.h"
#include "shell/main_dialog.h"
#include "shell/tests/support/shell_fixture.h"
#include "shell/window_face.h"

namespace {

class RecipientPeersTest : public MainDialogTest {
protected:
    void SetUp() override {
        MainDialogTest::SetUp();
        box = GetDlgItem(dialog, IDC_RECIPIENT);
        widget = qobject_cast<QComboBox*>(ui::FindWindow(box)->widget.data());
        ASSERT_NE(widget, nullptr) << "the recipient box is a drop-down";
    }
    // The lists handed over one after another from a worker, as the peer book does, and
    // the dialog's events until the box lists count entries.
    void HandOver(const std::vector<std::vector<PeerEntry>>& lists, LRESULT count) {
        std::thread worker([&] {
            for (const std::vector<PeerEntry>& peers : lists) MainWindowFace()->PeersChanged(peers);
        });
        worker.join();
        ASSERT_TRUE(platform_testing::PumpUntil([&] { return SendMessageW(box, CB_GETCOUNT, 0, 0) == count; }, 10000));
    }
    std::vector<std::wstring> Entries() {
        std::vector<std::wstring> entries;
        for (LRESULT i = 0; i < SendMessageW(box, CB_GETCOUNT, 0, 0); ++i) {
            WCHAR text[100] = {};
            SendMessageW(box, CB_GETLBTEXT, WPARAM(i), LPARAM(text));
            entries.push_back(text);
        }
        return entries;
    }
    void Press(int key) {
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(widget, &down);
        QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
        QApplication::sendEvent(widget, &up);
    }
    HWND box = nullptr;
    QComboBox* widget = nullptr;
};

TEST_F(RecipientPeersTest, ListsTheNewestListNewestFirstWithNamesAndMarksAndLeavesTheTyping) {
    SetDlgItemTextW(dialog, IDC_RECIPIENT, L"10.0.");
    widget->lineEdit()->setCursorPosition(2);
    // The first list is overtaken by the second before the dialog shows either.
    HandOver({{Peer("10.0.0.1", "", true)},
              {Peer("10.0.0.7", "kestrel", true), Peer("10.0.0.8", "", true), Peer("10.0.0.9", "", false),
               Peer("10.0.0.10", "heron.lan", false)}},
             4);
    EXPECT_EQ(Entries(), (std::vector<std::wstring>{L"10.0.0.7  (kestrel)", L"10.0.0.8", L"10.0.0.9  (not heard yet)",
                                                    L"10.0.0.10  (heron.lan, not heard yet)"}));
    EXPECT_EQ(Text(IDC_RECIPIENT), L"10.0.");
    EXPECT_EQ(widget->lineEdit()->cursorPosition(), 2);

    // A peer heard again leads; the typing stays through the refill.
    HandOver({{Peer("10.0.0.9", "", true), Peer("10.0.0.7", "kestrel", true)}}, 2);
    EXPECT_EQ(Entries(), (std::vector<std::wstring>{L"10.0.0.9", L"10.0.0.7  (kestrel)"}));
    EXPECT_EQ(Text(IDC_RECIPIENT), L"10.0.");
    EXPECT_EQ(widget->lineEdit()->cursorPosition(), 2);
}

TEST_F(RecipientPeersTest, AChosenPeerPutsOnlyItsAddressInTheBoxAndIsTheRecipient) {
    HandOver({{Peer("10.0.0.7", "kestrel", true), Peer("10.0.0.9", "", false)}}, 2);
    Press(Qt::Key_Down);
    EXPECT_EQ(Text(IDC_RECIPIENT), L"10.0.0.7");
    Press(Qt::Key_Down);
    EXPECT_EQ(Text(IDC_RECIPIENT), L"10.0.0.9");
    Press(Qt::Key_Up);
    EXPECT_EQ(Text(IDC_RECIPIENT), L"10.0.0.7");
    std::string recipient;
    std::atomic<bool> read{false};
    std::thread worker([&] {
        recipient = MainWindowFace()->Recipient();
        read = true;
    });
    EXPECT_TRUE(platform_testing::PumpUntil([&] { return read.load(); }, 10000));
    worker.join();
    EXPECT_EQ(recipient, "10.0.0.7");

    // What the program writes into the box (an answer's address) still lands in its text
    // and leaves the list as it is.
    std::atomic<bool> offered{false};
    std::thread answer([&] {
        MainWindowFace()->OfferRecipient("10.0.0.44", true);
        offered = true;
    });
    EXPECT_TRUE(
        platform_testing::PumpUntil([&] { return offered.load() && Text(IDC_RECIPIENT) == L"10.0.0.44"; }, 10000));
    answer.join();
    EXPECT_EQ(Entries().size(), 2u);
}

}  // namespace
