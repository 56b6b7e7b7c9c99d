// The program's one global state record, shared by the user-interface thread and the
// worker threads.
//
// Fields that several threads write or read while others run are atomics; the rest are
// written before the threads that read them start, or only on one thread (see each).
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "core/send_list.h"
#include "platform/winsock.h"
#include "platform/winuser.h"

class Advertisiment;
class Face;

struct AppState {
    RECT dialogRect{};                      // main dialog's rectangle, taken by the ad request
    std::atomic<HWND> mainDialog{nullptr};  // the dialog that last handled a message (main or selection)
    // The main dialog's window, set at its set-up. Worker threads address their window
    // calls to it, so their updates reach the main dialog also while a selection dialog
    // is open.
    std::atomic<HWND> mainWindow{nullptr};
    // The dialog that the main window opened over itself (the selection dialog, the
    // directory chooser) while it is open, else null: a running batch's percent goes
    // into its title. Written on the user-interface thread, read by the face's callers.
    std::atomic<HWND> coveringDialog{nullptr};
    // The face the engine reports through (core/face.h): set before any worker starts.
    std::atomic<Face*> face{nullptr};
    std::atomic<SOCKET> sendSocket{INVALID_SOCKET};  // the sender's connection; Stop takes and closes it
    HMENU commandMenu = nullptr;                     // drop-down of the "Menu" soft key
    std::atomic<Advertisiment*> advert{nullptr};     // set once by the banner thread
    HANDLE backlightEvent = nullptr;
    HINSTANCE instance = nullptr;
    std::atomic<SOCKET> receiveSocket{INVALID_SOCKET};  // the storing receive's connection; Stop takes and closes it
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> receiving{false};  // a receive is storing; taken by exchange
    // The receiver has tried to open its listener, and listens unless it failed: peers
    // may be told of this start from now on.
    std::atomic<bool> listenerSettled{false};
    // A receiving service of this user holds the transfer port and answers discovery:
    // this window only sends. Written before any worker starts.
    bool sendOnly = false;
    // A batch of the sender runs: taken (by exchange) by the Send command, released when
    // its batch has ended. While it is taken, only the batch switches Send back on.
    std::atomic<bool> sending{false};
    // Drawn at each start; atomic because a test starts the program twice in one process,
    // while a discovery receiver of the first start may still be reading it.
    std::atomic<int32_t> runId{0};
    int32_t selectedFiles = 0;    // user-interface thread only
    int32_t selectedFolders = 0;  // user-interface thread only
    // The send list of the batch being sent (files, directories, totalBytes); written by
    // the sender only, from the analysis's result.
    SendList sendList;
    std::vector<SOCKADDR_IN> localAddresses;
    std::vector<SOCKADDR_IN> multicastTargets;
    std::vector<std::string> selection;  // chosen full paths; user-interface thread only
    std::vector<SOCKET> discoverySockets;
    // The interface index of each discovery socket, beside discoverySockets: the
    // membership and the sending interface are chosen by it, not by the address.
    std::vector<DWORD> discoveryInterfaces;
    // Discovery's sockets change after the start as adapters come and go
    // (discovery/adapter_following.h): the four lists above and unicastSocket are read
    // and written only under this lock. Whoever holds it never waits for the
    // user-interface thread.
    std::mutex discoveryLock;
    // The socket that hears datagrams sent to one of this machine's own addresses (port
    // 2904 on any address), which the group sockets never hear; INVALID_SOCKET when none.
    SOCKET unicastSocket = INVALID_SOCKET;
    // Counted up by each StartDiscovery and StopDiscovery, under discoveryLock: the
    // adapter follower of an earlier start sees it moved on and ends.
    uint32_t discoveryGeneration = 0;
};

extern AppState appState;

// The file browser's current directory; always ends with "/" once the browser has set
// itself up. Initially empty (none remembered): the browser opens at the home folder.
extern std::wstring browsePath;

// Takes the socket out of the field and closes it, so that of two threads closing the
// same connection only one does, and no thread closes a number reused since.
void CloseSharedSocket(std::atomic<SOCKET>& field);
// The same, ending the connection with a reset (AbortSocket) instead of an orderly close.
void AbortSharedSocket(std::atomic<SOCKET>& field);

// What Stop does to the engine: every wait of the running batches is broken off (the
// receive's connection reset, the sender's closed). The face shows "Canceled." itself.
void RequestStop();

int RandomInRange(int low, int high);
// Seeds the random generator and draws this run's RunId (1 to 10,000,000), by which
// discovery knows its own datagrams. The seed takes the millisecond tick and the wall
// clock's 100-ns intervals: seeded by the tick alone, two instances started within the
// same millisecond (many at once on one machine, in namespaces or containers; machines
// started together, whose ticks since boot agree) draw the same RunId, and each then
// drops the other's datagrams as its own, so neither ever hears the other.
void DrawRunId();
void Trace(const char* label, bool endLine);
