// The transfer tests' recording face, their folders, and the peer's raw socket calls.
#include "transfer/tests/support/transfer_fixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

#include "core/app_state.h"
#include "platform/entry.h"
#include "platform/winbase.h"
#include "resources/resource_ids.h"
#include "transfer/receiver.h"

namespace transfer_test {
void UseRecordingFace() {
    appState.instance = &programResources;
    // The result is dropped: the call is made for its effect alone.
    test_face::Recorder();
}

// Gives up after 60000 ms, one minute, which also bounds PumpUntilStatus and StartReceiver.
bool PumpUntil(const std::function<bool()>& done) { return test_face::WaitUntil(done, 60000); }

bool PumpUntilStatus(const std::wstring& text) {
    // Compares the whole status text, and is done at once if it already stands there.
    return PumpUntil([&] { return ControlText(IDC_STATUS) == text; });
}

bool StartReceiver() {
    UseRecordingFace();
    HANDLE thread = CreateThread(nullptr, 0, ListenThread, nullptr, 0, nullptr);
    if (thread == nullptr) return false;
    // Gives up the handle only; the listening thread keeps running after this function returns.
    CloseHandle(thread);
    return PumpUntilStatus(L"Server running");
}

void PressStop() {
    RequestStop();
    SetControlText(IDC_STATUS, L"Canceled.");
}

TempFolder::TempFolder() {
    std::random_device random;
    // The random number keeps the folders of tests running side by side apart.
    path = std::filesystem::temp_directory_path() / ("pelican-test-" + std::to_string(random()));
    std::filesystem::create_directories(path);
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    // Rights come back before the removal, which needs them to list and delete the folder's
    // entries. Errors go into ignored, since a destructor must not throw.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(path, ignored);
}

std::string ReadWholeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // Copies the stream buffer whole. With a file that did not open nothing is copied, and the
    // result is empty.
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void WriteWholeFile(const std::filesystem::path& path, const std::string& bytes) {
    // Makes the missing parents first, because ofstream creates a file but no folders.
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

std::vector<std::string> TreeOf(const std::filesystem::path& root) {
    std::vector<std::string> tree;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        // generic_string puts "/" between the parts, so expected lists read the same on any
        // platform.
        std::string relative = entry.path().lexically_relative(root).generic_string();
        tree.push_back(entry.is_directory() ? relative + "/" : relative);
    }
    std::sort(tree.begin(), tree.end());
    return tree;
}

std::string PatternBytes(size_t size, unsigned seed) {
    static const std::string trap = "\n\nType:file\nSize:3\nName:trap\nDirectory:/\n\n";
    std::mt19937 random(seed);
    std::string bytes;
    bytes.reserve(size);
    while (bytes.size() < size) {
        // About one turn in 64 adds a whole false header, the others one random byte, so headers
        // turn up at irregular offsets within the content.
        if (random() % 64 == 0) {
            bytes += trap;
        } else {
            bytes += char(random() % 256);
        }
    }
    // The last trap may run past size; this cuts the content to exactly the length asked for.
    bytes.resize(size);
    return bytes;
}

SOCKET ConnectToPort(uint16_t port) {
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    SOCKADDR_IN address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = inet_addr("127.0.0.1");
    if (connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) == SOCKET_ERROR) {
        closesocket(s);
        return INVALID_SOCKET;
    }
    return s;
}

SOCKET ConnectFrom(const char* source) {
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    SOCKADDR_IN address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = inet_addr(source);
    // The port is still 0 here, so the system picks a free one for this end.
    if (bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) == SOCKET_ERROR) {
        closesocket(s);
        return INVALID_SOCKET;
    }
    // bind is done with the structure, which now takes the destination.
    address.sin_port = htons(2904);
    address.sin_addr.s_addr = inet_addr("127.0.0.1");
    if (connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) == SOCKET_ERROR) {
        closesocket(s);
        return INVALID_SOCKET;
    }
    return s;
}

SOCKET ListenOnPort(uint16_t port) {
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    int reuse = 1;
    // Set before bind, where the system looks at it when it decides whether the port may be used
    // again.
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&reuse), sizeof reuse);
    SOCKADDR_IN address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = inet_addr("127.0.0.1");
    if (bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) == SOCKET_ERROR ||
        listen(s, 16) == SOCKET_ERROR) {
        closesocket(s);
        return INVALID_SOCKET;
    }
    return s;
}

bool SendBytes(SOCKET s, const std::string& bytes) {
    // The length goes through an int, and anything short of it counts as failure.
    return send(s, bytes.data(), int(bytes.size()), 0) == int(bytes.size());
}

std::string ReceiveUntilClosed(SOCKET s) {
    std::string bytes;
    char piece[65536];
    for (;;) {
        int n = recv(s, piece, sizeof piece, 0);
        // Both 0, the peer's close, and SOCKET_ERROR end the reading, with the bytes received up
        // to then.
        if (n <= 0) return bytes;
        bytes.append(piece, size_t(n));
    }
}

}  // namespace transfer_test
