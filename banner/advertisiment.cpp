// The ad request and the picture download: two short HTTP exchanges on port 80.
#include <cstring>
#include <mutex>

#include "banner/ad_reply.h"
#include "banner/ad_service.h"
#include "banner/banner.h"
#include "banner/banner_state.h"
#include "core/app_state.h"
#include "platform/winbase.h"
#include "platform/wingdi.h"
#include "platform/winsock.h"

namespace {

constexpr uint16_t HTTP_PORT = 80;
// The picture's reply is read in pieces of this size; the first one must hold the
// whole header block.
constexpr int PICTURE_CHUNK_BYTES = 1024;

// A connection to port 80 of the host; INVALID_SOCKET when the look-up or the
// connection fails.
SOCKET ConnectToWebServer(const std::string& host) {
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) return INVALID_SOCKET;
    hostent* found = gethostbyname(host.c_str());
    if (found == nullptr || found->h_addr_list[0] == nullptr) {
        closesocket(s);
        return INVALID_SOCKET;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(HTTP_PORT);
    std::memcpy(&address.sin_addr, found->h_addr_list[0], sizeof address.sin_addr);
    if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        closesocket(s);
        return INVALID_SOCKET;
    }
    return s;
}

bool SendWhole(SOCKET s, const std::string& bytes) {
    return send(s, bytes.data(), static_cast<int>(bytes.size()), 0) == static_cast<int>(bytes.size());
}

HANDLE CreatePictureFile(const std::string& path) {
    return CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// A refused body leaves no part of itself behind.
void EmptyPictureFile(const std::string& path) {
    HANDLE file = CreatePictureFile(path);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
}

// Receives the reply into the picture file, the header block left out. true when the
// connection ended (or broke) with the body written whole.
bool SavePictureBody(SOCKET s, const std::string& path) {
    HANDLE file = CreatePictureFile(path);
    if (file == INVALID_HANDLE_VALUE) return false;
    char chunk[PICTURE_CHUNK_BYTES];
    bool first = true;
    int64_t written = 0;
    for (;;) {
        int got = recv(s, chunk, PICTURE_CHUNK_BYTES, 0);
        if (got <= 0) {
            CloseHandle(file);
            return true;
        }
        int start = 0;
        if (first) {
            start = FindBodyStart(chunk, got);
            if (start == -1) {
                CloseHandle(file);
                return false;
            }
            first = false;
        }
        DWORD count = static_cast<DWORD>(got - start);
        DWORD done = 0;
        if (written + count > PICTURE_MAX_BYTES || !WriteFile(file, chunk + start, count, &done, nullptr) ||
            done != count) {
            CloseHandle(file);
            EmptyPictureFile(path);
            return false;
        }
        written += count;
    }
}

}  // namespace

Advertisiment::Advertisiment(HWND dialog) : dialog(dialog) {
    // Measured outside the lock: the measuring waits for the user-interface thread, which
    // may itself be waiting for the lock in another banner's request.
    bool taken;
    {
        std::lock_guard<std::mutex> guard(dialogRectLock);
        taken = appState.dialogRect.top != 0;
    }
    if (!taken) {
        RECT area = DialogArea(dialog);
        std::lock_guard<std::mutex> guard(dialogRectLock);
        if (appState.dialogRect.top == 0) appState.dialogRect = area;
    }
    AdService service = CurrentAdService();
    if (service.host.empty()) return;  // a build without an ad service asks nobody

    Trace("ad request", true);
    SOCKET s = ConnectToWebServer(service.host);
    if (s == INVALID_SOCKET) return;
    AdFields fields;
    bool filled = false;
    if (SendWhole(s, AdRequest(service, GetDeviceCaps(nullptr, HORZRES), GetDeviceCaps(nullptr, VERTRES)))) {
        char reply[AD_REPLY_MAX_BYTES];
        int got = recv(s, reply, AD_REPLY_MAX_BYTES, 0);
        filled = got > 0 && ReadAdReply(std::string(reply, static_cast<size_t>(got)), fields);
    }
    closesocket(s);
    if (!filled) return;
    id = fields.id;
    title = fields.title;
    content = fields.content;
    responseType = fields.responseType;
    link = fields.link;
    pictureUrl = fields.pictureUrl;
    pictureUrlPng = fields.pictureUrlPng;
}

bool Advertisiment::fetch() {
    const std::string& address = !pictureUrlPng.empty() ? pictureUrlPng : pictureUrl;
    if (address.empty()) return false;
    std::string host, path;
    if (!SplitPictureAddress(address, host, path)) return false;
    std::string file = PicturePath();
    if (file.empty()) return false;

    Trace("picture download", true);
    SOCKET s = ConnectToWebServer(host);
    if (s == INVALID_SOCKET) return false;
    bool saved = SendWhole(s, PictureRequest(host, path)) && SavePictureBody(s, file);
    closesocket(s);
    if (saved) bannerReady = true;
    return saved;
}
