// The control kinds, one file each (ui_control_*.cpp): how a kind's widget is made
// from a template item, how its widget's signals become the notifications its dialog
// gets, and the messages it understands beyond the ones every window does.
#pragma once

#include <QIcon>
#include <QString>

#include "platform/ui_internal.h"

class QAbstractItemView;
class QKeyEvent;
class QWidget;

namespace ui {

struct ControlKind {
    // Makes the widget inside parent; handle is the control's own, for its notifications.
    QWidget* (*make)(DWORD style, const QString& text, QWidget* parent, HWND handle);
    // Wires the made widget's signals to notifications; null when it sends none.
    void (*connect)(Window& control);
    // The kind's own messages; handled: whether it knew the message. Null: none.
    LRESULT (*message)(Window& control, UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
};

extern const ControlKind EDIT_CONTROL;
extern const ControlKind BUTTON_CONTROL;
extern const ControlKind STATIC_TEXT_CONTROL;
extern const ControlKind STATIC_PICTURE_CONTROL;
extern const ControlKind PROGRESS_CONTROL;
extern const ControlKind LIST_VIEW_CONTROL;
extern const ControlKind LIST_BOX_CONTROL;
extern const ControlKind TREE_VIEW_CONTROL;
extern const ControlKind COMBO_BOX_CONTROL;

// What the list view and the tree view share: the item data that remembers an item's
// handle and its pictures, and the icon made from an image list's entries.
constexpr int ROLE_HANDLE = Qt::UserRole;
constexpr int ROLE_IMAGE = Qt::UserRole + 1;
constexpr int ROLE_SELECTED_IMAGE = Qt::UserRole + 2;
// The icon of entry image of list, with entry selectedImage for the selected state (-1:
// none); a null icon when list holds no such entry.
QIcon IconOf(HIMAGELIST list, int image, int selectedImage);
// The view's icons take the list's size.
void ApplyImageListSize(QAbstractItemView* view, HIMAGELIST list);
// The control's image list becomes images, its view's icons take their size; returns
// the list it had. The caller refreshes its items' icons.
HIMAGELIST TakeImageList(Window& control, QAbstractItemView* view, HIMAGELIST images);

// Tells the list's dialog of a key it may want (NM_KEYDOWN, commctrl.h): Backspace,
// Delete, Up and Down, with or without Alt. True when the dialog took the key; false for
// any other key, a control that is gone, or a dialog that let the key pass.
bool NotifyKeyDown(HWND control, const QKeyEvent* event);

}  // namespace ui
