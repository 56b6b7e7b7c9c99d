/*
 * Writes batches of files in the wire format and captures what a real send produces, so that a
 * test can compare the two. ListenAsRecipient comes first: SendAndReadStream accepts on its
 * listener and relies on the recipient it has set. The reading runs on a thread of its own while
 * the calling thread starts the send and pumps.
 */
#include "transfer/tests/support/file_streams.h"

#include <atomic>
#include <thread>

#include "resources/resource_ids.h"
#include "transfer/sender.h"
#include "transfer/tests/support/transfer_fixture.h"

namespace transfer_test {

std::string FileRecord(size_t size, const std::string& name) {
    return "\n\nType:file\nSize:" + std::to_string(size) + "\nName:" + name + "\nDirectory:/\n\n";
}

// Total counts content only, not headers: files of 3 and 5 bytes give Total:8. No newline follows
// it here because a record opens with two.
std::string StreamOfFiles(const std::vector<NamedContent>& files) {
    size_t total = 0;
    for (const NamedContent& file : files) total += file.content.size();
    std::string stream = "Version:3.0\nTotal:" + std::to_string(total);
    for (const NamedContent& file : files) stream += FileRecord(file.content.size(), file.name) + file.content;
    return stream;
}

std::vector<NamedContent> SmallMediumLarge() {
    return {
        {"small", PatternBytes(3000, 1)},
        {"medium", PatternBytes(700 * 1024 + 3, 2)},
        {"large", PatternBytes(3 * 1024 * 1024 + 5, 3)},
    };
}

SOCKET ListenAsRecipient() {
    UseRecordingFace();
    SOCKET listener = ListenOnPort(2904);
    SetControlText(IDC_RECIPIENT, L"127.0.0.1");
    SetControlText(IDC_STATUS, L"");
    return listener;
}

std::string SendAndReadStream(SOCKET listener, bool& ended) {
    std::string bytes;
    std::atomic<bool> read{false};
    std::thread peer([&] {
        SOCKET s = accept(listener, nullptr, nullptr);
        bytes = ReceiveUntilClosed(s);
        closesocket(s);
        read.store(true);
    });
    StartSend();
    ended = PumpUntil([&] { return read.load() && !SendRunning(); });
    // The peer thread writes bytes without a lock, so it is joined before they are returned.
    peer.join();
    return bytes;
}

}  // namespace transfer_test
