/*
 * Packs a StartMessage into one run of bytes and takes it apart again. What PutCount and PutText
 * write is what Reader's Count and Text consume, so both sides must change together and keep the
 * same field order. Parsing fills a local message, which is moved to the caller only once every
 * byte is accounted for.
 */
#include "core/start_message.h"

#include <utility>

namespace {

void PutCount(std::string& bytes, size_t count) {
    // Lowest byte first: 300 goes out as 2C 01 00 00. Only 32 bits are written, which is enough
    // because the encoder checks its caps before each call.
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(char((count >> shift) & 0xFF));
}

void PutText(std::string& bytes, const std::string& text) {
    PutCount(bytes, text.size());
    bytes += text;
}

// Reads from a bounded input; every read past its end fails and stays failed.
struct Reader {
    const uint8_t* at;
    size_t left;

    bool Count(size_t* count) {
        if (left < 4) return false;
        uint32_t value = 0;
        // Widened before the shift: a byte of 0x80 or more moved up by 24 would not fit a signed
        // int.
        for (int i = 0; i < 4; ++i) value |= uint32_t(at[i]) << (8 * i);
        at += 4;
        left -= 4;
        *count = value;
        return true;
    }
    bool Text(size_t cap, std::string* text) {
        size_t length = 0;
        // Count has already moved past the four length bytes, so left is what the text itself can
        // draw on. Both comparisons come before a byte is copied.
        if (!Count(&length) || length > cap || length > left) return false;
        text->assign(reinterpret_cast<const char*>(at), length);
        at += length;
        left -= length;
        return true;
    }
};

}  // namespace

std::string EncodeStartMessage(const StartMessage& message) {
    if (message.paths.size() > START_MESSAGE_MAX_PATHS || message.workingFolder.size() > START_MESSAGE_MAX_TEXT ||
        message.activationToken.size() > START_MESSAGE_MAX_TOKEN)
        return {};
    std::string bytes(1, char(START_MESSAGE_VERSION));
    PutCount(bytes, message.paths.size());
    for (const std::string& path : message.paths) {
        if (path.size() > START_MESSAGE_MAX_TEXT) return {};
        PutText(bytes, path);
    }
    PutText(bytes, message.workingFolder);
    PutText(bytes, message.activationToken);
    // The caps on single texts do not bound the sum: 4096 paths of 4096 bytes would make 16 MiB.
    if (bytes.size() > START_MESSAGE_MAX_BYTES) return {};
    return bytes;
}

bool ParseStartMessage(const uint8_t* bytes, size_t size, StartMessage* out) {
    if (bytes == nullptr || size < 1 || size > START_MESSAGE_MAX_BYTES || bytes[0] != START_MESSAGE_VERSION)
        return false;
    Reader reader{bytes + 1, size - 1};
    size_t count = 0;
    // Each path takes at least its four length bytes: a count the rest cannot hold is
    // refused before anything is kept for it.
    if (!reader.Count(&count) || count > START_MESSAGE_MAX_PATHS || count > reader.left / 4) return false;
    StartMessage parsed;
    parsed.paths.resize(count);
    for (std::string& path : parsed.paths)
        if (!reader.Text(START_MESSAGE_MAX_TEXT, &path)) return false;
    if (!reader.Text(START_MESSAGE_MAX_TEXT, &parsed.workingFolder)) return false;
    if (!reader.Text(START_MESSAGE_MAX_TOKEN, &parsed.activationToken)) return false;
    if (reader.left != 0) return false;
    *out = std::move(parsed);
    return true;
}
