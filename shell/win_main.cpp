// The program's entry function: start-up, the main dialog, shutdown.
#include "core/app_state.h"
#include "core/diagnostics.h"
#include "core/face.h"
#include "core/user_messages.h"
#include "discovery/discovery.h"
#include "platform/console.h"
#include "platform/entry.h"
#include "platform/resources.h"
#include "platform/winbase.h"
#include "platform/winsock.h"
#include "platform/winuser.h"
#include "resources/resource_ids.h"
#include "shell/main_dialog.h"
#include "shell/start_paths.h"
#include "shell/window_face.h"
#include "transfer/receiver.h"

namespace {

// -1, as a dialog whose set-up failed ends, when the template itself is missing.
// start: the paths of the command line, which the dialog selects as it is set up.
INT_PTR RunMainDialog(HINSTANCE instance, const StartMessage& start) {
    HRSRC resource = FindResourceW(instance, MAKEINTRESOURCEW(IDD_MAIN), RT_DIALOG);
    const auto* dialogTemplate = resource ? static_cast<const DLGTEMPLATE*>(LoadResource(instance, resource)) : nullptr;
    if (!dialogTemplate) return -1;
    return DialogBoxIndirectParamW(instance, dialogTemplate, nullptr, MainDialogProc, LPARAM(&start));
}

}  // namespace

int WinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int) {
    // Discovery's and the wireless test's diagnostic lines reach the terminal only when
    // asked for; the arguments stay as they are for whoever reads the window's paths.
    SetVerbose(VerboseByArguments(ProgramArguments()) || VerboseByEnvironment());
    Trace("WinMain", true);
    DrawRunId();

    StartMessage start;
    start.paths = StartPathsFrom(ProgramArguments());
    start.workingFolder = CurrentFolder();
    // A second start opens nothing: it brings the running one forward, handing it its
    // paths (and its launcher's token, with which the window may come forward) when it
    // was given some.
    if (HWND running = FindWindowW(L"Dialog", L"Pelican Courier")) {
        if (start.paths.empty()) {
            SetForegroundWindow(running);
        } else {
            start.activationToken = LaunchActivationToken();
            ForwardStartPaths(running, start);
        }
        return 0;
    }

    // A session that ends or Ctrl+C in a terminal ends the program as Exit does, with
    // the same clean-up after the main dialog.
    EndMainWindowOnSignals(IDM_EXIT);

    // Every report of the engine goes to the main window from here on.
    SetFace(MainWindowFace());
    // Where this user's receiving service runs, it has the transfer port and answers
    // discovery; the window then only sends (and says so in its status line).
    appState.sendOnly = ClaimReceiverRole(false) == RECEIVER_ROLE_SERVICE;

    appState.backlightEvent = CreateEventW(nullptr, FALSE, FALSE, L"BackLightChangeEvent");
    appState.instance = instance;

    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) {
        ShowError(FormatText(L"WSAStart error %d\n", WSAGetLastError()));
        return 0;
    }
    StartDiscovery();
    Trace("main dialog", true);
    INT_PTR endCode = RunMainDialog(instance, start);
    // No exit leaves a cut-off file under its own name: the file being stored is moved
    // aside first (at most a second), then the program ends without waiting for its
    // other workers.
    FinishStoringOnExit();
    StopDiscovery();
    WSACleanup();
    Trace("end", true);
    return int(endCode);
}
