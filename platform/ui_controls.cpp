// The controls of a dialog: which kind stands for which window kind (one file each,
// ui_control_*.cpp), made from a template item and placed in the dialog; and the
// icons that the item views share.
#include <QAbstractItemView>
#include <QLabel>

#include "platform/ui_control_kinds.h"

namespace ui {

namespace {

// A kind that is not a control, such as a dialog, gives nullptr: CreateControl then creates
// nothing and ControlMessage leaves the message unhandled.
const ControlKind* KindOf(WindowKind kind) {
    switch (kind) {
        case KIND_EDIT: return &EDIT_CONTROL;
        case KIND_BUTTON: return &BUTTON_CONTROL;
        case KIND_STATIC_TEXT: return &STATIC_TEXT_CONTROL;
        case KIND_STATIC_PICTURE: return &STATIC_PICTURE_CONTROL;
        case KIND_PROGRESS: return &PROGRESS_CONTROL;
        case KIND_LISTVIEW: return &LIST_VIEW_CONTROL;
        case KIND_LISTBOX: return &LIST_BOX_CONTROL;
        case KIND_TREEVIEW: return &TREE_VIEW_CONTROL;
        case KIND_COMBOBOX: return &COMBO_BOX_CONTROL;
        default: return nullptr;
    }
}

}  // namespace

// Without a normal picture the icon is empty, even if a selected one exists. Without a selected
// picture Qt derives that look from the normal one.
QIcon IconOf(HIMAGELIST list, int image, int selectedImage) {
    QImage normal = ImageAt(list, image);
    if (normal.isNull()) return QIcon();
    QIcon icon(QPixmap::fromImage(normal));
    QImage selected = ImageAt(list, selectedImage);
    if (!selected.isNull()) icon.addPixmap(QPixmap::fromImage(selected), QIcon::Selected);
    return icon;
}

// An unknown or null list leaves the view's icon size as it was.
void ApplyImageListSize(QAbstractItemView* view, HIMAGELIST list) {
    if (ImageList* images = FindImageList(list)) view->setIconSize(QSize(images->width, images->height));
}

// Gives the previous list back to the caller. Icons already in the view are not rebuilt here;
// SetTreeImages does that itself.
HIMAGELIST TakeImageList(Window& control, QAbstractItemView* view, HIMAGELIST images) {
    HIMAGELIST previous = control.images;
    control.images = images;
    ApplyImageListSize(view, control.images);
    return previous;
}

HWND CreateControl(Window& dialog, WindowKind kind, int id, DWORD style, const std::wstring& text, QRect pixels,
                   WORD pictureId) {
    const ControlKind* controlKind = KindOf(kind);
    if (dialog.client == nullptr || controlKind == nullptr) return nullptr;
    // The record comes before the widget, because make needs the handle; if make fails, the record
    // is taken out again.
    std::shared_ptr<Window> control = NewWindow(kind, nullptr, dialog.handle);
    control->id = id;
    control->style = style;
    control->text = text;
    QWidget* widget = controlKind->make(style, QString::fromStdWString(text), dialog.client, control->handle);
    if (widget == nullptr) {
        ForgetWindow(control->handle);
        return nullptr;
    }
    control->widget = widget;
    widget->setGeometry(pixels);
    if (style & WS_DISABLED) widget->setEnabled(false);
    // Template controls are shown unless hidden; WS_VISIBLE is the run-time switch.
    widget->setVisible(true);
    // The cast holds because MakeStaticPicture returns a QLabel.
    if (kind == KIND_STATIC_PICTURE && pictureId != 0) {
        QImage picture = PictureImage(dialog.instance, pictureId);
        if (!picture.isNull()) static_cast<QLabel*>(widget)->setPixmap(QPixmap::fromImage(picture));
    }
    // Connected last: connect functions read control.widget, and signals raised during the setup
    // above do not reach the dialog through these connections.
    if (controlKind->connect != nullptr) controlKind->connect(*control);
    return control->handle;
}

// Clears handled first, so a message function that returns early, as TreeMessage does without a
// widget, reports the message as not handled.
LRESULT ControlMessage(Window& control, UINT message, WPARAM wParam, LPARAM lParam, bool& handled) {
    handled = false;
    const ControlKind* controlKind = KindOf(control.kind);
    if (controlKind == nullptr || controlKind->message == nullptr) return 0;
    return controlKind->message(control, message, wParam, lParam, handled);
}

}  // namespace ui
