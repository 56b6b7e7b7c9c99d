// Showing stored items with the desktop's file manager: org.freedesktop.FileManager1's
// ShowItems on the session bus, where a file manager serves it or the bus can start
// one; else the item's folder is opened by the desktop's handler for folders. The call
// is asynchronous and made on the user-interface thread, which never waits for it: a
// file manager that answers with an error (none serves the name and none can be
// started) turns it into the folder being opened.
#include <QByteArray>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QObject>
#include <QStringList>
#include <QUrl>

#include "platform/desktop_services.h"
#include "platform/internal_session_bus.h"
#include "platform/ui_internal.h"

namespace {

constexpr int CALL_TIMEOUT_MS = 10000;

// A file URI of the path's bytes as they are (a name need not be UTF-8).
QByteArray FileUri(const QByteArray& path) { return "file://" + path.toPercentEncoding("/"); }

void OpenFolderOf(const QByteArray& path) {
    QByteArray folder = path.left(path.lastIndexOf('/'));
    if (folder.isEmpty()) folder = "/";
    ui::OpenWithDesktop(QUrl::fromEncoded(FileUri(folder)));
}

void ShowItem(const QByteArray& path) {
    QDBusConnection bus = SessionBus();
    if (!bus.isConnected()) {
        OpenFolderOf(path);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QString::fromLatin1(FileUri(path))} << QString();
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, CALL_TIMEOUT_MS), qApp);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, qApp, [path](QDBusPendingCallWatcher* answered) {
        answered->deleteLater();
        if (answered->isError()) OpenFolderOf(path);
    });
}

}  // namespace

bool ShowItemInFolder(const std::string& path) {
    if (path.empty() || path[0] != '/') return false;
    QByteArray item(path.data(), qsizetype(path.size()));
    return ui::PostToUiThread([item] { ShowItem(item); });
}
