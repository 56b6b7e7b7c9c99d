// Files dropped on dialogs (shellapi.h): a watcher on every dialog's widget, and on the
// widgets inside it that take drops of their own (an edit takes dropped text), turns a
// drag that carries a uri-list into WM_DROPFILES for the dialog that accepts files.
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "platform/shellapi.h"
#include "platform/ui_internal.h"

namespace ui {

namespace {

const QString URI_LIST = QStringLiteral("text/uri-list");

// Dialogs that called DragAcceptFiles(TRUE), by handle number; user-interface thread
// only, like the drops' lists below (by HDROP number, until DragFinish).
std::set<uintptr_t> acceptingDialogs;
std::map<uintptr_t, std::string> dropLists;

// The dialog itself or the nearest of its owners that accepts files; null for none.
HWND AcceptingDialogFrom(HWND dialog) {
    for (std::shared_ptr<Window> window = FindWindow(dialog); window != nullptr; window = FindWindow(window->owner))
        if (acceptingDialogs.count(NumberOf(window->handle)) != 0) return window->handle;
    return nullptr;
}

// Dropped files are only ever copied from: a source told of a move would delete them.
Qt::DropAction ActionOf(Qt::DropActions possible) {
    if (possible & Qt::CopyAction) return Qt::CopyAction;
    if (possible & Qt::LinkAction) return Qt::LinkAction;
    return Qt::IgnoreAction;
}

void DeliverDrop(HWND dialog, const QByteArray& list) {
    uintptr_t number = NewHandleNumber();
    dropLists[number] = std::string(list.constData(), size_t(list.size()));
    // A handler that leaves the message alone has the drop released for it.
    if (DeliverToDialog(dialog, WM_DROPFILES, WPARAM(number), 0) == 0) dropLists.erase(number);
}

class DropWatcher : public QObject {
public:
    DropWatcher(HWND dialog, QObject* parent) : QObject(parent), dialog_(dialog) {}

protected:
    // Drags of anything else, or onto a dialog with no accepting owner, go on to the
    // widget as if unwatched.
    bool eventFilter(QObject* watched, QEvent* event) override {
        QEvent::Type type = event->type();
        if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
            return QObject::eventFilter(watched, event);
        auto* drag = static_cast<QDropEvent*>(event);  // enter and move events are drop events too
        HWND target = AcceptingDialogFrom(dialog_);
        Qt::DropAction action = ActionOf(drag->possibleActions());
        if (target == nullptr || drag->mimeData() == nullptr || !drag->mimeData()->hasFormat(URI_LIST) ||
            action == Qt::IgnoreAction)
            return QObject::eventFilter(watched, event);
        drag->setDropAction(action);
        drag->accept();
        if (type == QEvent::Drop) DeliverDrop(target, drag->mimeData()->data(URI_LIST));
        return true;
    }

private:
    HWND dialog_;
};

}  // namespace

void WatchDrops(Window& dialog) {
    if (dialog.widget == nullptr) return;
    auto* watcher = new DropWatcher(dialog.handle, dialog.widget);
    dialog.widget->setAcceptDrops(true);
    dialog.widget->installEventFilter(watcher);
    for (QWidget* inside : dialog.widget->findChildren<QWidget*>())
        if (inside->acceptDrops()) inside->installEventFilter(watcher);
}

}  // namespace ui

using namespace ui;

void DragAcceptFiles(HWND dialog, BOOL accept) {
    RunOnUiThread([&] {
        std::shared_ptr<Window> window = FindWindow(dialog);
        if (window == nullptr || window->kind != KIND_DIALOG) return;
        if (accept)
            acceptingDialogs.insert(NumberOf(dialog));
        else
            acceptingDialogs.erase(NumberOf(dialog));
    });
}

UINT DragQueryUriList(HDROP drop, char* buffer, UINT size) {
    return OnUiThread<UINT>(0, [&]() -> UINT {
        auto found = dropLists.find(NumberOf(drop));
        if (found == dropLists.end()) return 0;
        const std::string& list = found->second;
        if (buffer != nullptr) list.copy(buffer, std::min<size_t>(size, list.size()));
        return UINT(list.size());
    });
}

void DragFinish(HDROP drop) {
    RunOnUiThread([&] { dropLists.erase(NumberOf(drop)); });
}
