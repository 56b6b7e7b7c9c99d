// The user's session bus, for the desktop services of the window half.
#pragma once

#include <QDBusConnection>

// The session bus, connected on first use (any thread); a connection that is not
// connected when there is none. Its address is DBUS_SESSION_BUS_ADDRESS, else the
// standard socket $XDG_RUNTIME_DIR/bus where that exists: a bus is never autolaunched,
// so a process outside a desktop session (a test, a terminal without one) starts none.
// A connection lost is made again at the next call.
QDBusConnection SessionBus();
