// Streams of files in the wire format, written from the test's own bytes, and the
// reading of the one stream that a press of Send writes.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/winsock.h"

namespace transfer_test {

struct NamedContent {
    std::string name;
    std::string content;
};

// A file record's header, the file in the top folder ("Directory:/"); its content follows.
std::string FileRecord(size_t size, const std::string& name);
// The whole stream of a batch of these files, all in the top folder.
std::string StreamOfFiles(const std::vector<NamedContent>& files);
// Three files for the three paths of the loops: one smaller than a piece, one larger than
// the reader's buffer, and one large enough to be mapped (from 2 MiB on).
std::vector<NamedContent> SmallMediumLarge();

// Makes the main window, listens on the transfer port of 127.0.0.1 as the receiver, and
// points Send there with an empty status line; INVALID_SOCKET when the port is taken.
SOCKET ListenAsRecipient();

// Presses Send and plays the receiver of the one connection that follows, from the
// listener: every byte until the sender closes. ended: the stream was read and the batch
// had ended within PumpUntil's time.
std::string SendAndReadStream(SOCKET listener, bool& ended);

}  // namespace transfer_test
