// The global state record and the small helpers that go with it.
#include "core/app_state.h"

#include <cstdlib>

#include "platform/winbase.h"

AppState appState;
// Empty until a folder is remembered or visited: the browser then opens at the home folder.
std::wstring browsePath;

void CloseSharedSocket(std::atomic<SOCKET>& field) {
    SOCKET s = field.exchange(INVALID_SOCKET);
    if (s != INVALID_SOCKET) closesocket(s);
}

void AbortSharedSocket(std::atomic<SOCKET>& field) {
    SOCKET s = field.exchange(INVALID_SOCKET);
    if (s != INVALID_SOCKET) AbortSocket(s);
}

void RequestStop() {
    appState.stopRequested.store(true);
    AbortSharedSocket(appState.receiveSocket);
    CloseSharedSocket(appState.sendSocket);
}

int RandomInRange(int low, int high) { return low + (std::rand() % (high - low + 1)); }

void DrawRunId() {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    std::srand(GetTickCount() ^ now.dwLowDateTime);
    appState.runId = RandomInRange(1, 10000000);
}

void Trace(const char*, bool) {}
