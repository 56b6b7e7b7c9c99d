// The session bus of the window half's desktop services.
#include <unistd.h>

#include <QString>
#include <cstdlib>
#include <mutex>
#include <string>

#include "platform/internal_session_bus.h"

namespace {

const QString CONNECTION_NAME = QStringLiteral("pelican-courier-session");

std::mutex busLock;

// Where the session bus listens; empty when there is plainly none. An address that
// would autolaunch a bus is not used.
QString SessionBusAddress() {
    const char* given = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (given != nullptr && *given != '\0') {
        QString address = QString::fromLocal8Bit(given);
        return address.startsWith(QStringLiteral("autolaunch:")) ? QString() : address;
    }
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || *runtime == '\0') return QString();
    std::string socket = std::string(runtime) + "/bus";
    if (::access(socket.c_str(), F_OK) != 0) return QString();
    return QStringLiteral("unix:path=") + QString::fromLocal8Bit(socket.c_str());
}

}  // namespace

QDBusConnection SessionBus() {
    std::lock_guard<std::mutex> held(busLock);
    {
        QDBusConnection made(CONNECTION_NAME);
        if (made.isConnected()) return made;
    }
    // Not made yet, or lost: the name is freed before it is made again.
    QDBusConnection::disconnectFromBus(CONNECTION_NAME);
    QString address = SessionBusAddress();
    if (address.isEmpty()) return QDBusConnection(CONNECTION_NAME);
    return QDBusConnection::connectToBus(address, CONNECTION_NAME);
}
