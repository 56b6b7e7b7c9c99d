// The commands of `pelican-courier` and their exit statuses.
//
// Each command runs on the calling thread until it is done and returns the process's
// exit status; the caller ends the process with it, without waiting for the engine's
// workers (they may still be finishing a connection). A command sets the face and
// reads the settings itself; it never creates a window.
#pragma once

#include "command/command_line.h"
#include "core/face.h"

constexpr int EXIT_DONE = 0;      // the batch went whole; receive ended by its signal
constexpr int EXIT_SHORT = 1;     // the batch ended short once connected; receive could not start
constexpr int EXIT_NO_BATCH = 2;  // no connection was made; a usage error

// send's status for the report its batch ended with; null: no batch ended at all.
int SendExitStatus(const BatchReport* report);

// `send`: the paths as one batch to --to or the saved recipient.
int RunSend(const CommandLine& line);
// `receive`: serves batches into --store or the saved store path until SIGTERM, SIGINT
// or SIGHUP.
int RunReceive(const CommandLine& line);
