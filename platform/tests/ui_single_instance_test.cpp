// The single-instance socket: the running main window answers on it, and a second
// copy finds it there and asks it to come forward or hands it WM_COPYDATA's bytes. The
// other copy here is the test, speaking the socket's lines from its own bytes on a
// thread of its own.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <QLocalServer>
#include <QLocalSocket>

#include "platform/testing.h"
#include "platform/ui_internal.h"
#include "platform/ui_single_instance.h"

namespace {

// Exercises both ends of a line protocol carried over a local socket, whose name
// InstanceServerName derives from a window caption. Where this process owns the window, a client
// thread blocks on its socket while the test thread pumps messages, and results are read only
// after the client is joined. Where the window calls themselves are the client, FirstCopy plays
// the listening side. Each test has a caption of its own, so the socket names come from different
// captions. The last test leaves the socket aside and checks what BringWindowForward hands to the
// activation hook.
const DLGTEMPLATE mainTemplate = {940, WS_POPUP | WS_CAPTION, L"Courier main", 100, 80, L"MS Shell Dlg", 8, nullptr, 0};

INT_PTR Proc(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

// What the main window was handed as WM_COPYDATA; its handler answers 7.
struct Copied {
    int calls = 0;
    UINT_PTR data = 0;
    std::string bytes;
} copied;

// Copies by length, so zero bytes survive, and does so before returning, because WM_COPYDATA's
// pointer is good only while the message is handled. The 7 is the number the tests expect back in
// "copied 7".
INT_PTR CopyingProc(HWND, UINT message, WPARAM, LPARAM lParam) {
    if (message == WM_INITDIALOG) return TRUE;
    if (message != WM_COPYDATA) return FALSE;
    const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    ++copied.calls;
    copied.data = data->dwData;
    copied.bytes.assign(static_cast<const char*>(data->lpData), data->cbData);
    return 7;
}

// A first copy of the test's own on a thread: it takes the finder's ping and one more
// connection, whose first line (and socket) it hands to after; returns once it listens.
std::thread FirstCopy(const std::string& name,
                      std::function<void(QLocalSocket* socket, const QByteArray& line)> after) {
    // The thread holds this flag by reference, so FirstCopy may not return before the thread has
    // stored to it, its last use of the flag. The name and after are captured by value because the
    // thread needs them for longer.
    std::atomic<bool> listening{false};
    std::thread first([name, after, &listening] {
        QLocalServer server;
        bool listens = server.listen(QString::fromStdString(name));
        // Set even when listening failed, or the caller's wait loop would never end.
        listening = true;
        if (!listens) return;
        // The first connection is the finder's ping, the second the real request. If one does not
        // come within ten seconds the thread ends, so a join cannot hang here.
        for (int connection = 0; connection < 2 && server.waitForNewConnection(10000); ++connection) {
            QLocalSocket* socket = server.nextPendingConnection();
            // A line may arrive in parts. On a timeout or a disconnect the loop stops, and
            // whatever has arrived, perhaps nothing, is taken as the line.
            while (!socket->canReadLine() && socket->waitForReadyRead(5000)) {}
            QByteArray line = socket->readLine();
            if (line == "ping\n")
                socket->write("pong\n");
            else
                after(socket, line);
            // This thread runs no event loop, so the blocking waits move the bytes: first the
            // reply goes out, then the peer gets time to read it and close.
            socket->waitForBytesWritten(5000);
            socket->waitForDisconnected(5000);
            // The socket is gone once after has returned and the peer has closed, so after must
            // not keep the pointer.
            delete socket;
        }
    });
    while (!listening) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return first;
}

// Writes the bytes in pieces, as a slow sender does, and reads everything the other
// side answers until it closes or goes quiet.
std::string Talk(const std::string& name, const std::vector<QByteArray>& pieces) {
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(name));
    if (!socket.waitForConnected(5000)) return "(no connection)";
    for (const QByteArray& piece : pieces) {
        socket.write(piece);
        // Pushes each piece out before the next is queued, though the receiver may still read
        // several at once.
        socket.waitForBytesWritten(5000);
    }
    std::string answer;
    // Two seconds of silence end the loop as a close does, so an empty answer can mean either.
    while (socket.state() == QLocalSocket::ConnectedState && socket.waitForReadyRead(2000))
        answer += socket.readAll().toStdString();
    // Takes bytes that came in together with the close, which the loop's state check would skip.
    answer += socket.readAll().toStdString();
    return answer;
}

// Unlike Talk, returns after the first answer instead of waiting for the close. The bracketed
// texts show in a failed comparison which step gave up.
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
    // Nothing is pumped after DestroyWindow, so the listener has to be gone by the time that call
    // returns.
    QLocalSocket gone;
    gone.connectToServer(QString::fromStdString(name));
    EXPECT_FALSE(gone.waitForConnected(200)) << "the socket goes with the window";
}

TEST(UiSingleInstance, SecondCopyFindsTheFirstAndAsksItToComeForward) {
    std::string lines;
    std::thread first = FirstCopy(ui::InstanceServerName(L"Other copy"),
                                  [&](QLocalSocket*, const QByteArray& line) { lines = line.toStdString(); });
    // Uses up the first of FirstCopy's two connections; SetForegroundWindow uses the second, and
    // its line is the one that lands in lines.
    HWND found = FindWindowW(L"Dialog", L"Other copy");
    ASSERT_NE(found, nullptr);
    EXPECT_TRUE(SetForegroundWindow(found));
    first.join();
    EXPECT_EQ(lines, "raise\n") << "after the finder's ping";
    EXPECT_EQ(FindWindowW(L"Dialog", L"Nobody runs this"), nullptr);
    EXPECT_EQ(FindWindowW(L"Edit", L"Other copy"), nullptr) << "only dialogs are found";
}

TEST(UiSingleInstance, CopiedBytesReachTheMainWindowByteForByte) {
    const DLGTEMPLATE copyTemplate = {940, WS_POPUP | WS_CAPTION, L"Courier copy", 100, 80, L"MS Shell Dlg", 8, nullptr,
                                      0};
    HWND main = CreateDialogIndirectParamW(nullptr, &copyTemplate, nullptr, CopyingProc, 0);
    ASSERT_EQ(ui::MainWindow(), main);
    std::string name = ui::InstanceServerName(L"Courier copy");
    copied = {};
    // A newline, a zero byte and bytes that are not UTF-8; the line's own newline is no
    // end of the data.
    const QByteArray payload("a\nb\0\xff\xfe\n", 8);
    struct Row {
        const char* name;
        std::vector<QByteArray> pieces;
        std::string answer;
        int calls;
    };
    // The payload's eight bytes are the seven written out plus the literal's closing zero. "in
    // pieces" cuts inside the word copydata, then sends the payload as 2 + 3 + 3 bytes; its ping
    // shows that the connection still serves lines after a copy. "past the cap" sends only a
    // header, so the announced size alone must be refused.
    const Row rows[] = {
        {"whole", {"copydata 42 8\n" + payload}, "copied 7\n", 1},
        {"in pieces", {"copy", "data 42 8\na\n", payload.mid(2, 3), payload.mid(5), "ping\n"}, "copied 7\npong\n", 1},
        {"empty", {"copydata 42 0\n"}, "copied 7\n", 1},
        {"past the cap", {"copydata 42 " + QByteArray::number(qulonglong(COPYDATA_MAX_BYTES) + 1) + "\n"}, "", 0},
        {"no size", {"copydata 42\n" + payload}, "", 0},
        {"an unknown line", {"hello\n"}, "", 0},
        {"a line without end", {QByteArray(100, 'x')}, "", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Without this reset the calls would add up over the rows, and a refused row would see the
        // count of the one before.
        copied = {};
        std::string answer;
        std::atomic<bool> done{false};
        std::thread other([&] {
            answer = Talk(name, row.pieces);
            done = true;
        });
        EXPECT_TRUE(platform_testing::PumpUntil([&] { return done.load(); }, 20000));
        other.join();
        EXPECT_EQ(answer, row.answer);
        EXPECT_EQ(copied.calls, row.calls);
        // A refused row leaves copied cleared, so there is no data to compare.
        if (row.calls == 1) {
            EXPECT_EQ(copied.data, 42u);
            EXPECT_EQ(copied.bytes, std::string(row.name) == "empty" ? "" : payload.toStdString());
        }
    }
    DestroyWindow(main);
}

TEST(UiSingleInstance, CopiedDataGoesToTheOtherCopyAndItsAnswerComesBack) {
    QByteArray received;
    std::thread first =
        FirstCopy(ui::InstanceServerName(L"Copying copy"), [&](QLocalSocket* socket, const QByteArray& line) {
            // The data may arrive along with its header line. readLine stops at the header's
            // newline, so the rest, with a newline of its own, is collected by count up to six
            // bytes.
            received = line + socket->readAll();
            while (received.size() < line.size() + 6 && socket->waitForReadyRead(5000)) received += socket->readAll();
            socket->write("copied 5\n");
        });
    HWND found = FindWindowW(L"Dialog", L"Copying copy");
    ASSERT_NE(found, nullptr);
    char bytes[] = {'x', '\n', '\0', '\xff', 'y', 'z'};
    COPYDATASTRUCT data{9, DWORD(sizeof bytes), bytes};
    EXPECT_EQ(SendMessageW(found, WM_COPYDATA, 0, LPARAM(&data)), 5);
    first.join();
    // The length is given because of the zero byte: 13 bytes of header with its newline, plus 6 of
    // data, make 19.
    EXPECT_EQ(received, QByteArray("copydata 9 6\nx\n\0\xffyz", 19));
}

TEST(UiSingleInstance, TheActivationTokenReachesTheWindowSystemsActivation) {
    const DLGTEMPLATE forwardTemplate = {
        940, WS_POPUP | WS_CAPTION, L"Courier forward", 100, 80, L"MS Shell Dlg", 8, nullptr, 0};
    HWND main = CreateDialogIndirectParamW(nullptr, &forwardTemplate, nullptr, Proc, 0);
    std::vector<std::pair<HWND, std::string>> activations;
    platform_testing::SetActivationHook(
        [&](HWND window, const std::string& token) { activations.emplace_back(window, token); });
    EXPECT_TRUE(BringWindowForward(main, "launcher-token-1"));
    EXPECT_TRUE(BringWindowForward(main, ""));
    // A null window must fail without reaching the hook, which is why only two activations are
    // expected; an empty token still counts as one.
    EXPECT_FALSE(BringWindowForward(nullptr, "no-window"));
    // The hook refers to the local vector, so it is removed before that goes out of scope.
    platform_testing::SetActivationHook(nullptr);
    ASSERT_EQ(activations.size(), 2u);
    EXPECT_EQ(activations[0], std::make_pair(main, std::string("launcher-token-1")));
    EXPECT_EQ(activations[1], std::make_pair(main, std::string()));
    DestroyWindow(main);
}

}  // namespace
