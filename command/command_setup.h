// What both commands do before their face takes over: the resources and networking the
// engine expects, the run's id, and the settings a command falls back on.
#pragma once

#include <string>

#include "core/settings.h"

// Loads texts from the program's table, draws the run's id (discovery knows its own
// datagrams by it) and starts networking; false when networking cannot start.
bool PrepareEngine();
// The setting's text, UTF-8 and without surrounding spaces; empty when it is not set.
std::string SavedSetting(const Setting& setting);
// Writes "pelican-courier: " text to standard error.
void SayError(const std::wstring& text);
