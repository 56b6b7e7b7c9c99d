// What the transfer tests share: the recording face in place of the main window (what
// the transfer shows and reads, the error boxes), temporary folders, and the raw socket
// calls with which a test plays the peer from its own bytes.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/winsock.h"
#include "platform/winuser.h"
#include "tests/support/recording_face.h"

namespace transfer_test {

// Runs the engine with the recording face (once per test program) and makes the
// program's resources the instance. What the window would show is read with the
// recording face's calls, which this namespace takes over.
void UseRecordingFace();
using test_face::ClearBoxes;
using test_face::ControlEnabled;
using test_face::ControlText;
using test_face::ProgressPosition;
using test_face::SetControlText;
using test_face::ShownBox;

// Boxes shown since the last ClearBoxes, in order.
inline std::vector<ShownBox> Boxes() { return test_face::Boxes(); }
// Puts the plain box recorder back after a test answered boxes in its own way.
inline void InstallBoxRecorder() { test_face::WhileABoxIsUp(nullptr); }

// Waits until done() or a generous time-out; the test fails (returns false) on the
// time-out.
bool PumpUntil(const std::function<bool()>& done);
bool PumpUntilStatus(const std::wstring& text);

// Starts the program's listening thread with the recording face; true once the status
// line says the server runs. Once per test program.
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
// To the receiver (127.0.0.1, port 2904) from a source address of its own (any of 127/8).
SOCKET ConnectFrom(const char* source);
bool SendBytes(SOCKET s, const std::string& bytes);
std::string ReceiveUntilClosed(SOCKET s);  // every byte until the peer closes

}  // namespace transfer_test
