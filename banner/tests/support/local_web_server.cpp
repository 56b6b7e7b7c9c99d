// The banner tests' web server and namespace.
#include "banner/tests/support/local_web_server.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QBuffer>
#include <QImage>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace {

bool BringLoopbackUp() {
    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) return false;
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    // The flags are read first and IFF_UP is added to them, so the others keep their values. If
    // the read failed, the write below is skipped.
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
    up = up && ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    ::close(fd);
    return up;
}

bool SendAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        // send may take only part of the bytes, so the loop goes on from `done`. MSG_NOSIGNAL
        // turns a connection closed by the client into an error return; without it SIGPIPE could
        // end the whole test program.
        ssize_t sent = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        done += size_t(sent);
    }
    return true;
}

// The request's header block, read until its empty line (or 5 s, or 64 KiB).
std::string ReadRequest(int fd) {
    std::string request;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
        // The time left is worked out anew in each round, so the 5 seconds cover the whole request
        // and a client that sends byte by byte cannot stretch them. On a timeout or an error the
        // part read so far is returned.
        int left = int(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
        if (left <= 0) break;
        pollfd waiting{fd, POLLIN, 0};
        if (::poll(&waiting, 1, left) <= 0) break;
        char buffer[4096];
        ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) break;
        request.append(buffer, size_t(got));
    }
    return request;
}

// Takes what lies between the first two spaces: `GET /a?x=1 HTTP/1.0` gives `/a?x=1`, query
// included. A request without two spaces gives an empty string.
std::string PathOf(const std::string& request) {
    size_t start = request.find(' ');
    if (start == std::string::npos) return std::string();
    size_t end = request.find(' ', start + 1);
    return end == std::string::npos ? std::string() : request.substr(start + 1, end - start - 1);
}

}  // namespace

// unshare moves only the calling thread, and threads started later inherit its namespace, so call
// this before the server or any client thread starts. The outcome is kept for the life of the
// process: later calls repeat the first answer, with an empty `reason` on success.
bool EnterOwnNetworkNamespace(std::string& reason) {
    static int state = 0;  // 0: not tried, 1: inside, 2: impossible
    static std::string why;
    if (state == 0) {
        if (geteuid() != 0) {
            why = "needs root for a network namespace of its own (the web server takes port 80)";
            state = 2;
        } else if (::unshare(CLONE_NEWNET) != 0) {
            why = std::string("cannot make a network namespace: ") + std::strerror(errno);
            state = 2;
        } else if (!BringLoopbackUp()) {
            why = "cannot bring loopback up in the new network namespace";
            state = 2;
        } else {
            state = 1;
        }
    }
    reason = why;
    return state == 1;
}

LocalWebServer::~LocalWebServer() { Stop(); }

bool LocalWebServer::Start() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0) return false;
    // Lets a later server bind port 80 again while old connections are still in TIME_WAIT.
    int on = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(80);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 8) != 0) {
        ::close(listener_);
        // -1 marks a server that is not running, and Stop then returns at once.
        listener_ = -1;
        return false;
    }
    // Has to come before the thread starts: after an earlier Stop the flag is still true and Serve
    // would end immediately.
    stopping_ = false;
    thread_ = std::thread([this] { Serve(); });
    return true;
}

void LocalWebServer::Stop() {
    if (listener_ < 0) return;
    // The flag is set before the wake-up. The shutdown then ends reads and writes under way on the
    // listed connections, and the notification ends the waits of silent replies, which look at the
    // flag again.
    stopping_ = true;
    {
        std::lock_guard<std::mutex> guard(lock_);
        for (int fd : open_) ::shutdown(fd, SHUT_RDWR);
        changed_.notify_all();
    }
    // Serve is joined first, because it adds to `answering_`; after that the list can be walked
    // without the lock. The lock must not be held during the joins, as each Answer takes it once
    // more before it ends.
    if (thread_.joinable()) thread_.join();
    for (std::thread& answer : answering_)
        if (answer.joinable()) answer.join();
    answering_.clear();
    ::close(listener_);
    listener_ = -1;
}

// Can be called while the server runs. Answer copies the reply it uses, so a change affects only
// requests looked up afterwards.
void LocalWebServer::SetReply(const std::string& path, const ScriptedReply& reply) {
    std::lock_guard<std::mutex> guard(lock_);
    replies_[path] = reply;
}

std::vector<std::string> LocalWebServer::Requests() {
    std::lock_guard<std::mutex> guard(lock_);
    return requests_;
}

// Polls so that Stop ends it; every connection is answered on a thread of its own.
void LocalWebServer::Serve() {
    while (!stopping_) {
        pollfd waiting{listener_, POLLIN, 0};
        // The 50 ms limit bounds how long Stop waits for this loop to see its flag.
        if (::poll(&waiting, 1, 50) <= 0) continue;
        int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;
        std::lock_guard<std::mutex> guard(lock_);
        open_.push_back(connection);
        answering_.emplace_back([this, connection] { Answer(connection); });
    }
}

void LocalWebServer::Answer(int connection) {
    std::string request = ReadRequest(connection);
    ScriptedReply reply;
    bool known = false;
    {
        // The request is recorded before any byte of the reply goes out, so a client that has its
        // answer will also find its request in Requests(). The reply is copied so that sending
        // needs no lock.
        std::lock_guard<std::mutex> guard(lock_);
        requests_.push_back(request);
        auto found = replies_.find(PathOf(request));
        // `*` stands for every path without a reply of its own. If it is not set either, the
        // connection is closed without an answer.
        if (found == replies_.end()) found = replies_.find("*");
        if (found != replies_.end()) {
            reply = found->second;
            known = true;
        }
        changed_.notify_all();
    }
    // A silent reply keeps the connection open and sends nothing until Stop, which lets a test see
    // how a client waits.
    if (known && reply.silent) {
        std::unique_lock<std::mutex> guard(lock_);
        changed_.wait(guard, [this] { return stopping_.load(); });
    } else if (known) {
        for (size_t i = 0; i < reply.pieces.size(); ++i) {
            // The pause falls between pieces, not before the first one. Stop does not cut it
            // short, but waits for it.
            if (i > 0 && reply.pauseMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(reply.pauseMs));
            if (!SendAll(connection, reply.pieces[i])) break;
        }
    }
    // The descriptor leaves `open_` and is closed under one lock. Otherwise Stop could shut down a
    // number that the system had already given to something else.
    std::lock_guard<std::mutex> guard(lock_);
    for (auto it = open_.begin(); it != open_.end(); ++it)
        if (*it == connection) {
            open_.erase(it);
            break;
        }
    ::shutdown(connection, SHUT_RDWR);
    ::close(connection);
}

std::string PngBytes(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    // The buffer writes straight into `bytes`, so `bytes` must outlive it.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

namespace {

uint32_t Crc32(const std::string& bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : bytes) {
        crc ^= byte;
        // `0u - (crc & 1u)` is all ones when the lowest bit is set and zero when it is not, so the
        // constant is applied only in the first case, without a branch.
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void PutBigEndian(std::string& bytes, size_t at, uint32_t value) {
    // The highest byte goes first: 60000 is 0xEA60 and is stored as 00 00 EA 60. The string must
    // already reach to `at` + 3.
    for (int i = 0; i < 4; ++i) bytes[at + size_t(i)] = char((value >> (24 - 8 * i)) & 0xFF);
}

}  // namespace

// The header chunk follows the 8-byte signature: length (4), "IHDR", width, height and
// 5 more bytes, then the checksum of type and data.
std::string PngClaimingSize(uint32_t width, uint32_t height) {
    std::string png = PngBytes(1, 1);
    PutBigEndian(png, 16, width);
    PutBigEndian(png, 20, height);
    // Type and data are 4 + 13 = 17 bytes from offset 12, so the checksum sits at 29. It is worked
    // out after both sizes are in place; with the old one a decoder could refuse the picture for
    // its checksum, and its size would never be tested.
    PutBigEndian(png, 29, Crc32(png.substr(12, 17)));
    return png;
}
