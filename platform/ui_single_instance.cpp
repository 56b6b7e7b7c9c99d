// One running copy per user: the main window answers on a local socket named after its
// caption, the user and the runtime directory, so a second start can find it and ask it
// to come forward.
//
// The exchange is one text line: "raise\n" brings the window forward; "ping\n" is
// answered with "pong\n" so that a finder knows a live program is listening, not a
// socket file left behind by one that crashed. "copydata DATA SIZE\n" is followed by
// SIZE raw bytes (at most COPYDATA_MAX_BYTES), which the main window gets as
// WM_COPYDATA with dwData DATA; the answer is "copied RESULT\n", its handler's result.
// A line that is not one of these, or a size past the cap, ends the connection.
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <mutex>

#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>

#include <QGuiApplication>
#include <QVariant>
#include <QWidget>
#include <QWindow>

#include "platform/internal_runtime_directory.h"
#include "platform/testing.h"
#include "platform/ui_single_instance.h"

namespace ui {

namespace {

constexpr int ANSWER_WAIT_MS = 1000;
// Copied data waits for the other instance's handler as well, which a busy
// user-interface thread may start late; the second start has nothing else to do.
constexpr int COPY_ANSWER_WAIT_MS = 10000;

constexpr int MAX_LINE_BYTES = 64;
const char* const PENDING_COPY = "pelicanPendingCopy";  // the socket's "copydata" line, while its bytes come

std::mutex activationHookLock;
platform_testing::ActivationHook activationHook;

void DeliverCopyData(QLocalSocket* socket, const QByteArray& line) {
    QList<QByteArray> words = line.split(' ');
    qsizetype size = words.size() == 3 ? words[2].toLongLong() : -1;
    if (socket->bytesAvailable() < size) return;  // the rest is still on its way
    QByteArray bytes = socket->read(size);
    socket->setProperty(PENDING_COPY, QVariant());
    COPYDATASTRUCT data{UINT_PTR(words[1].toULongLong()), DWORD(bytes.size()), bytes.data()};
    LRESULT result = 0;
    if (std::shared_ptr<Window> main = FindWindow(MainWindow()))
        result = SendMessageW(main->handle, WM_COPYDATA, 0, LPARAM(&data));
    socket->write("copied " + QByteArray::number(qlonglong(result)) + "\n");
    socket->flush();
}

bool CopyLineFits(const QByteArray& line) {
    QList<QByteArray> words = line.split(' ');
    bool dataRead = false;
    bool sizeRead = false;
    if (words.size() != 3 || words[0] != "copydata") return false;
    words[1].toULongLong(&dataRead);
    qlonglong size = words[2].toLongLong(&sizeRead);
    return dataRead && sizeRead && size >= 0 && size <= qlonglong(COPYDATA_MAX_BYTES);
}

void AnswerLine(QLocalSocket* socket) {
    for (;;) {
        QByteArray pending = socket->property(PENDING_COPY).toByteArray();
        if (!pending.isEmpty()) {
            DeliverCopyData(socket, pending);
            if (!socket->property(PENDING_COPY).toByteArray().isEmpty()) return;
            continue;
        }
        if (!socket->canReadLine()) {
            if (socket->bytesAvailable() > MAX_LINE_BYTES) socket->abort();
            return;
        }
        QByteArray line = socket->readLine(MAX_LINE_BYTES + 1).trimmed();
        if (line == "ping") {
            socket->write("pong\n");
            socket->flush();
        } else if (line == "raise") {
            if (std::shared_ptr<Window> main = FindWindow(MainWindow())) RaiseWindow(*main);
        } else if (CopyLineFits(line)) {
            socket->setProperty(PENDING_COPY, line);
        } else {
            socket->abort();
            return;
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

LRESULT CopyDataToOtherInstance(const Window& remote, const COPYDATASTRUCT& data) {
    if (data.cbData > COPYDATA_MAX_BYTES || (data.cbData > 0 && data.lpData == nullptr)) return 0;
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(remote.serverName));
    if (!socket.waitForConnected(COPY_ANSWER_WAIT_MS)) return 0;
    socket.write("copydata " + QByteArray::number(qulonglong(data.dwData)) + " " +
                 QByteArray::number(qulonglong(data.cbData)) + "\n");
    socket.write(static_cast<const char*>(data.lpData), qint64(data.cbData));
    while (socket.bytesToWrite() > 0)
        if (!socket.waitForBytesWritten(COPY_ANSWER_WAIT_MS)) return 0;
    while (!socket.canReadLine())
        if (!socket.waitForReadyRead(COPY_ANSWER_WAIT_MS)) return 0;
    QByteArray answer = socket.readLine().trimmed();
    socket.disconnectFromServer();
    if (!answer.startsWith("copied ")) return 0;
    return LRESULT(answer.mid(7).toLongLong());
}

namespace {

void ActivateWithToken(Window& dialog, const std::string& activationToken) {
    platform_testing::ActivationHook hook;
    {
        std::lock_guard<std::mutex> hold(activationHookLock);
        hook = activationHook;
    }
    if (hook) hook(dialog.handle, activationToken);
    // The toolkit's Wayland window reads the token from the environment when it asks
    // for activation; on X11 the token ends the launcher's startup notification.
    if (!activationToken.empty()) {
        QByteArray token = QByteArray::fromStdString(activationToken);
        if (QGuiApplication::platformName() == QStringLiteral("xcb"))
            qputenv("DESKTOP_STARTUP_ID", token);
        else
            qputenv("XDG_ACTIVATION_TOKEN", token);
    }
    RaiseWindow(dialog);
    if (QWidget* widget = dialog.widget; widget != nullptr && widget->windowHandle() != nullptr)
        widget->windowHandle()->requestActivate();
}

}  // namespace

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

BOOL BringWindowForward(HWND window, const std::string& activationToken) {
    return ui::OnUiThread<BOOL>(FALSE, [&]() -> BOOL {
        std::shared_ptr<ui::Window> found = ui::FindWindow(window);
        if (found == nullptr || found->kind != ui::KIND_DIALOG) return FALSE;
        ui::ActivateWithToken(*found, activationToken);
        return TRUE;
    });
}

namespace platform_testing {

void SetActivationHook(ActivationHook hook) {
    std::lock_guard<std::mutex> hold(ui::activationHookLock);
    ui::activationHook = std::move(hook);
}

}  // namespace platform_testing
