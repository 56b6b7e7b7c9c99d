// The power module (pelican-courier-power.so): takes systemd-logind's "sleep" inhibitor
// lock over D-Bus. A module of its own, so that QtDBus is mapped only into a process
// that starts a transfer on a machine with a system bus (power.cpp loads it then); the
// command line and a window that never sends or receives do without it.
//
// Taking the lock is one blocking call on a system-bus connection made for the purpose
// (QtDBus serves such a call from any thread by waiting on its own connection thread)
// with the caller's timeout. Only the system bus is ever asked for, and only at the
// address given or the standard one: no session bus is started, none autolaunched.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QList>
#include <QString>
#include <QVariant>

#include "platform/internal_power_module.h"

extern "C" __attribute__((visibility("default"))) int PelicanTakeSleepInhibitor(int timeoutMs) {
    const QString connectionName = QStringLiteral("pelican-courier-power");
    int fd = -1;
    {
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SystemBus, connectionName);
        if (bus.isConnected() && (bus.connectionCapabilities() & QDBusConnection::UnixFileDescriptorPassing)) {
            QDBusMessage call = QDBusMessage::createMethodCall(
                QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
            call << QStringLiteral("sleep") << QStringLiteral("Pelican Courier")
                 << QStringLiteral("File transfer in progress") << QStringLiteral("block");
            QDBusMessage reply = bus.call(call, QDBus::Block, timeoutMs);
            if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
                QDBusUnixFileDescriptor lock = reply.arguments().first().value<QDBusUnixFileDescriptor>();
                if (lock.isValid()) fd = lock.takeFileDescriptor();
            }
        }
    }
    QDBusConnection::disconnectFromBus(connectionName);
    return fd;
}
