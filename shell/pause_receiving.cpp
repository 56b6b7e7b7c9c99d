// Pausing and resuming receiving from the main menu.
//
// Paused, the window's listener is closed (transfer/receiver.h): a connection to the
// transfer port is refused at once, a peer's address stream too (so "Request IP" hears
// no answers meanwhile), while discovery goes on answering peers' datagrams, since its
// answers are streams this side sends. A batch being stored when the pause is chosen
// goes on to its end; only new connections are refused. The choice is kept in the
// settings: a window started paused stays paused, and tells no peer of its start.
#include "core/app_state.h"
#include "core/settings.h"
#include "core/user_messages.h"
#include "discovery/discovery.h"
#include "resources/resource_ids.h"
#include "shell/main_dialog.h"
#include "transfer/receiver.h"

namespace {

// The item says what choosing it does.
void ShowPauseItem(bool paused) {
    SetMenuItemText(appState.commandMenu, IDM_PAUSE_RECEIVING,
                    LoadResString(paused ? IDS_RESUME_RECEIVING : IDS_PAUSE_RECEIVING));
}

}  // namespace

bool StartsPaused() {
    std::wstring text;
    return !appState.sendOnly && ReadSettingText(receivingPausedSetting, text) && text == L"1";
}

void SetUpPauseItem(bool paused) {
    // A window that only sends has no receiver of its own to pause.
    if (appState.sendOnly) {
        EnableMenuItem(appState.commandMenu, IDM_PAUSE_RECEIVING, MF_BYCOMMAND | MF_GRAYED);
        return;
    }
    SetReceivingPaused(paused);
    ShowPauseItem(paused);
}

void TogglePauseReceiving(HWND dialog) {
    // While the listener is still being opened (the first moments of a start or of a
    // resume) the choice is not taken: the status line's next text is the listener's.
    if (appState.sendOnly || !appState.listenerSettled.load()) return;
    bool paused = !ReceivingPaused();
    SetReceivingPaused(paused);
    // A settings file that cannot be written costs only the choice at the next start.
    WriteSettingText(receivingPausedSetting, paused ? L"1" : L"0");
    ShowPauseItem(paused);
    if (paused) {
        // A running batch keeps its texts in the status line until it ends.
        if (!appState.receiving.load() && !appState.sending.load())
            SetDlgItemTextW(dialog, IDC_STATUS, LoadResString(IDS_RECEIVING_PAUSED).c_str());
        return;
    }
    // The listener opened afresh, and the peers told, as at a start.
    appState.listenerSettled.store(false);
    StartThread(ListenThread);
    StartThread(NotifyWhenListeningThread);
}
