// Reading what the ad server and the picture's server send, and writing what is sent to
// them. Pure functions over bytes: no state, no system calls, any thread. Every result
// is bounded by the limits below, whatever the input holds.
#pragma once

#include <cstdint>
#include <string>

// The ad request reads one receive of at most this many bytes; nothing beyond counts.
constexpr int AD_REPLY_MAX_BYTES = 2047;
// A tagged value has 1 to this many bytes; a longer one counts as missing.
constexpr int TAG_VALUE_MAX_BYTES = 253;
// Title and content are cut to this many bytes (their fields hold 36 with the terminator).
constexpr int AD_TEXT_MAX_BYTES = 35;
// The body by which the server says it has no ad.
constexpr char NO_AD_MARKER[] = "<!-- i4jgij4pfd4ssd -->";
// The picture address's host and path parts (the fields that held them had room for 32
// and 200 bytes with the terminator).
constexpr int PICTURE_HOST_MAX_CHARS = 31;
constexpr int PICTURE_PATH_MAX_CHARS = 199;

// The settings of the ad service this program asks (see ad_service.h).
struct AdService {
    std::string host;    // empty: no ad service
    std::string pageId;  // 40 characters
    std::string siteId;  // four decimal digits
};

// The fields of one ad, as the reply gives them.
struct AdFields {
    int32_t id = 0;
    std::string title;    // at most AD_TEXT_MAX_BYTES
    std::string content;  // at most AD_TEXT_MAX_BYTES
    int32_t responseType = 0;
    std::string link;  // at most TAG_VALUE_MAX_BYTES, as all three addresses
    std::string pictureUrl;
    std::string pictureUrlPng;
};

// The decoded value between the first "<name>" and the first "</name>" of text; empty
// when either is missing, the closing tag comes first, or the value has no byte or more
// than TAG_VALUE_MAX_BYTES. "&amp;", "&lt;", "&gt;" and "&quot;" are decoded in that
// order, each pass over the result of the one before.
std::string getTagValue(const std::string& text, const std::string& name);

// A decimal number as atoi reads one (spaces, a sign, digits; 0 when it does not begin
// with a number), held to the range of 32 bits instead of overflowing.
int32_t ReadDecimal(const std::string& text);

// The longest prefix of at most maxBytes bytes that does not end inside a UTF-8
// character.
std::string CutToWholeCharacters(const std::string& text, size_t maxBytes);

// The ad request, byte for byte: the request line, "Host: ", "x-display-metrics: " with
// the screen's width and height, and the empty line.
std::string AdRequest(const AdService& service, int screenWidth, int screenHeight);

// Reads the first AD_REPLY_MAX_BYTES bytes of the reply into fields. false, with fields
// empty, when the reply has no end of headers, its status line lacks "200 OK", or its
// body is exactly the no-ad marker. The tags are looked for in the whole text read,
// headers included.
bool ReadAdReply(const std::string& reply, AdFields& fields);

// Splits a picture address: its first 7 characters ("http://") are dropped unread, the
// host is what stands before the next "/" and the path is the rest from that "/". false
// when there is no such "/", the host is empty or longer than PICTURE_HOST_MAX_CHARS,
// the path longer than PICTURE_PATH_MAX_CHARS, or either holds a space or a control
// character (which would break the request they go into).
bool SplitPictureAddress(const std::string& address, std::string& host, std::string& path);

// The picture request, byte for byte (HTTP/1.0, with "Host: ").
std::string PictureRequest(const std::string& host, const std::string& path);

// Where the body starts in the first chunk of a reply: right after the byte at which a
// run of CR or LF bytes, in any order, reaches 4. -1 when the chunk holds no such run.
int FindBodyStart(const char* chunk, int size);
