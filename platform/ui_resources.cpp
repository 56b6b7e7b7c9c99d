// The program's resource table as the handheld's resource calls see it: templates by
// number and pictures (the string table is the core half's: resource_strings.cpp).
#include <QBuffer>
#include <QImageReader>

#include <cstring>

#include "platform/ui_internal.h"

namespace ui {

// Takes the first entry with this number and passes over null entries. The result points into the
// resource table, so the caller must not free it.
const DLGTEMPLATE* FindDialogTemplate(HINSTANCE instance, WORD id) {
    const ResourceTable* table = InstanceOrDefault(instance);
    if (table == nullptr || table->dialogs == nullptr) return nullptr;
    for (int i = 0; i < table->dialogCount; ++i)
        if (table->dialogs[i] != nullptr && table->dialogs[i]->id == id) return table->dialogs[i];
    return nullptr;
}

// Tells a picture's format from its first bytes, giving the name QImageReader knows it by, or null
// if no signature fits.
const char* PictureFormatOf(const unsigned char* bytes, size_t size) {
    struct Signature {
        const char* format;
        const char* start;
        size_t length;
    };
    static const Signature signatures[] = {
        {"PNG", "\x89PNG\r\n\x1a\n", 8},
        {"BMP", "BM", 2},
        {"GIF", "GIF8", 4},
        {"JPEG", "\xff\xd8\xff", 3},
    };
    for (const Signature& signature : signatures)
        if (bytes != nullptr && size >= signature.length && std::memcmp(bytes, signature.start, signature.length) == 0)
            return signature.format;
    return nullptr;
}

// A recognised format goes straight to its own reader; anything else is left to Qt's detection.
// Null bytes give a null image.
QImage DecodePicture(const unsigned char* bytes, size_t size) {
    QImage image;
    if (bytes == nullptr) return image;
    const char* format = PictureFormatOf(bytes, size);
    if (format == nullptr) {
        image.loadFromData(bytes, qsizetype(size));
        return image;
    }
    // fromRawData does not copy, so the bytes must stay valid until the read below is done. The
    // decoded image has its own pixels and does not depend on them afterwards.
    QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes), qsizetype(size));
    QBuffer device(&data);
    QImageReader reader(&device, format);
    reader.setAutoDetectImageFormat(false);  // else every plugin is loaded to be asked
    reader.read(&image);
    return image;
}

// A picture that is not in the table gives a null image, so callers should test isNull() before
// using the result.
QImage PictureImage(HINSTANCE instance, WORD id) {
    const PictureTemplate* picture = FindPictureTemplate(instance, id);
    return picture != nullptr ? DecodePicture(picture->bytes, picture->size) : QImage();
}

}  // namespace ui

// The name is a resource number carried in a pointer: its low 16 bits are the id, and it is never
// read as text. The type is compared by pointer value too, and one other than RT_DIALOG or
// RT_BITMAP finds nothing.
HRSRC FindResourceW(HINSTANCE instance, LPCWSTR name, LPCWSTR type) {
    WORD id = WORD(UINT_PTR(name));
    const void* found = nullptr;
    if (type == RT_DIALOG)
        found = ui::FindDialogTemplate(instance, id);
    else if (type == RT_BITMAP)
        found = FindPictureTemplate(instance, id);
    // The const is cast away only to fit the handle type. The record still belongs to the table
    // and must not be written through the handle.
    return reinterpret_cast<HRSRC>(const_cast<void*>(found));
}

// A resource handle already points at the record itself.
HGLOBAL LoadResource(HINSTANCE /*instance*/, HRSRC resource) { return reinterpret_cast<HGLOBAL>(resource); }

// SHCreateMenuBar returns FALSE when this finds nothing, whether the table, its menu bars or the
// number is missing.
const MenuBarTemplate* FindMenuBarTemplate(HINSTANCE instance, WORD id) {
    const ResourceTable* table = ui::InstanceOrDefault(instance);
    if (table == nullptr || table->menuBars == nullptr) return nullptr;
    for (int i = 0; i < table->menuBarCount; ++i)
        if (table->menuBars[i] != nullptr && table->menuBars[i]->id == id) return table->menuBars[i];
    return nullptr;
}

// Null makes SHCreateMenuBar turn the key into a plain command button.
const MenuTemplate* FindMenuTemplate(HINSTANCE instance, WORD id) {
    const ResourceTable* table = ui::InstanceOrDefault(instance);
    if (table == nullptr || table->menus == nullptr) return nullptr;
    for (int i = 0; i < table->menuCount; ++i)
        if (table->menus[i] != nullptr && table->menus[i]->id == id) return table->menus[i];
    return nullptr;
}

const PictureTemplate* FindPictureTemplate(HINSTANCE instance, WORD id) {
    const ResourceTable* table = ui::InstanceOrDefault(instance);
    if (table == nullptr || table->pictures == nullptr) return nullptr;
    // Pictures are stored as records, not as pointers like the other templates, so there are no
    // null entries to skip and the address returned lies inside the array.
    for (int i = 0; i < table->pictureCount; ++i)
        if (table->pictures[i].id == id) return &table->pictures[i];
    return nullptr;
}
