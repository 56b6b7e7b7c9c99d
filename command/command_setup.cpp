// The commands' shared start.
#include "command/command_setup.h"

#include "command/command_texts.h"
#include "core/app_state.h"
#include "core/diagnostics.h"
#include "core/face.h"
#include "core/text_helpers.h"
#include "platform/console.h"
#include "platform/entry.h"
#include "platform/winbase.h"
#include "platform/winsock.h"

// Signals are caught before any other step, so an end signal during start-up is already handled.
// Either the flag or the environment turns verbose on; neither can turn off the other.
bool PrepareEngine(bool verbose) {
    CatchEndSignals();
    SetVerbose(verbose || VerboseByEnvironment());
    appState.instance = &programResources;
    DrawRunId();
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) == 0) return true;
    SaySystemError(WSAGetLastError());
    return false;
}

// A setting that holds only spaces comes back empty, just like one that is not set, so callers
// need a single test.
std::string SavedSetting(const Setting& setting) {
    std::wstring text;
    if (!ReadSettingText(setting, text)) return std::string();
    return TrimSpaces(Narrow(text));
}

void SayError(const std::wstring& text) { WriteStandardError(MessageLine(text)); }

void SaySystemError(int error) { SayError(SystemErrorWords(error)); }

TerminalFace* InstallTerminalFace(TerminalFaceSettings settings, bool fileLines) {
    // Whatever the caller put in these three fields is overwritten. progressLine comes first
    // because the next line reads it: the two kinds of line are never both on.
    settings.progressLine = StandardErrorIsTerminal();
    settings.fileLines = fileLines && !settings.progressLine;
    settings.columns = TerminalColumns();
    auto* face = new TerminalFace(settings);
    SetFace(face);
    return face;
}
