// What the transfer tests share: a stand-in for the main window with the controls the
// transfer reads and writes, a record of the error boxes, temporary folders, and the
// raw socket calls with which a test plays the peer from its own bytes.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/winsock.h"
#include "platform/winuser.h"

namespace transfer_test {

// Creates the window once per test program (status 110, progress 113 (0..100), Send 114,
// Stop 131, boxes 121 to 123) and makes it appState's main window, main dialog and the
// instance the program's resources. Installs the box recorder.
HWND MainWindow();

std::wstring ControlText(int id);
void SetControlText(int id, const std::wstring& text);
int ProgressPosition();
bool ControlEnabled(int id);

struct ShownBox {
    std::wstring caption;
    std::wstring text;
    bool receivingAtShow;  // appState.receiving while the box was up
};
// Boxes shown since the last ClearBoxes, in order.
const std::vector<ShownBox>& Boxes();
void ClearBoxes();
// Puts the recorder back after a test answered boxes in its own way.
void InstallBoxRecorder();

// Runs the user-interface thread until done() or a generous time-out; the test fails
// (returns false) on the time-out.
bool PumpUntil(const std::function<bool()>& done);
bool PumpUntilStatus(const std::wstring& text);

// Makes the main window and starts the program's listening thread on it; true once the
// status line says the server runs. Once per test program.
bool StartReceiver();

// What the Stop command of the main window does.
void PressStop();

// A fresh empty folder under the system's temporary folder, removed by the destructor.
struct TempFolder {
    TempFolder();
    ~TempFolder();
    std::filesystem::path path;
};
std::string ReadWholeFile(const std::filesystem::path& path);
void WriteWholeFile(const std::filesystem::path& path, const std::string& bytes);
// Every path below root, relative to it, "/" after folders, sorted.
std::vector<std::string> TreeOf(const std::filesystem::path& root);
// size bytes of content that looks like headers (newlines, empty lines, "Type:file"),
// so that content taken for headers, or headers for content, shows.
std::string PatternBytes(size_t size, unsigned seed);

// The peer's side of a connection, from the test's own bytes.
SOCKET ConnectToPort(uint16_t port);  // 127.0.0.1; INVALID_SOCKET when refused
SOCKET ListenOnPort(uint16_t port);   // 127.0.0.1, SO_REUSEADDR
bool SendBytes(SOCKET s, const std::string& bytes);
std::string ReceiveUntilClosed(SOCKET s);  // every byte until the peer closes

}  // namespace transfer_test
