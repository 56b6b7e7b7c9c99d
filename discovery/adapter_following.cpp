// The adapter follower: one thread per discovery start that waits on the layer's watch
// of the adapter list and, after each change, matches the sockets and shows the own
// address again.
#include "discovery/adapter_following.h"

#include <mutex>
#include <string>

#include "core/app_state.h"
#include "core/diagnostics.h"
#include "core/face.h"
#include "core/text_helpers.h"
#include "discovery/own_address.h"
#include "platform/iphlpapi.h"
#include "platform/winbase.h"

namespace {

// How often a waiting follower looks whether its start is still the current one: a
// stopped follower ends within this.
constexpr DWORD GENERATION_CHECK_MS = 250;
// A change rarely comes alone (an interface that comes up brings its link, its carrier
// and its address one after another): the follower waits until the watch has been quiet
// this long, but no more than SETTLE_ROUNDS times, before it takes the list. Change to
// matched sockets is then well within two seconds.
constexpr DWORD SETTLE_MS = 100;
constexpr int SETTLE_ROUNDS = 5;

struct Follower {
    HANDLE watch;
    uint32_t generation;
};

// The address is shown under discoveryLock, after the generation was checked, so that a
// follower that a stop overtook never writes into the next start's face. The faces'
// ShowOwnAddress never waits for the user-interface thread.
void ShowOwnAddressAgain(uint32_t generation) {
    std::wstring address;
    if (!GetOwnWirelessAddress(address)) address.clear();
    std::lock_guard<std::mutex> held(appState.discoveryLock);
    if (appState.discoveryGeneration == generation) TheFace().ShowOwnAddress(Narrow(address));
}

DWORD AdapterFollowerThread(LPVOID parameter) {
    auto* given = static_cast<Follower*>(parameter);
    const Follower follower = *given;
    delete given;
    for (;;) {
        int changed = WaitForAdapterChange(follower.watch, GENERATION_CHECK_MS);
        if (changed < 0) break;
        if (changed == 0) {
            std::lock_guard<std::mutex> held(appState.discoveryLock);
            if (appState.discoveryGeneration != follower.generation) break;
            continue;
        }
        for (int round = 0; round < SETTLE_ROUNDS && WaitForAdapterChange(follower.watch, SETTLE_MS) == 1; ++round) {}
        if (!MatchDiscoverySockets(follower.generation)) break;
        ShowOwnAddressAgain(follower.generation);
    }
    CloseHandle(follower.watch);
    return 0;
}

}  // namespace

void StartFollowingAdapters(uint32_t generation) {
    HANDLE watch = WatchAdapterChanges();
    if (watch == nullptr) {
        DiagnosticPrintf("Adapter watch error (%d)\n", int(GetLastError()));
        return;
    }
    auto* follower = new Follower{watch, generation};
    HANDLE thread = CreateThread(nullptr, 0, AdapterFollowerThread, follower, 0, nullptr);
    if (thread == nullptr) {
        delete follower;
        CloseHandle(watch);
        return;
    }
    CloseHandle(thread);
}
