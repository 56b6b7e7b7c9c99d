// The global state record and the small helpers that go with it.
#include "core/app_state.h"

#include <cstdlib>

AppState appState;
std::wstring browsePath = L"/";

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

void Trace(const char*, bool) {}
