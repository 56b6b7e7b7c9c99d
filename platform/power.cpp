// Unattended mode: while any transfer runs, a systemd-logind "sleep" inhibitor lock
// keeps the machine awake. Calls are counted; the first TRUE takes the lock and the
// last FALSE closes its descriptor, which releases it.
//
// The calls come from worker threads. Taking the lock is one blocking D-Bus call on a
// system-bus connection made for the purpose (QtDBus serves such a call from any
// thread by waiting on its own connection thread) with a short timeout, so a bus that
// is slow to answer holds a transfer's start for at most that long. Where there is no
// system bus or no logind, the failure is remembered and every later call returns at
// once without trying again.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QList>
#include <QString>
#include <QVariant>

#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <string>

#include "platform/internal_faults.h"
#include "platform/pm.h"

namespace {

constexpr int INHIBIT_TIMEOUT_MS = 1500;

std::mutex powerLock;
int unattendedCount = 0;
int inhibitorFd = -1;
bool logindMissing = false;

// False when there is plainly no system bus to ask: its socket is not there. Saves
// starting QtDBus's machinery for nothing on machines without one.
bool SystemBusMayExist() {
    std::string path = "/var/run/dbus/system_bus_socket";
    const char* address = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    if (address != nullptr && *address != '\0') {
        std::string given = address;
        const std::string prefix = "unix:path=";
        if (given.compare(0, prefix.size(), prefix) != 0) return true;  // another transport: let QtDBus try
        path = given.substr(prefix.size(), given.find_first_of(",;") - prefix.size());
    }
    return ::access(path.c_str(), F_OK) == 0 || ::access("/run/dbus/system_bus_socket", F_OK) == 0;
}

// The inhibitor's descriptor, or -1 when logind cannot be reached.
int TakeSleepInhibitor() {
    if (!SystemBusMayExist()) return -1;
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
            QDBusMessage reply = bus.call(call, QDBus::Block, INHIBIT_TIMEOUT_MS);
            if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
                QDBusUnixFileDescriptor lock = reply.arguments().first().value<QDBusUnixFileDescriptor>();
                if (lock.isValid()) fd = lock.takeFileDescriptor();
            }
        }
    }
    QDBusConnection::disconnectFromBus(connectionName);
    return fd;
}

// The first TRUE takes the inhibitor, the last FALSE releases it.
void CountUnattendedMode(bool on) {
    std::lock_guard<std::mutex> guard(powerLock);
    if (on) {
        if (++unattendedCount == 1 && !logindMissing) {
            inhibitorFd = TakeSleepInhibitor();
            logindMissing = inhibitorFd < 0;
        }
    } else if (unattendedCount > 0 && --unattendedCount == 0 && inhibitorFd >= 0) {
        sys.close(inhibitorFd);  // never retried: the descriptor is gone either way
        inhibitorFd = -1;
    }
}

}  // namespace

BOOL PowerPolicyNotify(DWORD message, DWORD data) {
    if (message != PPN_UNATTENDEDMODE) return FALSE;
    CountUnattendedMode(data != FALSE);
    platform_internal::UnattendedModeChanged(data != FALSE);
    return TRUE;
}
