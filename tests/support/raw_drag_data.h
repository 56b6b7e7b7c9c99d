// What a drag from another program carries, for tests that drop on the program's
// windows: the uri-list given out as raw bytes, as a drop from another process gives it
// (QMimeData's own setData would take the list apart into URLs and write them again,
// tidied, so malformed escapes and comments would never reach the window), and a drag
// entered and dropped on a widget by events sent to it.
#pragma once

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QWidget>

#include <string>

class RawDragData : public QMimeData {
public:
    explicit RawDragData(const std::string& uriList, bool withText = true)
        : uriList_(uriList.data(), qsizetype(uriList.size())), withText_(withText) {}
    QStringList formats() const override {
        QStringList kinds{QStringLiteral("text/uri-list")};
        if (withText_) kinds.append(QStringLiteral("text/plain"));
        return kinds;
    }

protected:
    QVariant retrieveData(const QString& type, QMetaType) const override {
        if (type == QStringLiteral("text/uri-list")) return uriList_;
        if (withText_ && type == QStringLiteral("text/plain")) return QByteArray("file:///somewhere");
        return {};
    }

private:
    QByteArray uriList_;
    bool withText_;
};

// Enters the middle of the widget, then drops there: the action the drop ends with,
// IgnoreAction when the enter or the drop was refused.
inline Qt::DropAction EnterAndDrop(QWidget* target, const QMimeData& data,
                                   Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction) {
    QPoint inside(target->width() / 2, target->height() / 2);
    QDragEnterEvent enter(inside, actions, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    if (!enter.isAccepted()) return Qt::IgnoreAction;
    QDropEvent drop(QPointF(inside), actions, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    return drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
}
