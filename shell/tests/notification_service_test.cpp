// The notification of a received batch on a desktop's session bus. The test program
// runs inside a private session (dbus-run-session) that holds python-dbusmock's
// notification daemon and a file manager that takes ShowItems
// (support/desktop_services_mock.py); the real main window receives a batch from a peer
// that speaks the stream from the test's own bytes. The daemon must see Notify with the
// batch's texts, and the action invoked through the daemon must have the file manager
// show the batch's first top-level item. A test program of its own: the bus it points
// the program at is its alone.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QDir>
#include <QStringList>
#include <QVariantMap>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing.h"
#include "resources/resource_ids.h"
#include "shell/tests/support/shell_fixture.h"

namespace {

const QString NOTIFICATIONS = QStringLiteral("org.freedesktop.Notifications");
const QString NOTIFICATIONS_PATH = QStringLiteral("/org/freedesktop/Notifications");
const QString FILE_MANAGER = QStringLiteral("org.freedesktop.FileManager1");
const QString FILE_MANAGER_PATH = QStringLiteral("/org/freedesktop/FileManager1");
const QString MOCK = QStringLiteral("org.freedesktop.DBus.Mock");
// Bounds a wait that only a failure reaches.
constexpr int FAILED_AFTER_MS = 60000;

struct Call {
    QString method;
    QVariantList args;
};

// The mock's calls so far: GetCalls, a(tsav).
std::vector<Call> CallsOf(QDBusConnection& bus, const QString& service, const QString& path) {
    QDBusMessage reply =
        bus.call(QDBusMessage::createMethodCall(service, path, MOCK, QStringLiteral("GetCalls")), QDBus::Block);
    std::vector<Call> calls;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return calls;
    const QDBusArgument list = reply.arguments().first().value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
        Call call;
        qulonglong when = 0;
        list.beginStructure();
        list >> when >> call.method >> call.args;
        list.endStructure();
        calls.push_back(call);
    }
    list.endArray();
    return calls;
}

// Waits, letting the window run, until the mock has taken a call of method.
bool AwaitCall(QDBusConnection& bus, const QString& service, const QString& path, const QString& method, Call& found) {
    auto last = std::chrono::steady_clock::now() - std::chrono::seconds(1);
    return platform_testing::PumpUntil(
        [&] {
            // The mock is asked now and then, not at every turn of the loop.
            if (std::chrono::steady_clock::now() - last < std::chrono::milliseconds(50)) return false;
            last = std::chrono::steady_clock::now();
            for (const Call& call : CallsOf(bus, service, path)) {
                if (call.method != method) continue;
                found = call;
                return true;
            }
            return false;
        },
        FAILED_AFTER_MS);
}

// Sends the stream to the receiver on port 2904 and reads until it closes.
void SendStream(const std::string& stream) {
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(2904);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        size_t sent = 0;
        while (sent < stream.size()) {
            ssize_t n = ::send(s, stream.data() + sent, stream.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += size_t(n);
        }
        ::shutdown(s, SHUT_WR);
        char bytes[256];
        while (::recv(s, bytes, sizeof bytes, 0) > 0) {}
    }
    ::close(s);
}

// Before main, while the process has its one thread: a test program that does not run
// inside the test's session yet becomes dbus-run-session (exec, no fork: the thread
// sanitizer does not follow a fork of a process with threads), which runs the mocks'
// script, which runs this program again, with its arguments, inside the session.
[[maybe_unused]] const bool inSession = [] {
    if (std::getenv("PELICAN_TEST_SESSION_BUS") != nullptr || std::getenv("PELICAN_TEST_SESSION_MISSING") != nullptr)
        return true;
    const char* source = std::getenv("PELICAN_SOURCE_DIR");
    const char* runner = "/usr/bin/dbus-run-session";
    if (source == nullptr || ::access(runner, X_OK) != 0 || ::access("/usr/bin/python3", X_OK) != 0) return false;
    std::string script = std::string(source) + "/shell/tests/support/desktop_services_mock.py";
    char self[4096];
    ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return false;
    self[length] = '\0';
    std::vector<std::string> arguments = {runner, "--", "/usr/bin/python3", script, self};
    std::ifstream commandLine("/proc/self/cmdline");
    std::string argument;
    bool first = true;
    while (std::getline(commandLine, argument, '\0')) {
        if (!first) arguments.push_back(argument);
        first = false;
    }
    std::vector<char*> argv;
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(runner, argv.data());
    return false;  // not started: the test says so
}();

// Why the session is missing; empty when the test runs inside it.
std::string SessionMissing() {
    if (std::getenv("PELICAN_TEST_SESSION_BUS") != nullptr) return std::string();
    if (const char* missing = std::getenv("PELICAN_TEST_SESSION_MISSING")) return missing;
    if (std::getenv("PELICAN_SOURCE_DIR") == nullptr) return "PELICAN_SOURCE_DIR is not set (run it with ctest)";
    return "dbus-run-session or /usr/bin/python3 is missing (dbus-daemon, python3-dbusmock)";
}

class NotificationService : public MainDialogTest {
protected:
    void SetUp() override {
        std::string missing = SessionMissing();
        if (!missing.empty()) GTEST_SKIP() << missing;
        address = QString::fromLocal8Bit(std::getenv("PELICAN_TEST_SESSION_BUS"));
        // The program finds the session as a desktop's programs do (a test program
        // starts without one).
        setenv("DBUS_SESSION_BUS_ADDRESS", address.toLocal8Bit().constData(), 1);
        MainDialogTest::SetUp();
    }
    QString address;
};

TEST_F(NotificationService, AReceivedBatchIsToldAndItsActionShowsTheFirstItem) {
    QDBusConnection bus = QDBusConnection::connectToBus(address, QStringLiteral("test-observer"));
    ASSERT_TRUE(bus.isConnected());
    const std::string store = QDir::homePath().toStdString() + "/store";
    QDir().mkpath(QString::fromStdString(store));
    { std::ofstream(store + "/R&D.txt") << "old"; }
    SetDlgItemTextW(dialog, IDC_STORE_PATH, std::wstring(store.begin(), store.end()).c_str());

    // A folder with a file, then a file over the one that stood there: 8 bytes.
    std::string stream =
        "Version:3.0\nTotal:8\n\n"
        "Type:directory\nDirectory:Docs/\n\n"
        "Type:file\nSize:5\nName:notes.txt\nDirectory:Docs/\n\n12345"
        "Type:file\nSize:3\nName:R&D.txt\nDirectory:/\n\nnew";
    std::thread peer([&] { SendStream(stream); });
    Call notify;
    bool told = AwaitCall(bus, NOTIFICATIONS, NOTIFICATIONS_PATH, QStringLiteral("Notify"), notify);
    peer.join();
    ASSERT_TRUE(told);
    EXPECT_EQ(Text(IDC_STATUS), L"Receiving complete.");

    ASSERT_EQ(notify.args.size(), 8);
    EXPECT_EQ(notify.args[0].toString(), QStringLiteral("Pelican Courier"));
    EXPECT_EQ(notify.args[3].toString(), QStringLiteral("Received from 127.0.0.1"));
    // The daemon reads markup in the body, so the name's "&" comes escaped.
    EXPECT_EQ(notify.args[4].toString(),
              QStringLiteral("2 files, 8 bytes\nReceiving complete.\nReplaced: R&amp;D.txt"));
    EXPECT_EQ(notify.args[5].toStringList(), (QStringList{QStringLiteral("default"), QStringLiteral("Open folder"),
                                                          QStringLiteral("open"), QStringLiteral("Open folder")}));
    QVariantMap hints = qdbus_cast<QVariantMap>(notify.args[6]);
    EXPECT_EQ(hints.value(QStringLiteral("category")).toString(), QStringLiteral("transfer.complete"));

    // The user picks "Open folder" on the first notification the daemon showed (its
    // ids count from 1).
    QDBusMessage invoke =
        QDBusMessage::createMethodCall(NOTIFICATIONS, NOTIFICATIONS_PATH, MOCK, QStringLiteral("EmitSignal"));
    invoke << NOTIFICATIONS << QStringLiteral("ActionInvoked") << QStringLiteral("us")
           << QVariantList{QVariant::fromValue(uint(1)), QVariant(QStringLiteral("open"))};
    QDBusMessage emitted = bus.call(invoke, QDBus::Block);
    ASSERT_EQ(emitted.type(), QDBusMessage::ReplyMessage) << emitted.errorMessage().toStdString();

    Call shown;
    ASSERT_TRUE(AwaitCall(bus, FILE_MANAGER, FILE_MANAGER_PATH, QStringLiteral("ShowItems"), shown));
    ASSERT_EQ(shown.args.size(), 2);
    EXPECT_EQ(shown.args[0].toStringList(), QStringList{QString::fromStdString("file://" + store + "/Docs")});
    EXPECT_EQ(shown.args[1].toString(), QString());
    QDBusConnection::disconnectFromBus(QStringLiteral("test-observer"));
}

}  // namespace
