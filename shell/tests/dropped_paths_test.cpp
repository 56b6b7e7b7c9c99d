// Files and folders dropped on the main window: real drag and drop events, carrying a
// uri-list written here byte for byte, sent to the real main window's widgets (offscreen)
// and to a selection dialog open over it. The local paths join the selection once each
// with their bytes unchanged, a running batch keeps what it took, and what was refused
// is one line in the status line.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMimeData>
#include <QWidget>

#include <string>
#include <vector>

#include "core/app_state.h"
#include "core/text_helpers.h"
#include "core/uri_list.h"
#include "core/user_messages.h"
#include "platform/commctrl.h"
#include "platform/testing.h"
#include "platform/winuser.h"
#include "resources/resource_ids.h"
#include "shell/start_paths.h"
#include "shell/tests/support/shell_fixture.h"
#include "tests/support/raw_drag_data.h"

namespace {

// The visible window of the dialog, found by its title.
QWidget* WidgetOf(HWND dialog) {
    wchar_t title[256] = {};
    GetWindowTextW(dialog, title, 256);
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && widget->windowTitle() == QString::fromWCharArray(title)) return widget;
    return nullptr;
}

std::unique_ptr<QMimeData> DragData(const std::string& uriList) { return std::make_unique<RawDragData>(uriList); }

class DroppedPathsTest : public ChosenPathsTest {
protected:
    DroppedPathsTest() : ChosenPathsTest("pelican-dropped", {notUtf8Name}) {}
    void SetUp() override {
        ChosenPathsTest::SetUp();
        SetDlgItemTextW(dialog, IDC_STATUS, L"");
    }
    void TearDown() override {
        platform_testing::SetDialogHook(nullptr);
        ChosenPathsTest::TearDown();
    }
    // The file URL of a name under the fixture folder, every byte of the name escaped.
    std::string UrlOf(const std::string& name) const {
        std::string url = "file://" + root + "/";
        for (unsigned char c : name) {
            const char* hex = "0123456789ABCDEF";
            url += std::string{'%', hex[c >> 4], hex[c & 15]};
        }
        return url;
    }

    static inline const std::string notUtf8Name = "caf\xe9";  // in Latin-1
};

TEST_F(DroppedPathsTest, LocalPathsJoinOnceEachByteForByteAndTheRestIsOneStatusLine) {
    QWidget* window = WidgetOf(dialog);
    ASSERT_NE(window, nullptr);
    std::string list = "# dragged from a file manager\r\n" + UrlOf(notUtf8Name) + "\r\n" + "file://" + root +
                       "/Photos\r\n" + "file://localhost" + root + "/Photos/\r\n" +  // the same folder again
                       "http://example.org/picture.png\r\n";
    std::unique_ptr<QMimeData> data = DragData(list);
    EXPECT_EQ(EnterAndDrop(window, *data), Qt::CopyAction) << "never a move: the source keeps its files";

    EXPECT_EQ(appState.selection, (std::vector<std::string>{In(notUtf8Name), In("Photos")}));
    EXPECT_EQ(appState.selectedFiles, 1);
    EXPECT_EQ(appState.selectedFolders, 1);
    EXPECT_EQ(Text(IDC_SELECTION_LINE), FormatText(LoadResString(IDS_SELECTED_COUNTS).c_str(), 1, 1));
    EXPECT_EQ(Text(IDC_STATUS), L"Not selected, not a local file or folder: 1 dropped item");

    // Dropped again, with a file that is gone and two more foreign entries: nothing
    // joins twice.
    data = DragData(UrlOf(notUtf8Name) + "\r\n" + UrlOf("gone.txt") + "\r\nfile://otherhost/a\r\nfile:///bad%zz\r\n");
    EXPECT_EQ(EnterAndDrop(window, *data), Qt::CopyAction);
    EXPECT_EQ(appState.selection.size(), 2u);
    EXPECT_EQ(Text(IDC_STATUS), L"Not selected, not found: " + Widen(In("gone.txt")) +
                                    L"; Not selected, not local files or folders: 2 dropped items");
}

TEST_F(DroppedPathsTest, ADropOnAnEditJoinsTheSelectionAndLeavesTheEditsText) {
    SetDlgItemTextW(dialog, IDC_RECIPIENT, L"10.0.0.7");
    QWidget* window = WidgetOf(dialog);
    ASSERT_NE(window, nullptr);
    QLineEdit* recipient = nullptr;
    for (QLineEdit* edit : window->findChildren<QLineEdit*>())
        if (edit->text() == QStringLiteral("10.0.0.7")) recipient = edit;
    ASSERT_NE(recipient, nullptr);
    std::unique_ptr<QMimeData> data = DragData("file://" + In("plain.txt") + "\r\n");
    EXPECT_EQ(EnterAndDrop(recipient, *data), Qt::CopyAction);
    EXPECT_EQ(appState.selection, std::vector<std::string>{In("plain.txt")});
    EXPECT_EQ(Text(IDC_RECIPIENT), L"10.0.0.7");
    EXPECT_EQ(Text(IDC_STATUS), L"");
}

TEST_F(DroppedPathsTest, RefusedDragsAndAListPastTheCapLeaveTheSelectionAlone) {
    QWidget* window = WidgetOf(dialog);
    ASSERT_NE(window, nullptr);
    QMimeData text;
    text.setText(QStringLiteral("file://") + QString::fromStdString(In("plain.txt")));
    EXPECT_EQ(EnterAndDrop(window, text), Qt::IgnoreAction) << "only a text";
    std::unique_ptr<QMimeData> data = DragData("file://" + In("plain.txt") + "\r\n");
    EXPECT_EQ(EnterAndDrop(window, *data, Qt::MoveAction), Qt::IgnoreAction) << "a source that offers only a move";
    EXPECT_TRUE(appState.selection.empty());
    EXPECT_EQ(Text(IDC_STATUS), L"");

    std::string list = "file://" + In("plain.txt") + "\r\n";
    data = DragData(list + std::string(URI_LIST_MAX_BYTES + 1 - list.size(), '#'));
    EXPECT_EQ(EnterAndDrop(window, *data), Qt::CopyAction) << "taken, and refused whole";
    EXPECT_TRUE(appState.selection.empty());
    EXPECT_EQ(Text(IDC_STATUS), L"Nothing selected, the dropped list is longer than 1048576 bytes");
}

// The drop lands on the selection dialog open over the main window (which takes no input
// meanwhile), a second start's paths arrive too; both join, and the open dialog's list
// shows them at once.
TEST_F(DroppedPathsTest, PathsDroppedOrForwardedWhileTheSelectionDialogIsOpenJoinAndShowThere) {
    appState.selection = {In("plain.txt")};
    appState.selectedFiles = 1;
    std::vector<LRESULT> rows;
    platform_testing::SetDialogHook([&](HWND selection, WORD templateId) {
        if (templateId != IDD_SELECTION) return;
        HWND list = GetDlgItem(selection, IDC_SELECTION_LIST);
        rows.push_back(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
        QWidget* shown = WidgetOf(selection);
        EXPECT_NE(shown, nullptr);
        if (shown != nullptr) {
            std::unique_ptr<QMimeData> data = DragData(UrlOf(notUtf8Name) + "\r\nhttp://example.org/\r\n");
            EXPECT_EQ(EnterAndDrop(shown, *data), Qt::CopyAction);
        }
        rows.push_back(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
        std::string message = std::string("\x01\x01\x00\x00\x00", 5);  // version 1, one path
        std::string path = In("Photos");
        message += std::string{char(path.size()), 0, 0, 0} + path + std::string(8, '\0');  // no folder, no token
        COPYDATASTRUCT copy{START_MESSAGE_COPYDATA, DWORD(message.size()), message.data()};
        EXPECT_EQ(SendMessageW(dialog, WM_COPYDATA, 0, LPARAM(&copy)), TRUE);
        rows.push_back(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
        EndDialog(selection, 0);
    });
    EXPECT_EQ(Command(IDC_CHOOSE_FILES), TRUE);
    EXPECT_EQ(rows, (std::vector<LRESULT>{1, 2, 3}));
    EXPECT_EQ(appState.selection, (std::vector<std::string>{In("plain.txt"), In(notUtf8Name), In("Photos")}));
    EXPECT_EQ(Text(IDC_STATUS), L"Not selected, not a local file or folder: 1 dropped item");
    EXPECT_EQ(Text(IDC_SELECTION_LINE), FormatText(LoadResString(IDS_SELECTED_COUNTS).c_str(), 2, 1));
}

TEST_F(DroppedPathsTest, ABatchRunningMeanwhileKeepsTheListItTookAtSend) {
    appState.selection = {In("plain.txt")};
    appState.selectedFiles = 1;
    // The batch waits at its connect until the drop has joined.
    StartHeldBatch();
    QWidget* window = WidgetOf(dialog);
    ASSERT_NE(window, nullptr);
    std::unique_ptr<QMimeData> data = DragData(UrlOf(notUtf8Name) + "\r\n");
    EXPECT_EQ(EnterAndDrop(window, *data), Qt::CopyAction);
    EXPECT_EQ(appState.selection.size(), 2u);
    EndHeldBatch();
    ASSERT_EQ(appState.sendList.files.size(), 1u);
    EXPECT_EQ(appState.sendList.files[0].fileName, "plain.txt");
    EXPECT_EQ(appState.selection.size(), 2u) << "the selection keeps what joined it";
}

}  // namespace
