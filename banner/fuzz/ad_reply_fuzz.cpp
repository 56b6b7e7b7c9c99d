// Feeds outside bytes to the ad reply reader: the reply itself, the picture addresses
// it gives, and the first chunk of a picture reply. Checks the limits every result
// keeps, whatever the bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "banner/ad_reply.h"

namespace {

void Require(bool condition) {
    if (!condition) std::abort();
}

void CheckAddress(const std::string& address) {
    std::string host, path;
    if (!SplitPictureAddress(address, host, path)) {
        Require(host.empty() && path.empty());
        return;
    }
    Require(!host.empty() && host.size() <= size_t(PICTURE_HOST_MAX_CHARS));
    Require(!path.empty() && path[0] == '/' && path.size() <= size_t(PICTURE_PATH_MAX_CHARS));
    std::string request = PictureRequest(host, path);
    Require(request.find("\r\n\r\n") == request.size() - 4);  // one header block, nothing after it
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    AdFields fields;
    bool ad = ReadAdReply(bytes, fields);
    Require(fields.title.size() <= size_t(AD_TEXT_MAX_BYTES));
    Require(fields.content.size() <= size_t(AD_TEXT_MAX_BYTES));
    for (const std::string* value : {&fields.link, &fields.pictureUrl, &fields.pictureUrlPng})
        Require(value->size() <= size_t(TAG_VALUE_MAX_BYTES));
    if (!ad) Require(fields.title.empty() && fields.link.empty() && fields.id == 0);
    CheckAddress(fields.pictureUrl);
    CheckAddress(fields.pictureUrlPng);
    CheckAddress(bytes.substr(0, 512));

    for (const char* name : {"title", "link", "pictureUrl"})
        Require(getTagValue(bytes, name).size() <= size_t(TAG_VALUE_MAX_BYTES));

    int chunk = int(size < 1024 ? size : 1024);
    int start = FindBodyStart(bytes.data(), chunk);
    Require(start == -1 || (start >= 4 && start <= chunk));
    return 0;
}
