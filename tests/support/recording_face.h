// The face the tests and the bench run the engine with: it keeps what the main window
// would show, by the window's control ids (the status line, the progress bar, Send's
// state, the three boxes), records every error box and every batch's end, and runs the
// analysis straight on the sender's thread. Safe from any thread.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/face.h"

namespace test_face {

struct ShownBox {
    std::wstring caption;
    std::wstring text;
    bool receivingAtShow;  // appState.receiving while the box was up
};

// Installs the recording face as the program's face (once) and returns it.
class RecordingFace;
RecordingFace& Recorder();

// What the main window's control of that id would hold: IDC_STATUS, IDC_RECIPIENT,
// IDC_STORE_PATH, IDC_OWN_IP; the others are empty.
std::wstring ControlText(int id);
void SetControlText(int id, const std::wstring& text);
// The face's UnchosenStorePath (the window's first-start folder); empty at first.
void SetUnchosenStorePath(const std::string& path);
int ProgressPosition();
// IDC_SEND or IDC_STOP.
bool ControlEnabled(int id);

// Boxes shown since the last ClearBoxes, in order.
std::vector<ShownBox> Boxes();
void ClearBoxes();
// Called for each error box once it is recorded, on the thread that shows it, before it
// is dismissed: the box stays up while it runs. Null: none.
void WhileABoxIsUp(std::function<void(const std::wstring& text)> up);

// Batches ended since the last ClearReports, in order.
std::vector<BatchReport> Reports();
void ClearReports();
// Files done, in order (FileDone's name), since the last ClearReports.
std::vector<std::string> FilesDone();

// The next analysis is cancelled as the "Wait..." dialog's Cancel cancels it.
void CancelNextAnalysis();
// How many analyses the face has run.
int AnalysesRun();
// How many times the face was asked to notify the peers.
int PeerNotifications();
// What NotifyPeers does besides counting (the main window sends the notify); null: nothing.
void OnNotifyPeers(std::function<void()> notify);

// The peers list as the face was last told of it (Face::PeersChanged), and how many
// times it was told.
std::vector<PeerEntry> ShownPeers();
int PeersChanges();

// Waits (polling) until done() or a generous time-out; false on the time-out.
bool WaitUntil(const std::function<bool()>& done, int milliseconds = 60000);

}  // namespace test_face
