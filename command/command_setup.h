// What both commands do before their face takes over: the resources and networking the
// engine expects, the run's id, and the settings a command falls back on.
#pragma once

#include <string>

#include "command/terminal_face.h"
#include "core/settings.h"

// Takes the end signals (SIGTERM, SIGINT, SIGHUP: from here on they only stop), loads
// texts from the program's table, draws the run's id (discovery knows its own datagrams
// by it) and starts networking; false, having said why, when networking cannot start.
// Discovery's diagnostic lines go to standard output when verbose (--verbose) or
// PELICAN_VERBOSE=1.
bool PrepareEngine(bool verbose);
// The setting's text, UTF-8 and without surrounding spaces; empty when it is not set.
std::string SavedSetting(const Setting& setting);
// Writes "pelican-courier: " text to standard error.
void SayError(const std::wstring& text);
// The same, with the system's error number in words.
void SaySystemError(int error);
// Makes the command's face the program's: the progress line when standard error is a
// terminal, file lines when fileLines is set and it is not. The face is never freed: the
// engine's workers may still hold it when the process ends.
TerminalFace* InstallTerminalFace(TerminalFaceSettings settings, bool fileLines);
