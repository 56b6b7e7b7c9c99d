// The ad reply reader and the two requests.
#include "banner/ad_reply.h"

#include <cstdio>

#include "core/text_helpers.h"

namespace {

// Writes the two HTTP requests as strings and takes their replies apart. ReadAdReply first tests
// the end of headers, the status line and the no-ad marker, then draws each field out with
// getTagValue, passing numbers on to ReadDecimal and the two texts to CutToWholeCharacters.
// SplitPictureAddress turns an address found that way into the host and path that PictureRequest
// joins. FindBodyStart works on raw received bytes and their count, so a zero byte does not end
// its search.
bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool IsUtf8Continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Spaces and control characters end a request line or a header line early.
bool FitsARequestLine(const std::string& text) {
    for (char c : text) {
        // The unsigned copy lets bytes from 0x80 up pass; as a signed char they would be negative
        // and fall under the 0x20 test.
        unsigned char byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7F) return false;
    }
    return true;
}

}  // namespace

std::string getTagValue(const std::string& text, const std::string& name) {
    const std::string opening = "<" + name + ">";
    const std::string closing = "</" + name + ">";
    int a = FindText(text, opening, 0);
    int b = FindText(text, closing, 0);
    if (a == -1 || b == -1) return std::string();
    int s = a + static_cast<int>(opening.size());
    // In "<id>42</id>" a is 0, s is 4 and b is 6, so n is 2. A closing tag before the opening one
    // makes n negative.
    int n = b - s;
    if (n <= 0 || n > TAG_VALUE_MAX_BYTES) return std::string();
    std::string value = SubString(text, s, n);
    // Since "&amp;" goes first, "&amp;lt;" becomes "&lt;" here and "<" in the next pass.
    value = ReplaceAll("&amp;", "&", value);
    value = ReplaceAll("&lt;", "<", value);
    value = ReplaceAll("&gt;", ">", value);
    value = ReplaceAll("&quot;", "\"", value);
    return value;
}

int32_t ReadDecimal(const std::string& text) {
    size_t p = 0;
    while (p < text.size() && IsSpace(text[p])) ++p;
    bool negative = false;
    if (p < text.size() && (text[p] == '+' || text[p] == '-')) negative = text[p++] == '-';
    int64_t value = 0;
    for (; p < text.size() && text[p] >= '0' && text[p] <= '9'; ++p) {
        value = value * 10 + (text[p] - '0');
        // The bound is one above INT32_MAX so that the digits of INT32_MIN still pass; value never
        // gets beyond 21474836489, far inside 64 bits.
        if (value > int64_t(INT32_MAX) + 1) break;  // held below; more digits change nothing
    }
    if (negative) value = -value;
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(value);
}

std::string CutToWholeCharacters(const std::string& text, size_t maxBytes) {
    // Past this return text[maxBytes] exists, which the tests of text[cut] below need.
    if (text.size() <= maxBytes) return text;
    // The byte after the cut continues a character: the cut moves back to that character's
    // first byte (a UTF-8 character has at most three bytes after its first).
    size_t cut = maxBytes;
    // With 34 letters, a two-byte character and a limit of 35, text[35] is the second byte, so cut
    // steps back to 34 and the character is dropped whole.
    for (int back = 0; back < 3 && cut > 0 && IsUtf8Continuation(text[cut]); ++back) --cut;
    if (IsUtf8Continuation(text[cut])) cut = maxBytes;  // no first byte within reach: not UTF-8
    return text.substr(0, cut);
}

std::string AdRequest(const AdService& service, int screenWidth, int screenHeight) {
    // Two 32-bit numbers take at most 11 characters each, so 24 bytes hold them with the "x" and
    // the terminator.
    char metrics[32];
    std::snprintf(metrics, sizeof metrics, "%dx%d", screenWidth, screenHeight);
    return "GET /?area=application&version=2&encoding=2&pageId=" + service.pageId + "&id=" + service.siteId +
           " HTTP/1.1\r\n" + "Host: " + service.host + "\r\n" + "x-display-metrics: " + metrics + "\r\n" + "\r\n";
}

bool ReadAdReply(const std::string& reply, AdFields& fields) {
    fields = AdFields();
    const std::string text = reply.substr(0, AD_REPLY_MAX_BYTES);
    int headerEnd = FindText(text, "\r\n\r\n", 0);
    if (headerEnd == -1) return false;
    // The status line is the first line; with the end of headers right at the start there
    // is none to test.
    if (headerEnd > 0) {
        // This search cannot fail, since headerEnd is itself the place of a "\r\n".
        std::string statusLine = text.substr(0, static_cast<size_t>(FindText(text, "\r\n", 0)));
        if (statusLine.find("200 OK") == std::string::npos) return false;
    }
    // headerEnd + 4 is at most text.size(), so compare does not throw; an empty body simply
    // differs from the marker.
    if (text.compare(static_cast<size_t>(headerEnd) + 4, std::string::npos, NO_AD_MARKER) == 0) return false;

    fields.id = ReadDecimal(getTagValue(text, "id"));
    fields.title = CutToWholeCharacters(getTagValue(text, "title"), AD_TEXT_MAX_BYTES);
    fields.content = CutToWholeCharacters(getTagValue(text, "content"), AD_TEXT_MAX_BYTES);
    fields.responseType = ReadDecimal(getTagValue(text, "responseType"));
    fields.link = getTagValue(text, "link");
    fields.pictureUrl = getTagValue(text, "pictureUrl");
    fields.pictureUrlPng = getTagValue(text, "pictureUrlPng");
    return true;
}

bool SplitPictureAddress(const std::string& address, std::string& host, std::string& path) {
    host.clear();
    path.clear();
    std::string rest = SubString(address, 7, 0);
    int slash = FindText(rest, "/", 0);
    if (slash <= 0) return false;
    std::string hostPart = rest.substr(0, static_cast<size_t>(slash));
    std::string pathPart = rest.substr(static_cast<size_t>(slash));
    if (hostPart.size() > size_t(PICTURE_HOST_MAX_CHARS) || pathPart.size() > size_t(PICTURE_PATH_MAX_CHARS))
        return false;
    if (!FitsARequestLine(hostPart) || !FitsARequestLine(pathPart)) return false;
    host = hostPart;
    path = pathPart;
    return true;
}

std::string PictureRequest(const std::string& host, const std::string& path) {
    return "GET " + path + " HTTP/1.0\r\nHost: " + host + "\r\n\r\n";
}

int FindBodyStart(const char* chunk, int size) {
    int run = 0;
    for (int i = 0; i < size; ++i) {
        // Any other byte resets run. In "OK\r\n\r\nB" it reaches 4 at index 5 and the result is 6;
        // a run that ends the chunk gives size.
        run = chunk[i] == '\r' || chunk[i] == '\n' ? run + 1 : 0;
        if (run == 4) return i + 1;
    }
    return -1;
}
