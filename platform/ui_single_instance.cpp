// One running copy per user: the main window answers on a local socket named after its
// caption, the user and the runtime directory, so a second start can find it and ask it
// to come forward.
//
// The exchange is one text line: "raise\n" brings the window forward; "ping\n" is
// answered with "pong\n" so that a finder knows a live program is listening, not a
// socket file left behind by one that crashed.
#include <unistd.h>

#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>

#include <QGuiApplication>

#include "platform/internal_runtime_directory.h"
#include "platform/ui_internal.h"

namespace ui {

namespace {

constexpr int ANSWER_WAIT_MS = 1000;

void AnswerLine(QLocalSocket* socket) {
    while (socket->canReadLine()) {
        QByteArray line = socket->readLine().trimmed();
        if (line == "ping") {
            socket->write("pong\n");
            socket->flush();
        } else if (line == "raise") {
            if (std::shared_ptr<Window> main = FindWindow(MainWindow())) RaiseWindow(*main);
        }
    }
}

bool Answers(const std::string& name) {
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(name));
    if (!socket.waitForConnected(ANSWER_WAIT_MS)) return false;
    socket.write("ping\n");
    if (!socket.waitForBytesWritten(ANSWER_WAIT_MS)) return false;
    while (!socket.canReadLine())
        if (!socket.waitForReadyRead(ANSWER_WAIT_MS)) return false;
    return socket.readLine().trimmed() == "pong";
}

}  // namespace

std::string InstanceServerName(const std::wstring& caption) {
    QString directory = QString::fromStdString(platform_internal::RuntimeDirectory());
    QByteArray digest = QCryptographicHash::hash(QString::fromStdWString(caption).toUtf8(), QCryptographicHash::Sha1);
    QString name = QStringLiteral("%1/pelican-courier-%2-%3")
                       .arg(directory)
                       .arg(uint(getuid()))
                       .arg(QString::fromLatin1(digest.toHex().left(16)));
    return name.toStdString();
}

void StartInstanceServer(Window& dialog, const std::wstring& caption) {
    if (caption.empty()) return;
    std::string name = InstanceServerName(caption);
    if (Answers(name)) return;  // another copy runs; it keeps the name
    QLocalServer::removeServer(QString::fromStdString(name));
    auto server = std::make_unique<QLocalServer>();
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(QString::fromStdString(name))) return;
    QLocalServer* listening = server.get();
    QObject::connect(listening, &QLocalServer::newConnection, listening, [listening] {
        while (QLocalSocket* socket = listening->nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket] { AnswerLine(socket); });
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            AnswerLine(socket);
        }
    });
    dialog.instanceServer = std::move(server);
}

void RaiseWindow(Window& dialog) {
    QWidget* widget = dialog.widget;
    if (widget == nullptr) return;
    if (widget->isMinimized()) widget->showNormal();
    widget->show();
    if (QGuiApplication::platformName() != QStringLiteral("offscreen")) widget->raise();  // it cannot
    widget->activateWindow();
}

HWND FindOtherInstance(const std::wstring& caption) {
    std::string name = InstanceServerName(caption);
    if (!Answers(name)) return nullptr;
    std::shared_ptr<Window> remote = NewWindow(KIND_REMOTE, nullptr, nullptr);
    remote->serverName = name;
    remote->text = caption;
    return remote->handle;
}

BOOL RaiseOtherInstance(const Window& remote) {
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(remote.serverName));
    if (!socket.waitForConnected(ANSWER_WAIT_MS)) return FALSE;
    socket.write("raise\n");
    bool written = socket.waitForBytesWritten(ANSWER_WAIT_MS);
    socket.disconnectFromServer();
    return written ? TRUE : FALSE;
}

}  // namespace ui
