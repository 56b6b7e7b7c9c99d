// The single-instance socket: the running main window answers on it, and a second
// copy finds it there and asks it to come forward. The other copy here is the test,
// speaking the socket's lines from its own bytes on a thread of its own.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include <QLocalServer>
#include <QLocalSocket>

#include "platform/testing.h"
#include "platform/ui_internal.h"

namespace {

const DLGTEMPLATE mainTemplate = {940, WS_POPUP | WS_CAPTION, L"Courier main", 100, 80, L"MS Shell Dlg", 8, nullptr, 0};

INT_PTR Proc(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

std::string Exchange(const std::string& name, const QByteArray& line) {
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(name));
    if (!socket.waitForConnected(5000)) return "(no connection)";
    socket.write(line);
    socket.waitForBytesWritten(5000);
    if (!socket.waitForReadyRead(5000)) return "(no answer)";
    return socket.readLine().toStdString();
}

TEST(UiSingleInstance, MainWindowAnswersOnItsSocket) {
    HWND main = CreateDialogIndirectParamW(nullptr, &mainTemplate, nullptr, Proc, 0);
    ASSERT_EQ(ui::MainWindow(), main);
    std::string name = ui::InstanceServerName(L"Courier main");
    std::string answer;
    std::atomic<bool> done{false};
    std::thread other([&] {
        answer = Exchange(name, "ping\n");
        done = true;
    });
    EXPECT_TRUE(platform_testing::PumpUntil([&] { return done.load(); }, 10000));
    other.join();
    EXPECT_EQ(answer, "pong\n");

    DestroyWindow(main);
    QLocalSocket gone;
    gone.connectToServer(QString::fromStdString(name));
    EXPECT_FALSE(gone.waitForConnected(200)) << "the socket goes with the window";
}

TEST(UiSingleInstance, SecondCopyFindsTheFirstAndAsksItToComeForward) {
    std::string name = ui::InstanceServerName(L"Other copy");
    std::atomic<bool> listening{false};
    std::string lines;
    std::thread first([&] {
        QLocalServer server;
        ASSERT_TRUE(server.listen(QString::fromStdString(name)));
        listening = true;
        for (int connection = 0; connection < 2 && server.waitForNewConnection(10000); ++connection) {
            QLocalSocket* socket = server.nextPendingConnection();
            while (!socket->canReadLine() && socket->waitForReadyRead(5000)) {}
            QByteArray line = socket->readLine();
            lines += line.toStdString();
            if (line == "ping\n") {
                socket->write("pong\n");
                socket->waitForBytesWritten(5000);
            }
            socket->waitForDisconnected(5000);
            delete socket;
        }
    });
    while (!listening) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    HWND found = FindWindowW(L"Dialog", L"Other copy");
    ASSERT_NE(found, nullptr);
    EXPECT_TRUE(SetForegroundWindow(found));
    first.join();
    EXPECT_EQ(lines, "ping\nraise\n");
    EXPECT_EQ(FindWindowW(L"Dialog", L"Nobody runs this"), nullptr);
    EXPECT_EQ(FindWindowW(L"Edit", L"Other copy"), nullptr) << "only dialogs are found";
}

}  // namespace
