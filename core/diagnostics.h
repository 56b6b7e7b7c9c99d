// The diagnostic lines of discovery and the wireless test: written to standard output
// only when the user asked for them (`--verbose`, or PELICAN_VERBOSE=1 in the
// environment), so that a terminal that started the program stays quiet. Errors the
// user must act on go elsewhere (boxes, the status line, standard error), whatever this
// says.
#pragma once

#include <cstdarg>
#include <string>
#include <vector>

// Whether diagnostic lines are written; off until SetVerbose. Safe from any thread.
bool Verbose();
void SetVerbose(bool verbose);

// PELICAN_VERBOSE is set to "1" in the process's environment.
bool VerboseByEnvironment();
// The arguments hold "--verbose" before any "--" (after it, a window's path of that
// name is a path). The arguments themselves are left as they are.
bool VerboseByArguments(const std::vector<std::string>& arguments);

// printf to standard output, flushed, when Verbose(); nothing otherwise.
void DiagnosticPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void DiagnosticVPrintf(const char* format, va_list arguments) __attribute__((format(printf, 1, 0)));
