// What a second start hands the running instance over the single-instance socket: the
// paths it was given, its working folder (a relative path is taken from there) and the
// activation token its launcher gave it, so that the running window may come forward.
//
// Every text is raw bytes: a path may hold a newline or bytes that are not UTF-8, and it
// reaches the running instance as it was given. The layout, all numbers little-endian:
//   byte     version (START_MESSAGE_VERSION)
//   u32      path count
//   per path u32 length, then its bytes
//   u32      working folder's length, then its bytes
//   u32      activation token's length, then its bytes
// and nothing after. The caps keep what a stranger could make the running instance
// hold small: a message past them is refused whole, never cut.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr uint8_t START_MESSAGE_VERSION = 1;
constexpr size_t START_MESSAGE_MAX_PATHS = 4096;
constexpr size_t START_MESSAGE_MAX_TEXT = 4096;   // bytes of one path or the working folder
constexpr size_t START_MESSAGE_MAX_TOKEN = 1024;  // bytes of the activation token
constexpr size_t START_MESSAGE_MAX_BYTES = 1024 * 1024;

struct StartMessage {
    std::vector<std::string> paths;
    std::string workingFolder;
    std::string activationToken;
};

// The message's bytes; empty when it would pass a cap (too many or too long paths).
std::string EncodeStartMessage(const StartMessage& message);
// False, leaving out untouched, for anything but one whole message of this version
// within the caps.
bool ParseStartMessage(const uint8_t* bytes, size_t size, StartMessage* out);
