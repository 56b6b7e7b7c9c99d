// What the command line says, in words: its help, its usage errors, the end of a batch
// and the system's errors. Every text comes from the string table; these functions only
// choose and fill them, so a test reads them from a table of reports.
#pragma once

#include <cstdint>
#include <string>

#include "command/command_line.h"
#include "core/face.h"
#include "core/reason_texts.h"

// The whole help, every command and option, ending with a newline.
std::wstring HelpText();
// "Pelican Courier 3.1", as the About box names it.
std::wstring VersionText();
// What is wrong with the command line (line.kind COMMAND_USAGE_ERROR).
std::wstring UsageErrorText(const CommandLine& line);
// The hint after a usage error.
std::wstring TryHelpText();

// The sender's message for the end of its batch: why it ended short or made no
// connection, or what it sent when it went whole.
std::wstring SentBatchText(const BatchReport& report);
// The receiver's one line for a batch: the sender, files and bytes, the result; the
// report's text on one line (a "\n" in it becomes a space).
std::wstring ReceivedBatchLine(const BatchReport& report);
// A file sent, for the lines written when standard error is no terminal.
std::wstring FileSentLine(const std::string& name, int64_t size, bool whole);

// A message line for standard error: "pelican-courier: " text "\n", UTF-8.
std::string MessageLine(const std::wstring& text);
// A text of the window (which may break its line before a reason) on one line.
std::wstring OneLine(const std::wstring& text);
