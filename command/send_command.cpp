// `pelican-courier send`: one batch, exactly the stream the window's Send makes.
//
// The batch runs on a worker while the main thread waits for the end signals: a signal
// is Stop (the engine breaks off its waits and the batch ends soon after, reporting
// BATCH_SHORT once connected, else BATCH_NOT_CONNECTED or BATCH_CANCELLED).
#include <atomic>

#include "command/command_setup.h"
#include "command/command_texts.h"
#include "command/commands.h"
#include "command/terminal_face.h"
#include "core/app_state.h"
#include "core/path_helpers.h"
#include "core/user_messages.h"
#include "platform/console.h"
#include "platform/winbase.h"
#include "resources/resource_ids.h"
#include "transfer/sender.h"

namespace {

// How often the wait for a signal looks whether the batch has ended, should the batch's
// wake-up be lost (no signal pipe). Only how soon the command returns after its batch
// depends on it, never what it reports.
constexpr DWORD BATCH_END_LOOK_MS = 50;

struct SendJob {
    std::vector<std::string> paths;
    std::atomic<bool> ended{false};
};

DWORD SendWorker(LPVOID parameter) {
    auto* job = static_cast<SendJob*>(parameter);
    SendPaths(std::move(job->paths));
    job->ended.store(true);
    // The main thread waits for the signals; it ends the command as soon as it wakes.
    WakeEndSignalWait();
    return 0;
}

}  // namespace

int RunSend(const CommandLine& line) {
    std::string recipient = line.toGiven ? line.to : SavedSetting(ipSetting);
    if (recipient.empty()) {
        SayError(LoadResString(IDS_CLI_NO_RECIPIENT));
        return EXIT_NO_BATCH;
    }
    if (!PrepareEngine(line.verbose)) return EXIT_NO_BATCH;
    TerminalFaceSettings settings;
    settings.recipient = recipient;
    TerminalFace* face = InstallTerminalFace(settings, true);

    // The job outlives this function: the process ends without waiting for the worker.
    // The paths as the window's selection holds them: absolute and without "." or a
    // trailing "/", so that each one's last component is the name the receiver stores.
    auto* job = new SendJob;
    std::string workingFolder = CurrentFolder();
    for (const std::string& path : line.paths) {
        // A working folder that is gone leaves a relative path as given (it is not found).
        bool relative = path.empty() || path[0] != '/';
        job->paths.push_back(relative && workingFolder.empty() ? path : ChosenPathFrom(path, workingFolder));
    }
    HANDLE worker = CreateThread(nullptr, 0, SendWorker, job, 0, nullptr);
    if (worker == nullptr) {
        SaySystemError(int(GetLastError()));
        return EXIT_NO_BATCH;
    }
    CloseHandle(worker);
    while (!job->ended.load()) {
        if (AwaitEndSignal(BATCH_END_LOOK_MS) != 0) RequestStop();
    }

    BatchReport report;
    return SendExitStatus(face->LastReport(&report) ? &report : nullptr);
}
