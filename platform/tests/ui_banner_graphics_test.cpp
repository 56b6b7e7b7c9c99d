// What the banner asks of the layer: device contexts, the screen's size, the client
// area on the screen, the cache folder and the limit on picture files.
#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QStandardPaths>

#include <string>

#include "platform/aygshell.h"
#include "platform/ui_internal.h"
#include "platform/wingdi.h"

namespace {

// Calls the layer's graphics and shell functions on real objects and compares the answers with
// what Qt reports or with a second call of the layer. The device context and coordinate tests
// build a popup dialog with a single label, then destroy it to see that its handle is refused
// afterwards. The folder and picture tests need no window, but they work on real files in the
// user's cache and home folders.
const DialogItemTemplate items[] = {{30, CONTROL_STATIC_TEXT, 0, L"Label", 10, 20, 50, 8, 0}};
const DLGTEMPLATE withLabel = {931, WS_POPUP, L"Contexts", 80, 60, L"MS Shell Dlg", 8, items, 1};

INT_PTR Proc(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

TEST(UiDeviceContexts, AWindowsContextGivesItsFontsMetricsUntilReleased) {
    HWND dialog = CreateDialogIndirectParamW(nullptr, &withLabel, nullptr, Proc, 0);
    HDC context = GetDC(dialog);
    ASSERT_NE(context, nullptr);
    TEXTMETRICW fromContext{}, fromWindow{};
    ASSERT_TRUE(GetTextMetricsW(context, &fromContext));
    ASSERT_TRUE(GetWindowTextMetrics(dialog, &fromWindow));
    EXPECT_EQ(fromContext.tmHeight, fromWindow.tmHeight);
    EXPECT_EQ(fromContext.tmDescent, fromWindow.tmDescent);
    EXPECT_GT(fromContext.tmHeight, 0);
    EXPECT_EQ(ReleaseDC(dialog, context), 1);
    // The first release ended the context, so a second one reports 0 and the metrics call below
    // fails without a font to measure.
    EXPECT_EQ(ReleaseDC(dialog, context), 0);
    EXPECT_FALSE(GetTextMetricsW(context, &fromContext));

    // A null window asks for the screen's own context, which is released with the same null
    // window.
    HDC screen = GetDC(nullptr);
    EXPECT_FALSE(GetTextMetricsW(screen, &fromContext)) << "the screen shows no font";
    ReleaseDC(nullptr, screen);
    DestroyWindow(dialog);
    EXPECT_EQ(GetDC(dialog), nullptr);
}

TEST(UiDeviceContexts, TheScreenSizeIsThePrimaryScreensInPixels) {
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    // Qt gives the geometry in device-independent pixels, while the layer answers in physical
    // ones: 1280 by 720 at a ratio of 1.5 must be reported as 1920 by 1080.
    QSize pixels = screen->geometry().size() * screen->devicePixelRatio();
    EXPECT_EQ(GetDeviceCaps(nullptr, HORZRES), pixels.width());
    EXPECT_EQ(GetDeviceCaps(nullptr, VERTRES), pixels.height());
    // An index the layer does not know gives 0.
    EXPECT_EQ(GetDeviceCaps(nullptr, 4242), 0);
}

// A dialog's client area is the area above its menu bar where its controls are, so its
// origin on the screen is the controls' origin.
TEST(UiDeviceContexts, ClientPointsMapToTheScreenWhereTheControlsAre) {
    HWND dialog = CreateDialogIndirectParamW(nullptr, &withLabel, nullptr, Proc, 0);
    HWND label = GetDlgItem(dialog, 30);
    RECT labelOnScreen{};
    ASSERT_TRUE(GetWindowRect(label, &labelOnScreen));
    // Qt's geometry is relative to the parent widget, which makes its corner a client point.
    // ClientToScreen changes the point in place, and the result must be the corner GetWindowRect
    // gave for the label.
    QRect place = ui::FindWindow(label)->widget->geometry();
    POINT point{place.left(), place.top()};
    ASSERT_TRUE(ClientToScreen(dialog, &point));
    EXPECT_EQ(point.x, labelOnScreen.left);
    EXPECT_EQ(point.y, labelOnScreen.top);
    DestroyWindow(dialog);
    EXPECT_FALSE(ClientToScreen(dialog, &point));
}

TEST(UiShellFolders, TheCacheFolderIsTheUsersAndIsMadeOnRequest) {
    QString expected = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
                       QStringLiteral("/Larkspur/PelicanCourier");
    // A folder left by an earlier run would make the check that FALSE creates nothing fail.
    QDir(expected).removeRecursively();
    WCHAR path[MAX_PATH];
    ASSERT_TRUE(SHGetSpecialFolderPathW(nullptr, path, CSIDL_INTERNET_CACHE, FALSE));
    EXPECT_EQ(QString::fromWCharArray(path), expected);
    EXPECT_FALSE(QDir(expected).exists()) << "made only when asked";
    ASSERT_TRUE(SHGetSpecialFolderPathW(nullptr, path, CSIDL_INTERNET_CACHE, TRUE));
    EXPECT_TRUE(QDir(expected).exists());
    // Even with the flag to create it, a folder other than the cache is refused.
    EXPECT_FALSE(SHGetSpecialFolderPathW(nullptr, path, 0x0005, TRUE)) << "no other folder";
}

// Pictures of up to 4096 by 4096 pixels load; one more row is refused.
TEST(UiImages, PictureFilesOverTheirPixelLimitAreRefused) {
    std::string home = QDir::homePath().toStdString();
    for (int height : {4096, 4097}) {
        // One byte per pixel keeps the larger picture near 16 MB. The colour table needs its
        // single entry before the picture is filled with index 0.
        QImage picture(4096, height, QImage::Format_Indexed8);
        picture.setColorCount(1);
        picture.setColor(0, qRgb(0, 128, 128));
        picture.fill(0);
        std::string path = home + "/large-" + std::to_string(height);
        ASSERT_TRUE(picture.save(QString::fromStdString(path), "PNG"));
        HBITMAP bitmap = SHLoadImageFile(std::wstring(path.begin(), path.end()).c_str());
        // The limit is inclusive: 4096 rows load and 4097 give null. A loaded bitmap belongs to
        // the caller and has to be deleted.
        EXPECT_EQ(bitmap != nullptr, height == 4096) << height;
        if (bitmap != nullptr) DeleteObject(bitmap);
    }
}

}  // namespace
