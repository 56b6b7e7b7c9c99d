// The built command line as a whole process, for the tests that run it: started with a
// home and XDG directories of its own, no display and no desktop bus, its standard
// output and error kept in files; and what a test reads off a running one (its sockets'
// states in its network namespace, its mapped libraries).
//
// The program runs only in a network namespace of the test's own (test_main enters one
// as root, or one of tests/e2e/tests/support/hosts.h's TwoHosts): without root these
// tests skip.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace command_test {

// PELICAN_PROGRAM (the built `pelican-courier`); empty when it is not given or when the
// test has no network namespace of its own (no root).
std::string ProgramPath();
// Why ProgramPath is empty, for GTEST_SKIP.
std::string WhyNotRun();

struct Command {
    pid_t pid = -1;
    std::filesystem::path home;  // HOME; config, cache and runtime folders below it
    std::filesystem::path out;   // its standard output
    std::filesystem::path err;   // its standard error
};

// Starts the program with arguments, named name: its home is $HOME/name, made when
// missing, so two commands of one name share a home and a runtime folder (one user). With
// netns it runs inside that namespace (ip netns exec, which keeps its id). environment
// is set on top of the test's.
Command StartCommand(const std::string& name, const std::vector<std::string>& arguments, const std::string& netns = "",
                     const std::vector<std::pair<std::string, std::string>>& environment = {});
// Waits up to seconds for it to end: its exit status, or -1 when it was killed by a
// signal, -2 when it had to be killed after seconds.
int AwaitEnd(const Command& command, int seconds);
// Starts it and waits for its end (at most seconds).
int RunCommand(const std::string& name, const std::vector<std::string>& arguments, Command* run = nullptr,
               int seconds = 120);
std::string OutputOf(const Command& command);
std::string ErrorsOf(const Command& command);

// The TCP sockets of the network namespace of process pid (0: this test's) to or from
// port, in state ("0A" listening, "02" opening, "01" connected), by /proc/PID/net/tcp.
int SocketsInState(pid_t pid, uint16_t port, const char* state);
// Waits (polling, generously) until done() holds or the command ended; false then.
bool AwaitWhileRunning(const Command& command, bool (*done)(const Command&), int seconds = 60);
// Until the command listens on the transfer port; false when it ended first.
bool AwaitListening(const Command& command);

// The paths of the libraries mapped into process pid (/proc/PID/maps), once each.
std::vector<std::string> MappedLibraries(pid_t pid);

}  // namespace command_test
