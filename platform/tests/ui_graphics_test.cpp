// Resources, image lists, file icons, pictures from files, fonts and the link opener.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QStandardPaths>

#include "platform/aygshell.h"
#include "platform/commctrl.h"
#include "platform/tests/support/test_resources.h"
#include "platform/ui_internal.h"

namespace {

// Checks the resource, picture, icon, font and link functions of the platform layer, each through
// its return values and the data it hands back. The tests share no variables and make the handles
// they need themselves. Resource lookups go through layerTestResources, while the icon and picture
// file tests first write small files into the home directory. Several tests use a handle again
// after it has been destroyed and expect zero, null or -1 from it.
TEST(UiResources, LoadStringCopiesWhatFitsAndFindsTemplatesByNumber) {
    WCHAR text[6];
    // Room for 6 means five characters and the terminator: the 13 characters of the string are cut
    // to "Recep", and the return value counts only what was copied.
    EXPECT_EQ(LoadStringW(&layerTestResources, TEST_STRING_GREETING, text, 6), 5);
    EXPECT_STREQ(text, L"Recep");
    WCHAR whole[140];
    EXPECT_EQ(LoadStringW(&layerTestResources, TEST_STRING_GREETING, whole, 140), 13);
    EXPECT_STREQ(whole, L"Recepient IP:");
    // The buffer still holds the earlier string, so the empty result shows that a failed lookup
    // clears it.
    EXPECT_EQ(LoadStringW(&layerTestResources, 9999, whole, 140), 0);
    EXPECT_STREQ(whole, L"");

    HRSRC found = FindResourceW(&layerTestResources, MAKEINTRESOURCEW(TEST_DIALOG), RT_DIALOG);
    ASSERT_NE(found, nullptr);
    auto* dialog = static_cast<const DLGTEMPLATE*>(LoadResource(&layerTestResources, found));
    EXPECT_EQ(dialog->id, TEST_DIALOG);
    EXPECT_EQ(FindResourceW(&layerTestResources, MAKEINTRESOURCEW(4242), RT_DIALOG), nullptr);
    EXPECT_NE(FindMenuBarTemplate(&layerTestResources, TEST_MENU_BAR), nullptr);
    EXPECT_EQ(FindMenuTemplate(&layerTestResources, 4242), nullptr);
}

TEST(UiImages, FolderPictureIsCutIntoFourImagesWithWhiteTransparent) {
    HIMAGELIST folders = ImageList_LoadImage(&layerTestResources, MAKEINTRESOURCEW(TEST_PICTURE_STRIP), 13, 3,
                                             RGB(255, 255, 255), IMAGE_BITMAP, LR_DEFAULTCOLOR);
    ASSERT_NE(folders, nullptr);
    EXPECT_EQ(ImageList_GetImageCount(folders), 4);
    QImage source = ui::PictureImage(&layerTestResources, TEST_PICTURE_STRIP).convertToFormat(QImage::Format_ARGB32);
    // Without this flag the test would pass on a strip with no white pixel at all, as the alpha
    // check would never run.
    bool sawWhite = false;
    // Image index begins at column index * 13 of the strip, so column 5 of image 2 is compared
    // with column 31 of the source. The mask drops the source's alpha, and white there must have
    // become fully transparent.
    for (int index = 0; index < 4; ++index) {
        QImage image = ui::ImageAt(folders, index);
        ASSERT_EQ(image.width(), 13);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < 13; ++x)
                if ((source.pixel(index * 13 + x, y) & 0xFFFFFF) == 0xFFFFFF) {
                    sawWhite = true;
                    EXPECT_EQ(qAlpha(image.pixel(x, y)), 0);
                }
    }
    EXPECT_TRUE(sawWhite) << "the picture has a white background to make transparent";
    EXPECT_TRUE(ImageList_Destroy(folders));
    EXPECT_EQ(ImageList_GetImageCount(folders), 0);
    EXPECT_EQ(ImageList_LoadImage(&layerTestResources, MAKEINTRESOURCEW(4242), 13, 3, 0, IMAGE_BITMAP, 0), nullptr);
}

// Embedded pictures are read by the reader their first bytes name; bytes that name no
// format are still detected, and bytes that are no picture give a null image.
TEST(UiImages, EmbeddedPicturesAreReadByTheFormatTheirBytesName) {
    // Writes a 5 by 3 picture of one colour in the given format and returns the bytes. The length
    // is passed on explicitly because encoded data contains zero bytes.
    auto encoded = [](const char* format) {
        QImage image(5, 3, QImage::Format_ARGB32);
        image.fill(qRgba(10, 200, 30, 255));
        QByteArray bytes;
        QBuffer device(&bytes);
        device.open(QIODevice::WriteOnly);
        image.save(&device, format);
        return std::string(bytes.constData(), size_t(bytes.size()));
    };
    // The format named and the success of decoding are separate columns because a signature alone
    // is enough for a name but not for a picture.
    struct Row {
        const char* what;
        std::string bytes;
        const char* format;  // what PictureFormatOf names, null for none
        bool decodes;
    };
    std::string png = encoded("PNG");
    // A PNG signature is 8 bytes long: the first 12 bytes still name the format, although nothing
    // can be decoded from them, and the first 7 do not.
    const Row rows[] = {
        {"a PNG", png, "PNG", true},
        {"a BMP", encoded("BMP"), "BMP", true},
        {"a GIF's signature", "GIF89a", "GIF", false},
        {"a JPEG's signature", "\xff\xd8\xff\xe0", "JPEG", false},
        {"a PNG cut after its signature", png.substr(0, 12), "PNG", false},
        {"a PNG's signature one byte short", png.substr(0, 7), nullptr, false},
        {"text", "not a picture", nullptr, false},
        {"nothing", "", nullptr, false},
    };
    for (const Row& row : rows) {
        auto bytes = reinterpret_cast<const unsigned char*>(row.bytes.data());
        const char* format = ui::PictureFormatOf(bytes, row.bytes.size());
        EXPECT_STREQ(format, row.format) << row.what;
        QImage image = ui::DecodePicture(bytes, row.bytes.size());
        EXPECT_EQ(!image.isNull(), row.decodes) << row.what;
        if (row.decodes) {
            EXPECT_EQ(image.size(), QSize(5, 3)) << row.what;
            // The last pixel of the 5 by 3 picture. Red 10, green 200 and blue 30 are 0A, C8 and
            // 1E in hexadecimal, and the mask removes the alpha byte.
            EXPECT_EQ(image.pixel(4, 2) & 0xFFFFFF, 0x0AC81Eu) << row.what;
        }
    }
    // A null pointer is refused even when the length passed with it is not zero.
    EXPECT_TRUE(ui::DecodePicture(nullptr, 10).isNull());
    EXPECT_EQ(ui::PictureFormatOf(nullptr, 10), nullptr);
}

TEST(UiImages, EveryPathGetsASmallIconAndItsOwnSlot) {
    std::string home = QDir::homePath().toStdString();
    std::string file = home + "/notes.txt";
    // An empty file is enough, as the path only has to exist.
    std::FILE* out = std::fopen(file.c_str(), "w");
    ASSERT_NE(out, nullptr);
    std::fclose(out);
    // A directory, an ordinary file and a path that does not exist: the last must get an icon too.
    // The paths are widened byte by byte, which is right only for ASCII names.
    struct Case {
        std::wstring path;
        DWORD attributes;
    } cases[] = {
        {std::wstring(home.begin(), home.end()), FILE_ATTRIBUTE_DIRECTORY_FOR_SHELL},
        {std::wstring(file.begin(), file.end()), 0},
        {L"/no/such/path", 0xFFFFFFFFu},
    };
    int side = GetSystemMetrics(SM_CXSMICON);
    // Starts with no images, so the first icon added takes index 0.
    HIMAGELIST list = ImageList_Create(side, GetSystemMetrics(SM_CYSMICON), ILC_COLORDDB | ILC_MASK, 0, 1);
    for (int i = 0; i < 3; ++i) {
        SHFILEINFOW info{};
        ASSERT_NE(SHGetFileInfoW(cases[i].path.c_str(), cases[i].attributes, &info, sizeof info,
                                 SHGFI_SYSICONINDEX | SHGFI_ICON | SHGFI_SMALLICON),
                  0u);
        ASSERT_NE(info.hIcon, nullptr);
        // An index of -1 appends, and the return value is the new slot, which must match the
        // path's place in cases.
        EXPECT_EQ(ImageList_ReplaceIcon(list, -1, info.hIcon), i) << "image i is the icon of path i";
        EXPECT_TRUE(DestroyIcon(info.hIcon));
        EXPECT_EQ(ImageList_ReplaceIcon(list, -1, info.hIcon), -1) << "a destroyed icon is not copied";
    }
    // Six calls were made to add an icon, but the three with a destroyed one added nothing.
    EXPECT_EQ(ImageList_GetImageCount(list), 3);
    EXPECT_EQ(ui::ImageAt(list, 2).width(), side);
    ImageList_Destroy(list);
}

TEST(UiImages, PictureFilesLoadWhenTheyAreImagesOnly) {
    std::string home = QDir::homePath().toStdString();
    QImage banner(30, 20, QImage::Format_RGB32);
    banner.fill(Qt::red);
    std::string picture = home + "/banner";  // no extension, as the downloaded banner
    // The format is given explicitly because Qt would otherwise pick it from the extension, and
    // this name has none.
    ASSERT_TRUE(banner.save(QString::fromStdString(picture), "PNG"));
    HBITMAP bitmap = SHLoadImageFile(std::wstring(picture.begin(), picture.end()).c_str());
    ASSERT_NE(bitmap, nullptr);
    BITMAP size{};
    // GetObjectW returns the number of bytes it filled in, so the structure's full size means
    // success and 0 a handle that is gone.
    EXPECT_EQ(GetObjectW(bitmap, sizeof size, &size), int(sizeof size));
    EXPECT_EQ(size.bmWidth, 30);
    EXPECT_EQ(size.bmHeight, 20);
    EXPECT_TRUE(DeleteObject(bitmap));
    EXPECT_EQ(GetObjectW(bitmap, sizeof size, &size), 0);

    // This file exists but holds text, which is a different failure from the missing path checked
    // last.
    std::string text = home + "/not-a-picture";
    std::FILE* out = std::fopen(text.c_str(), "w");
    std::fputs("<html>404</html>", out);
    std::fclose(out);
    EXPECT_EQ(SHLoadImageFile(std::wstring(text.begin(), text.end()).c_str()), nullptr);
    EXPECT_EQ(SHLoadImageFile(L"/no/such/banner"), nullptr);
}

TEST(UiFonts, DescriptionsRoundTripAndControlsShareTheirDialogsFont) {
    LOGFONTW bold{};
    // A negative lfHeight gives the character height in pixels, so -11 has to become a Qt font
    // with a pixel size of 11.
    bold.lfHeight = -11;
    bold.lfWeight = FW_BOLD;
    HFONT font = CreateFontIndirectW(&bold);
    LOGFONTW back{};
    EXPECT_EQ(GetObjectW(font, sizeof back, &back), int(sizeof back));
    EXPECT_EQ(back.lfHeight, -11);
    EXPECT_EQ(back.lfWeight, FW_BOLD);
    EXPECT_EQ(ui::FontOf(font).pixelSize(), 11);
    EXPECT_TRUE(ui::FontOf(font).bold());

    const DialogItemTemplate items[] = {{30, CONTROL_STATIC_TEXT, 0, L"Title", 0, 0, 50, 8, 0}};
    const DLGTEMPLATE withLabel = {930, WS_POPUP, L"Fonts", 60, 20, L"MS Shell Dlg", 8, items, 1};
    HWND dialog = CreateDialogIndirectParamW(
        nullptr, &withLabel, nullptr,
        [](HWND, UINT message, WPARAM, LPARAM) -> INT_PTR { return message == WM_INITDIALOG; }, 0);
    HWND label = GetDlgItem(dialog, 30);
    HFONT dialogFont = HFONT(SendMessageW(dialog, WM_GETFONT, 0, 0));
    EXPECT_NE(dialogFont, nullptr);
    // Compares handles, not descriptions: the label must report the very font of its dialog.
    EXPECT_EQ(HFONT(SendMessageW(label, WM_GETFONT, 0, 0)), dialogFont);
    EXPECT_EQ(GetObjectW(dialogFont, sizeof back, &back), int(sizeof back));
    EXPECT_LT(back.lfHeight, 0) << "a character height in pixels";
    // Sets the font of the label alone and expects the same handle back, in place of the inherited
    // one.
    SendMessageW(label, WM_SETFONT, WPARAM(font), TRUE);
    EXPECT_EQ(HFONT(SendMessageW(label, WM_GETFONT, 0, 0)), font);

    TEXTMETRICW metrics{};
    EXPECT_TRUE(GetWindowTextMetrics(dialog, &metrics));
    EXPECT_GT(metrics.tmHeight, metrics.tmDescent);
    EXPECT_GT(metrics.tmAveCharWidth, 0);
    DestroyWindow(dialog);
    // The structure still holds the earlier numbers, so only the return value tells that the
    // window has gone.
    EXPECT_FALSE(GetWindowTextMetrics(dialog, &metrics));
}

TEST(UiShell, OnlyWebLinksAreOpened) {
    // Covers local paths, other schemes, an empty link and a web scheme with no host after it;
    // each must be turned down before anything is opened.
    const wchar_t* refused[] = {L"file:///etc/passwd", L"/usr/bin/xterm",      L"javascript:alert(1)", L"", L"http://",
                                L"ftp://example.com/", L"mailto:a@example.com"};
    for (const wchar_t* link : refused) {
        SHELLEXECUTEINFOW info{};
        info.cbSize = sizeof info;
        info.lpVerb = L"open";
        info.lpFile = link;
        EXPECT_FALSE(ShellExecuteExW(&info)) << std::string(link, link + wcslen(link));
    }
    EXPECT_FALSE(ShellExecuteExW(nullptr));
}

}  // namespace
