// The second start's message reader on any bytes: they come from whoever can reach the
// single-instance socket, so it may not read out of range, and what it reads must be
// what its layout says: written again, the message gives back the very bytes read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/start_message.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartMessage message;
    message.workingFolder = "untouched";
    if (!ParseStartMessage(data, size, &message)) {
        if (message.workingFolder != "untouched" || !message.paths.empty()) std::abort();
        return 0;
    }
    if (message.paths.size() > START_MESSAGE_MAX_PATHS || message.activationToken.size() > START_MESSAGE_MAX_TOKEN)
        std::abort();
    std::string again = EncodeStartMessage(message);
    if (again != std::string(reinterpret_cast<const char*>(data), size)) std::abort();
    return 0;
}
