// The main window's desktop habits, through the layer's widgets: it resizes with its
// boxes following and never below the size at which every control shows whole; Tab
// reaches every control, the picture button, Exit and Menu; F10 opens Menu; Enter in
// the recipient box is Send; the picture button and the "..." buttons have tooltips;
// and Escape closes every dialog the program opens over it as that dialog's Cancel.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QMenu>
#include <QPushButton>

#include "core/app_state.h"
#include "core/user_messages.h"
#include "platform/commctrl.h"
#include "platform/control_tips.h"
#include "platform/key_testing.h"
#include "platform/testing.h"
#include "platform/ui_internal.h"
#include "resources/resource_ids.h"
#include "resources/resource_parts.h"
#include "selection/analysis.h"
#include "shell/main_dialog.h"
#include "shell/tests/support/shell_fixture.h"

namespace {

QWidget* WidgetOf(HWND window) { return ui::FindWindow(window)->widget; }

// A control's rectangle in its dialog's client area, pixels.
QRect PlaceOf(HWND dialog, int id) { return WidgetOf(GetDlgItem(dialog, id))->geometry(); }

void Resize(HWND dialog, int width, int height) {
    RECT window{};
    GetWindowRect(dialog, &window);
    MoveWindow(dialog, window.left, window.top, width, height, TRUE);
    platform_testing::PumpFor(0);
}

QSize ClientSize(HWND dialog) {
    RECT client{};
    GetClientRect(dialog, &client);
    return QSize(client.right, client.bottom);
}

const int stretching[] = {IDC_OWN_IP,     IDC_RECIPIENT, IDC_SELECTION_LINE, IDC_STORE_PATH_LABEL,
                          IDC_STORE_PATH, IDC_STATUS,    IDC_PROGRESS};
const int keptToTheRight[] = {IDC_REQUEST_IP, IDC_CHOOSE_FILES, IDC_SEND, IDC_CHOOSE_DIRECTORY};
const int staying[] = {IDC_STOP, IDC_OWN_IP_LABEL, IDC_RECIPIENT_LABEL};

TEST_F(MainDialogTest, ControlsFollowTheWidthAndTheWindowNeverShrinksBelowTheirRoom) {
    const QSize start = ClientSize(dialog);
    std::vector<QRect> before;
    for (const DialogItemTemplate* item = mainDialogTemplate.items;
         item != mainDialogTemplate.items + mainDialogTemplate.itemCount; ++item)
        before.push_back(PlaceOf(dialog, item->id));
    auto placeBefore = [&](int id) {
        for (int i = 0; i < mainDialogTemplate.itemCount; ++i)
            if (mainDialogTemplate.items[i].id == id) return before[size_t(i)];
        return QRect();
    };

    RECT window{};
    GetWindowRect(dialog, &window);
    Resize(dialog, window.right - window.left + 150, window.bottom - window.top + 80);
    const int extra = ClientSize(dialog).width() - start.width();
    ASSERT_EQ(extra, 150);
    for (int id : stretching) {
        QRect now = PlaceOf(dialog, id), then = placeBefore(id);
        EXPECT_EQ(now, then.adjusted(0, 0, extra, 0)) << id;
    }
    for (int id : keptToTheRight) EXPECT_EQ(PlaceOf(dialog, id), placeBefore(id).translated(extra, 0)) << id;
    for (int id : staying) EXPECT_EQ(PlaceOf(dialog, id), placeBefore(id)) << id;

    // Far too small: the window stops at its template's size, the controls where the
    // template puts them, each inside the window and each text whole.
    Resize(dialog, 40, 40);
    RECT smallest{0, 0, mainDialogTemplate.cx, mainDialogTemplate.cy};
    MapDialogRect(dialog, &smallest);
    EXPECT_EQ(ClientSize(dialog), QSize(smallest.right, smallest.bottom));
    const QRect client(QPoint(0, 0), ClientSize(dialog));
    for (int i = 0; i < mainDialogTemplate.itemCount; ++i) {
        const DialogItemTemplate& item = mainDialogTemplate.items[i];
        QWidget* widget = WidgetOf(GetDlgItem(dialog, item.id));
        EXPECT_EQ(widget->geometry(), before[size_t(i)]) << item.id;
        EXPECT_TRUE(client.contains(widget->geometry())) << item.id;
        QString text;
        if (auto* label = qobject_cast<QLabel*>(widget)) text = label->text();
        if (auto* button = qobject_cast<QPushButton*>(widget)) text = button->text();
        if (text.isEmpty()) continue;
        // A label's text in one line, a button's with the style's room around it.
        int room = qobject_cast<QPushButton*>(widget) != nullptr ? widget->width() - 4 : widget->contentsRect().width();
        EXPECT_LE(QFontMetrics(widget->font()).horizontalAdvance(text), room) << item.id;
    }
    for (QPushButton* key : ui::FindWindow(dialog)->bottomBar->findChildren<QPushButton*>()) {
        EXPECT_GE(key->width(), key->minimumSizeHint().width()) << key->text().toStdString();
    }
}

TEST_F(MainDialogTest, TabReachesEveryControlInTemplateOrderThenExitAndMenu) {
    SetFocus(GetDlgItem(dialog, IDC_OWN_IP));
    std::vector<std::wstring> order = platform_testing::TabOrder(dialog, 10);
    // Stop is disabled while nothing is sent; the banner's pieces are no tab stops.
    auto id = [](int n) { return std::to_wstring(n); };
    EXPECT_EQ(order, (std::vector<std::wstring>{id(IDC_OWN_IP), id(IDC_RECIPIENT), id(IDC_CHOOSE_FILES), id(IDC_SEND),
                                                id(IDC_STORE_PATH), id(IDC_CHOOSE_DIRECTORY), id(IDC_REQUEST_IP),
                                                L"Exit", L"Menu", id(IDC_OWN_IP)}));
}

TEST_F(MainDialogTest, F10OpensTheMenu) {
    QMenu* menu = ui::FindMenu(appState.commandMenu)->menu;
    ASSERT_FALSE(menu->isVisible());
    platform_testing::PressKey(GetDlgItem(dialog, IDC_RECIPIENT), VK_F10);
    EXPECT_TRUE(menu->isVisible());
    menu->hide();
}

TEST_F(MainDialogTest, EnterInTheRecipientBoxIsSendAndInTheOtherBoxesNothing) {
    ASSERT_TRUE(platform_testing::PumpUntil([&] { return WidgetOf(dialog)->isActiveWindow(); }, 10000));
    const std::wstring specify = L"Please, specify recipient IP";
    SetFocus(GetDlgItem(dialog, IDC_STORE_PATH));
    platform_testing::PressKey(dialog, VK_RETURN);
    EXPECT_TRUE(BoxRecorder::Instance().BoxesWithText(specify).empty());

    SetFocus(GetDlgItem(dialog, IDC_RECIPIENT));
    platform_testing::PressKey(dialog, VK_RETURN);
    EXPECT_EQ(BoxRecorder::Instance().BoxesWithText(specify).size(), 1u) << "Send with an empty recipient box";

    // While a transfer runs Send is disabled, and Enter presses nothing either.
    SetSendEnabled(false);
    platform_testing::PressKey(dialog, VK_RETURN);
    SetSendEnabled(true);
    EXPECT_EQ(BoxRecorder::Instance().BoxesWithText(specify).size(), 1u);
}

TEST_F(MainDialogTest, ThePictureButtonAndTheDotsButtonsSayWhatTheyDo) {
    EXPECT_EQ(platform_testing::ControlTip(GetDlgItem(dialog, IDC_REQUEST_IP)),
              L"Ask the network who is running Pelican Courier");
    EXPECT_EQ(platform_testing::ControlTip(GetDlgItem(dialog, IDC_CHOOSE_FILES)),
              L"Choose the files and folders to send");
    EXPECT_EQ(platform_testing::ControlTip(GetDlgItem(dialog, IDC_CHOOSE_DIRECTORY)),
              L"Choose the folder where received files are stored");
}

// Escape, pressed in a dialog the program opened, and what closing it left behind.
struct Escaped {
    std::vector<WORD> templates;  // the dialogs Escape ended, innermost first
};

// A dialog that Escape left open is cancelled by its command, so the test fails rather
// than waits.
void PressEscapeAndRecord(HWND dialog, WORD templateId, Escaped& escaped) {
    platform_testing::PressKey(dialog, VK_ESCAPE);
    if (platform_testing::DialogEndCode(dialog, nullptr) || !IsWindowVisible(dialog))
        escaped.templates.push_back(templateId);
    else
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
}

TEST_F(MainDialogTest, EscapeClosesTheSelectionDialogAndTheFileBrowserAsTheirCancel) {
    std::string folder = std::string(std::getenv("HOME")) + "/escape-browse/";
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "chosen.txt") << "x";
    browsePath = std::wstring(folder.begin(), folder.end());
    Escaped escaped;
    platform_testing::SetDialogHook([&](HWND shown, WORD templateId) {
        if (templateId == IDD_SELECTION) {
            SendMessageW(shown, WM_COMMAND, MAKEWPARAM(IDC_ADD, BN_CLICKED), 0);
            PressEscapeAndRecord(shown, templateId, escaped);
        } else if (templateId == IDD_BROWSER) {
            // Marked, then Escape: Cancel adds nothing.
            HWND list = GetDlgItem(shown, IDC_BROWSER_LIST);
            ASSERT_GT(SendMessageW(list, LB_GETCOUNT, 0, 0), 0);
            SendMessageW(list, LB_SETSEL, TRUE, 0);
            PressEscapeAndRecord(shown, templateId, escaped);
        }
    });
    Command(IDC_CHOOSE_FILES);
    EXPECT_EQ(escaped.templates, (std::vector<WORD>{IDD_BROWSER, IDD_SELECTION}));
    EXPECT_TRUE(appState.selection.empty());
    EXPECT_EQ(appState.selectedFiles, 0);
    std::wstring lastFile;
    EXPECT_FALSE(StoredSetting(L"LastFile", lastFile)) << "only Ok remembers the folder";
    EXPECT_TRUE(IsWindow(dialog));
}

TEST_F(MainDialogTest, EscapeClosesTheDirectoryChooserAsItsCancel) {
    const std::wstring before = Text(IDC_STORE_PATH);
    Escaped escaped;
    platform_testing::SetDialogHook([&](HWND shown, WORD templateId) {
        if (templateId != IDD_CHOOSER) return;
        // A folder selected, then Escape: Cancel keeps the store path.
        HWND tree = GetDlgItem(shown, IDC_DIRECTORY_TREE);
        HTREEITEM first = HTREEITEM(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
        if (first != nullptr) SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, LPARAM(first));
        PressEscapeAndRecord(shown, templateId, escaped);
    });
    Command(IDC_CHOOSE_DIRECTORY);
    EXPECT_EQ(escaped.templates, (std::vector<WORD>{IDD_CHOOSER}));
    EXPECT_EQ(Text(IDC_STORE_PATH), before);
    std::wstring directory;
    EXPECT_FALSE(StoredSetting(L"Directory", directory));
}

TEST_F(MainDialogTest, EscapeCancelsTheAnalysisDialog) {
    std::string file = std::string(std::getenv("HOME")) + "/escape-analysis.txt";
    std::ofstream(file) << "x";
    Escaped escaped;
    platform_testing::SetDialogHook([&](HWND shown, WORD templateId) {
        if (templateId == IDD_ANALYSIS) PressEscapeAndRecord(shown, templateId, escaped);
    });
    std::atomic<bool> done{false};
    bool cancelled = false;
    std::thread sender([&] {
        cancelled = RunAnalysis(dialog, {file}) == nullptr;
        done.store(true);
    });
    EXPECT_TRUE(platform_testing::PumpUntil([&] { return done.load(); }, 60000));
    sender.join();
    EXPECT_EQ(escaped.templates, (std::vector<WORD>{IDD_ANALYSIS}));
    EXPECT_TRUE(cancelled) << "Escape is Cancel: no send list";
    EXPECT_TRUE(appState.stopRequested.load());
    appState.stopRequested.store(false);
}

}  // namespace
