// Pictures and type: image lists, icons (also the shell's file icons), bitmaps loaded
// from files, fonts and their metrics, and the wait cursor.
#include <QApplication>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImageReader>
#include <QStyle>

#include "platform/ui_internal.h"

namespace ui {

namespace {

// All user-interface thread only.
std::map<uintptr_t, ImageList> imageLists;
// Handle numbers come from one counter shared by these maps, so a number is found in at most one
// of them. DeleteObject and GetObjectW rely on this when they try a number in several maps without
// knowing its kind.
std::map<uintptr_t, QImage> icons;
std::map<uintptr_t, QImage> bitmaps;
std::map<uintptr_t, LOGFONTW> fonts;
// Null until LoadCursorW is first asked for the wait cursor; the number it then gets is kept for
// later calls, so SetCursor can recognise it by comparison.
HCURSOR waitCursor = nullptr;
// The most pixels a picture file may have: 4096 by 4096, 64 MiB decoded.
constexpr int64_t PICTURE_FILE_MAX_PIXELS = int64_t(4096) * 4096;
HCURSOR shownCursor = nullptr;

// The face the program's texts ask for stands for the desktop's own font.
bool IsDialogFace(const QString& face) {
    // The prefix test also takes in longer names such as "MS Shell Dlg 2".
    return face.isEmpty() || face.startsWith(QStringLiteral("MS Shell Dlg"), Qt::CaseInsensitive);
}

// The shape is kept, so the result can be smaller than asked on one side: a 32 by 16 picture
// fitted to 16 by 16 comes out 16 by 8, without padding.
QImage FitTo(const QImage& image, int width, int height) {
    if (image.width() == width && image.height() == height) return image;
    return image.scaled(width, height, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

}  // namespace

// The pointer leads into the map: adding other lists leaves it valid, destroying this list does
// not. Use it on the user-interface thread and do not keep it.
ImageList* FindImageList(HIMAGELIST handle) {
    auto found = imageLists.find(NumberOf(handle));
    return found == imageLists.end() ? nullptr : &found->second;
}

// Returned by value, so the picture stays usable after its list is destroyed.
QImage ImageAt(HIMAGELIST list, int index) {
    ImageList* images = FindImageList(list);
    if (images == nullptr || index < 0 || index >= int(images->images.size())) return QImage();
    return images->images[size_t(index)];
}

QImage BitmapImage(HBITMAP bitmap) {
    auto found = bitmaps.find(NumberOf(bitmap));
    return found == bitmaps.end() ? QImage() : found->second;
}

// lfHeight negative: the characters' height in pixels; positive: the whole cell's.
QFont FontOf(HFONT handle) {
    // A null, deleted or unknown handle gives the application's font, so callers need not check
    // the handle first.
    auto found = fonts.find(NumberOf(handle));
    QFont font = QApplication::font();
    if (found == fonts.end()) return font;
    const LOGFONTW& description = found->second;
    QString face = QString::fromWCharArray(description.lfFaceName);
    if (!IsDialogFace(face)) font.setFamily(face);
    if (description.lfHeight < 0) {
        font.setPixelSize(int(-description.lfHeight));
    } else if (description.lfHeight > 0) {
        // The cell's height is only known once the font is measured, so the wanted height is tried
        // as the character size and then scaled by the result. For 20, a font whose cell measures
        // 25 is set to 20 * 20 / 25 = 16, which brings its cell to about 20. The lower bound of 1
        // is there because a pixel size must be above zero.
        font.setPixelSize(int(description.lfHeight));
        int cell = QFontMetrics(font).height();
        if (cell > 0) font.setPixelSize(std::max(1, int(description.lfHeight) * int(description.lfHeight) / cell));
    }
    // Weights are reduced to two: 500 shows as normal, 600 and up as bold.
    font.setWeight(description.lfWeight >= 600 ? QFont::Bold : QFont::Normal);
    return font;
}

HFONT NewFont(const QFont& font) {
    LOGFONTW description{};
    // QFontInfo gives the size in pixels even for a font set in points, where QFont itself reports
    // -1. The minus sign marks it as a character height, so FontOf takes it as it is, without the
    // cell scaling.
    description.lfHeight = -LONG(QFontInfo(font).pixelSize());
    description.lfWeight = font.bold() ? FW_BOLD : FW_NORMAL;
    // At most 31 characters are copied, so the zeroed last element stays as the terminator.
    std::wstring face = font.family().toStdWString().substr(0, 31);
    std::copy(face.begin(), face.end(), description.lfFaceName);
    HFONT handle = HandleOf<HFONT>(NewHandleNumber());
    fonts[NumberOf(handle)] = description;
    return handle;
}

// May return null, which FontOf turns into the application's font.
HFONT WindowFont(const Window& window) {
    if (window.font != nullptr) return window.font;
    std::shared_ptr<Window> dialog = FindWindow(window.parent);
    return dialog != nullptr ? dialog->font : nullptr;
}

}  // namespace ui

using namespace ui;

HIMAGELIST ImageList_Create(int width, int height, UINT /*flags*/, int /*initial*/, int /*grow*/) {
    return OnUiThread<HIMAGELIST>(nullptr, [&]() -> HIMAGELIST {
        if (width <= 0 || height <= 0) return nullptr;
        HIMAGELIST handle = HandleOf<HIMAGELIST>(NewHandleNumber());
        imageLists[NumberOf(handle)] = ImageList{width, height, {}};
        return handle;
    });
}

int ImageList_ReplaceIcon(HIMAGELIST list, int index, HICON icon) {
    return OnUiThread<int>(-1, [&] {
        ImageList* images = FindImageList(list);
        auto found = icons.find(NumberOf(icon));
        if (images == nullptr || found == icons.end()) return -1;
        // The list stores its own fitted picture, so the icon can be destroyed right afterwards.
        QImage image = FitTo(found->second, images->width, images->height);
        // Index -1 appends and returns the new position; any other index must name an existing
        // entry, which is replaced.
        if (index == -1) {
            images->images.push_back(image);
            return int(images->images.size()) - 1;
        }
        if (index < 0 || index >= int(images->images.size())) return -1;
        images->images[size_t(index)] = image;
        return index;
    });
}

HIMAGELIST ImageList_LoadImage(HINSTANCE instance, LPCWSTR pictureName, int width, int /*grow*/, DWORD mask,
                               UINT /*type*/, UINT /*flags*/) {
    return OnUiThread<HIMAGELIST>(nullptr, [&]() -> HIMAGELIST {
        // The name pointer carries a resource number, not text, so it is never read through.
        QImage picture = PictureImage(instance, WORD(UINT_PTR(pictureName)));
        if (picture.isNull() || width <= 0) return nullptr;
        // The loop below reads each pixel as a 32-bit QRgb and writes alpha, so the format must be
        // fixed first.
        picture = picture.convertToFormat(QImage::Format_ARGB32);
        if (mask != CLR_DEFAULT) {
            // The mask holds red in its lowest byte, then green, then blue: 0x000000FF is pure
            // red. With CLR_DEFAULT no colour is cleared and the picture keeps its own
            // transparency.
            QRgb transparent = qRgb(int(mask & 0xFF), int((mask >> 8) & 0xFF), int((mask >> 16) & 0xFF));
            for (int y = 0; y < picture.height(); ++y) {
                auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
                for (int x = 0; x < picture.width(); ++x)
                    if ((line[x] & 0xFFFFFF) == (transparent & 0xFFFFFF)) line[x] = qRgba(0, 0, 0, 0);
            }
        }
        ImageList images{width, picture.height(), {}};
        // The strip is cut into whole pictures only: 70 pixels at width 16 give four, starting at
        // 0, 16, 32 and 48, and the last 6 columns are dropped.
        for (int x = 0; x + width <= picture.width(); x += width)
            images.images.push_back(picture.copy(x, 0, width, picture.height()));
        HIMAGELIST handle = HandleOf<HIMAGELIST>(NewHandleNumber());
        imageLists[NumberOf(handle)] = std::move(images);
        return handle;
    });
}

int ImageList_GetImageCount(HIMAGELIST list) {
    return OnUiThread<int>(0, [&] {
        ImageList* images = FindImageList(list);
        return images != nullptr ? int(images->images.size()) : 0;
    });
}

// Windows hold the list's number, not a pointer, so one still showing it afterwards gets null
// images from ImageAt.
BOOL ImageList_Destroy(HIMAGELIST list) {
    return OnUiThread<BOOL>(FALSE, [&] { return imageLists.erase(NumberOf(list)) != 0 ? TRUE : FALSE; });
}

BOOL DestroyIcon(HICON icon) {
    return OnUiThread<BOOL>(FALSE, [&] { return icons.erase(NumberOf(icon)) != 0 ? TRUE : FALSE; });
}

UINT_PTR SHGetFileInfoW(LPCWSTR path, DWORD attributes, SHFILEINFOW* info, UINT size, UINT flags) {
    return OnUiThread<UINT_PTR>(0, [&]() -> UINT_PTR {
        // Only requests for an icon are answered; a structure smaller than expected is refused
        // before anything is written to it.
        if (info == nullptr || size < sizeof(SHFILEINFOW) || (flags & SHGFI_ICON) == 0) return 0;
        QFileIconProvider provider;
        QFileInfo file(ToQString(path));
        // A path that cannot be read has no attributes (all bits set): a generic icon.
        bool unknown = attributes == 0xFFFFFFFFu;
        bool directory = !unknown && (attributes & FILE_ATTRIBUTE_DIRECTORY_FOR_SHELL) != 0;
        QIcon icon;
        // A file that exists gets its own icon; otherwise the attributes alone choose between a
        // folder and a plain file, first from the provider, then from the style.
        if (!unknown && file.exists()) icon = provider.icon(file);
        if (icon.isNull())
            icon = provider.icon(directory ? QAbstractFileIconProvider::Folder : QAbstractFileIconProvider::File);
        if (icon.isNull())
            icon = QApplication::style()->standardIcon(directory ? QStyle::SP_DirIcon : QStyle::SP_FileIcon);
        int side = QApplication::style()->pixelMetric(QStyle::PM_SmallIconSize);
        QImage image = icon.pixmap(side, side).toImage();
        // The handle must stand for a real image even when no icon could be drawn, so a
        // transparent square takes its place.
        if (image.isNull()) {
            image = QImage(side, side, QImage::Format_ARGB32);
            image.fill(Qt::transparent);
        }
        HICON handle = HandleOf<HICON>(NewHandleNumber());
        icons[NumberOf(handle)] = image;
        // The icon stays in the map until the caller passes it to DestroyIcon.
        info->hIcon = handle;
        info->iIcon = 0;
        info->dwAttributes = unknown ? 0 : attributes;
        return 1;
    });
}

HBITMAP SHLoadImageFile(LPCWSTR path) {
    return OnUiThread<HBITMAP>(nullptr, [&]() -> HBITMAP {
        QImageReader reader(ToQString(path));
        QByteArray format = reader.format().toLower();
        if (format != "png" && format != "jpeg" && format != "jpg" && format != "gif" && format != "bmp")
            return nullptr;
        // A picture file may come from outside (the banner's): one that claims more pixels
        // than a picture on a screen needs is refused before anything is allocated for it.
        QSize claimed = reader.size();
        // The product is taken in 64 bits, as two large int sides could overflow. 4096 by 4096 is
        // just allowed, 5000 by 4000 is refused, and so is a file whose size the reader cannot
        // tell beforehand.
        if (!claimed.isValid() || claimed.isEmpty() ||
            int64_t(claimed.width()) * claimed.height() > PICTURE_FILE_MAX_PIXELS)
            return nullptr;
        QImage image = reader.read();
        if (image.isNull()) return nullptr;
        HBITMAP handle = HandleOf<HBITMAP>(NewHandleNumber());
        bitmaps[NumberOf(handle)] = image;
        return handle;
    });
}

BOOL DeleteObject(HANDLE object) {
    return OnUiThread<BOOL>(FALSE, [&] {
        uintptr_t number = NumberOf(object);
        // Both maps are tried and the counts added; icons and image lists have their own destroy
        // calls and give FALSE here.
        return bitmaps.erase(number) + fonts.erase(number) != 0 ? TRUE : FALSE;
    });
}

HFONT CreateFontIndirectW(const LOGFONTW* font) {
    return OnUiThread<HFONT>(nullptr, [&]() -> HFONT {
        if (font == nullptr) return nullptr;
        HFONT handle = HandleOf<HFONT>(NewHandleNumber());
        LOGFONTW copy = *font;
        // FontOf reads the name up to its terminator, so a name filling the whole array is cut to
        // 31 characters.
        copy.lfFaceName[31] = L'\0';
        fonts[NumberOf(handle)] = copy;
        return handle;
    });
}

int GetObjectW(HANDLE object, int size, void* out) {
    return OnUiThread<int>(0, [&] {
        uintptr_t number = NumberOf(object);
        if (auto font = fonts.find(number); font != fonts.end()) {
            // Without an output buffer the call only tells the size needed.
            if (out == nullptr) return int(sizeof(LOGFONTW));
            if (size < int(sizeof(LOGFONTW))) return 0;
            *static_cast<LOGFONTW*>(out) = font->second;
            return int(sizeof(LOGFONTW));
        }
        if (auto bitmap = bitmaps.find(number); bitmap != bitmaps.end()) {
            if (out == nullptr) return int(sizeof(BITMAP));
            if (size < int(sizeof(BITMAP))) return 0;
            *static_cast<BITMAP*>(out) = BITMAP{bitmap->second.width(), bitmap->second.height()};
            return int(sizeof(BITMAP));
        }
        return 0;
    });
}

BOOL GetWindowTextMetrics(HWND window, TEXTMETRICW* metrics) {
    return OnUiThread<BOOL>(FALSE, [&]() -> BOOL {
        std::shared_ptr<Window> found = FindWindow(window);
        if (found == nullptr || metrics == nullptr) return FALSE;
        QFontMetrics measure(FontOf(WindowFont(*found)));
        // The average is taken over 52 letters and rounded to the nearest pixel: a width of 338
        // gives 338 / 26 = 13, then (13 + 1) / 2 = 7 for a true 6.5.
        int letters = measure.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
        metrics->tmHeight = measure.height();
        metrics->tmDescent = measure.descent();
        // Some fonts report a negative leading, which is raised to zero.
        metrics->tmExternalLeading = std::max(0, measure.leading());
        metrics->tmAveCharWidth = (letters / 26 + 1) / 2;
        return TRUE;
    });
}

int GetSystemMetrics(int index) {
    return OnUiThread<int>(0, [&] {
        switch (index) {
            case SM_CXSMICON:
            case SM_CYSMICON: return QApplication::style()->pixelMetric(QStyle::PM_SmallIconSize);
            case SM_CXDLGFRAME: return 3;  // the handheld's dialog frame
        }
        return 0;
    });
}

HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name) {
    return OnUiThread<HCURSOR>(nullptr, [&]() -> HCURSOR {
        // Only the system's wait cursor is known, asked for with a null instance; other requests
        // get null.
        if (instance != nullptr || name != IDC_WAIT) return nullptr;
        if (waitCursor == nullptr) waitCursor = HandleOf<HCURSOR>(NewHandleNumber());
        return waitCursor;
    });
}

HCURSOR SetCursor(HCURSOR cursor) {
    return OnUiThread<HCURSOR>(nullptr, [&]() -> HCURSOR {
        // Override cursors form a stack, so setting the wait cursor again while it shows pushes
        // nothing, and a single null takes it off. Returning the previous cursor lets calls nest:
        // an inner caller gets the wait cursor back, sets it again, and it stays until the outer
        // caller restores null.
        HCURSOR previous = shownCursor;
        if (cursor != nullptr && cursor == waitCursor && shownCursor == nullptr)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else if (cursor == nullptr && shownCursor != nullptr)
            QApplication::restoreOverrideCursor();
        shownCursor = cursor == waitCursor ? cursor : nullptr;
        return previous;
    });
}
