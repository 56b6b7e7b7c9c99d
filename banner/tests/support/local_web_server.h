// A web server on 127.0.0.1 port 80 that the banner's tests run in a network namespace
// of the test program's own: it answers each request with the bytes a test gave for its
// path, written from the test's own bytes, and keeps every request it received.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Moves the test program (its main thread, and every thread it starts from now on) into
// a network namespace of its own with loopback up, once; false, with the reason, when
// that cannot be done (without root).
bool EnterOwnNetworkNamespace(std::string& reason);

struct ScriptedReply {
    std::vector<std::string> pieces;  // written one after the other, each in one send
    int pauseMs = 0;                  // between two pieces, so they arrive apart
    bool silent = false;              // reads the request and then says nothing until Stop
};

class LocalWebServer {
public:
    ~LocalWebServer();
    // Listens on 127.0.0.1:80; false when it cannot.
    bool Start();
    // Ends every connection still open, silent ones included, and the server.
    void Stop();
    // The reply to requests whose request line names path ("GET path HTTP/1.x"); requests
    // for other paths get the reply of "*", when there is one, or a closed connection.
    void SetReply(const std::string& path, const ScriptedReply& reply);
    // Every request received so far, header block whole.
    std::vector<std::string> Requests();

private:
    void Serve();
    void Answer(int connection);

    int listener_ = -1;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::map<std::string, ScriptedReply> replies_;
    std::vector<std::string> requests_;
    std::vector<int> open_;  // connections being answered (silent ones stay here)
    std::vector<std::thread> answering_;
};

// A small PNG of that size, made with the toolkit.
std::string PngBytes(int width, int height);
// A one-pixel PNG whose header, checksum and all, claims that size.
std::string PngClaimingSize(uint32_t width, uint32_t height);
