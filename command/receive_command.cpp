// `pelican-courier receive`: the window's receiver without the window, until an end
// signal. It listens, answers discovery as a running window does (its face gives the
// own address), and ends as the window's Exit does: the file being stored is moved
// aside first, then discovery is closed.
#include "command/command_setup.h"
#include "command/command_texts.h"
#include "command/commands.h"
#include "command/terminal_face.h"
#include "core/path_helpers.h"
#include "core/text_helpers.h"
#include "core/user_messages.h"
#include "discovery/discovery.h"
#include "discovery/own_address.h"
#include "platform/console.h"
#include "platform/winbase.h"
#include "resources/resource_ids.h"
#include "transfer/receiver.h"

int RunReceive(const CommandLine& line) {
    std::string store = line.storeGiven ? line.store : SavedSetting(directorySetting);
    if (store.empty()) {
        SayError(LoadResString(IDS_CLI_NO_STORE));
        return EXIT_NO_BATCH;
    }
    // A relative folder is taken from the working folder once, as the window's chooser
    // would have given it: absolute.
    std::string workingFolder = CurrentFolder();
    if (store[0] != '/' && !workingFolder.empty()) store = ChosenPathFrom(store, workingFolder);
    if (!IsDirectory(store)) {
        SayError(FormatText(LoadResString(IDS_CLI_NOT_A_FOLDER).c_str(), Widen(store).c_str()));
        return EXIT_NO_BATCH;
    }

    // One receiver a user: the window and this service never both listen.
    switch (ClaimReceiverRole(true)) {
        case RECEIVER_ROLE_CLAIMED: break;
        case RECEIVER_ROLE_WINDOW: SayError(LoadResString(IDS_CLI_WINDOW_RECEIVES)); return EXIT_SHORT;
        case RECEIVER_ROLE_SERVICE: SayError(LoadResString(IDS_CLI_SERVICE_RECEIVES)); return EXIT_SHORT;
    }

    if (!PrepareEngine(line.verbose)) return EXIT_SHORT;
    TerminalFaceSettings settings;
    settings.store = store;
    std::wstring own;
    if (GetOwnWirelessAddress(own)) settings.ownAddress = Narrow(own);
    TerminalFace* face = InstallTerminalFace(settings, false);

    int error = 0;
    SOCKET listener = OpenListener(&error);
    if (listener == INVALID_SOCKET) {
        // The port held by another program is the bind's; every other failure is
        // told as the listener's.
        SayError(error == WSAEADDRINUSE ? BindFailedReason(error, REASON_PHRASE)
                                        : ListenFailedReason(error, REASON_PHRASE));
        return EXIT_SHORT;
    }
    StartDiscovery();
    // Listening already: the peers' answers to the notify find the port open.
    face->NotifyPeers();
    HANDLE acceptor = CreateThread(nullptr, 0, AcceptThread, reinterpret_cast<LPVOID>(listener), 0, nullptr);
    if (acceptor == nullptr) {
        SaySystemError(int(GetLastError()));
        StopDiscovery();
        return EXIT_SHORT;
    }
    CloseHandle(acceptor);

    // A minute at a time: the wait only ever ends for a signal.
    while (AwaitEndSignal(60000) == 0) {}
    FinishStoringOnExit();
    StopDiscovery();
    return EXIT_DONE;
}
