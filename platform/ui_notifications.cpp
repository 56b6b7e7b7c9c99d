// Notifications through the desktop's org.freedesktop.Notifications service.
//
// Everything but the first connect to the session bus runs on the user-interface thread
// and never waits there: the service's capabilities (whether it reads markup in the
// body), each Notify and its reply are asynchronous calls, and the service's signals
// (ActionInvoked, NotificationClosed) arrive as queued calls of an object of that
// thread. The connect is made on the poster's thread (a worker's, for a received
// batch), so a slow bus holds a worker, not the window.
//
// A service that is missing or goes away is never an error: the notification is
// dropped, and the capabilities are asked again with the next one, so a service that
// starts later is found.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QGuiApplication>
#include <QObject>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <map>
#include <utility>
#include <vector>

#include "platform/internal_session_bus.h"
#include "platform/notifications.h"
#include "platform/ui_internal.h"

namespace {

const QString SERVICE = QStringLiteral("org.freedesktop.Notifications");
const QString PATH = QStringLiteral("/org/freedesktop/Notifications");
const QString INTERFACE = QStringLiteral("org.freedesktop.Notifications");
// The explicit action, for desktops that have no default action (a click).
const QString ACTION_KEY = QStringLiteral("open");
const QString DEFAULT_KEY = QStringLiteral("default");
// An asynchronous call's answer is given up after this long; nothing waits for it.
constexpr int CALL_TIMEOUT_MS = 10000;
// Actions of notifications the desktop still shows, at most this many (a desktop that
// never says it closed them cannot grow the table without bound).
constexpr size_t ACTIONS_KEPT = 64;

struct Posted {
    DesktopNotification notification;
    std::function<void()> action;
};

}  // namespace

// The notifications of this process, on the user-interface thread.
class Notifier : public QObject {
    Q_OBJECT

public:
    // bus: the session bus as the poster found it connected.
    void Post(QDBusConnection bus, Posted posted) {
        // The signals of a connection made anew (the bus restarted) are listened to anew.
        if (listeningOn_ != bus.baseService()) {
            bus.connect(SERVICE, PATH, INTERFACE, QStringLiteral("ActionInvoked"), this,
                        SLOT(ActionInvoked(uint, QString)));
            bus.connect(SERVICE, PATH, INTERFACE, QStringLiteral("NotificationClosed"), this,
                        SLOT(NotificationClosed(uint, uint)));
            listeningOn_ = bus.baseService();
        }
        if (capabilitiesKnown_) {
            Send(bus, std::move(posted));
            return;
        }
        waiting_.push_back(std::move(posted));
        if (asking_) return;
        asking_ = true;
        QDBusMessage call = QDBusMessage::createMethodCall(SERVICE, PATH, INTERFACE, QStringLiteral("GetCapabilities"));
        auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, CALL_TIMEOUT_MS), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, bus](QDBusPendingCallWatcher* answered) {
            answered->deleteLater();
            asking_ = false;
            QDBusPendingReply<QStringList> reply = *answered;
            std::vector<Posted> waiting;
            waiting.swap(waiting_);
            if (reply.isError()) return;  // no service: the waiting ones are dropped
            capabilitiesKnown_ = true;
            markup_ = reply.value().contains(QStringLiteral("body-markup"));
            for (Posted& posted : waiting) Send(bus, std::move(posted));
        });
    }

private slots:
    void ActionInvoked(uint id, const QString& key) {
        if (key != ACTION_KEY && key != DEFAULT_KEY) return;
        auto at = actions_.find(id);
        if (at == actions_.end()) return;
        std::function<void()> action = std::move(at->second);
        actions_.erase(at);
        if (action) action();
    }

    void NotificationClosed(uint id, uint) { actions_.erase(id); }

private:
    void Send(const QDBusConnection& bus, Posted posted) {
        const DesktopNotification& n = posted.notification;
        QString body = QString::fromStdWString(n.body);
        if (markup_) body = body.toHtmlEscaped();
        QStringList actions;
        bool hasAction = !n.actionLabel.empty() && posted.action;
        if (hasAction) {
            QString label = QString::fromStdWString(n.actionLabel);
            actions << DEFAULT_KEY << label << ACTION_KEY << label;
        }
        QVariantMap hints;
        hints.insert(QStringLiteral("desktop-entry"), DesktopEntry());
        hints.insert(QStringLiteral("category"),
                     n.failed ? QStringLiteral("transfer.error") : QStringLiteral("transfer.complete"));
        hints.insert(QStringLiteral("urgency"), QVariant::fromValue<uchar>(1));
        QDBusMessage call = QDBusMessage::createMethodCall(SERVICE, PATH, INTERFACE, QStringLiteral("Notify"));
        call << QStringLiteral("Pelican Courier") << uint(0) << DesktopEntry() << QString::fromStdWString(n.summary)
             << body << actions << hints << int(-1);
        auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, CALL_TIMEOUT_MS), this);
        std::function<void()> action = hasAction ? std::move(posted.action) : std::function<void()>();
        connect(watcher, &QDBusPendingCallWatcher::finished, this,
                [this, action = std::move(action)](QDBusPendingCallWatcher* answered) mutable {
                    answered->deleteLater();
                    QDBusPendingReply<uint> reply = *answered;
                    if (reply.isError()) {
                        capabilitiesKnown_ = false;  // the service went: ask again next time
                        return;
                    }
                    if (!action) return;
                    if (actions_.size() >= ACTIONS_KEPT) actions_.erase(actions_.begin());
                    actions_[reply.value()] = std::move(action);
                });
    }

    // The program's desktop file name, as the window program gives it to the toolkit,
    // so that the desktop finds its entry and icon.
    static QString DesktopEntry() {
        QString name = QGuiApplication::desktopFileName();
        return name.isEmpty() ? QStringLiteral("org.larkspur.PelicanCourier") : name;
    }

    QString listeningOn_;  // the unique name of the connection whose signals come here
    bool asking_ = false;
    bool capabilitiesKnown_ = false;
    bool markup_ = false;
    std::vector<Posted> waiting_;
    std::map<uint, std::function<void()>> actions_;
};

void PostDesktopNotification(const DesktopNotification& notification, std::function<void()> action) {
    // The connect happens here, off the user-interface thread when the caller is a
    // worker; without a bus nothing is queued at all.
    QDBusConnection bus = SessionBus();
    if (!bus.isConnected()) return;
    Posted posted{notification, std::move(action)};
    ui::PostToUiThread([bus, posted = std::move(posted)]() mutable {
        static Notifier* notifier = new Notifier;  // lives as long as the program
        notifier->Post(bus, std::move(posted));
    });
}

#include "ui_notifications.moc"
