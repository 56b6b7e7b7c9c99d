// The history's records, written as lines and read back: a plain scan with its caps.
#include "core/batch_history.h"

#include <algorithm>
#include <cstdio>
#include <deque>

#include "core/text_helpers.h"

namespace {

// Turns the report of an ended batch into a history record, and a list of records into text and
// back. The text is a heading line, then one line for each record, made of key=value fields with
// tabs between them. Values are escaped on writing, so a tab or newline in a file name cannot end
// a field or a line. Writer and reader apply the same caps on fields, names, lines and records.
// The reader skips a line that breaks the format, marks the content damaged and goes on with the
// next, so one bad line does not cost the others.
constexpr std::string_view FIRST_LINE = "pelican-courier history 1";
// A count is at most 18 digits, so that reading it back cannot overflow.
constexpr int64_t COUNT_MAX = 999'999'999'999'999'999;

struct EndName {
    BatchEnd end;
    std::string_view name;
};
// Used in both directions, by EndNameOf for writing and by ReadEnd for reading, so renaming an
// entry makes lines written with the former name unreadable.
constexpr EndName endNames[] = {
    {BATCH_WHOLE, "whole"},         {BATCH_SHORT, "short"},
    {BATCH_REFUSED, "refused"},     {BATCH_NOT_CONNECTED, "not-connected"},
    {BATCH_CANCELLED, "cancelled"},
};

// Counts bytes, so it may split a UTF-8 character. The part left over is no valid sequence,
// AppendEscaped writes it as hex, and Unescape gives back the same bytes.
std::string Cut(const std::string& text) { return text.substr(0, std::min(text.size(), HISTORY_FIELD_MAX_BYTES)); }

std::vector<std::string> FirstNames(const std::vector<std::string>& names) {
    std::vector<std::string> kept;
    for (size_t i = 0; i < names.size() && i < HISTORY_NAMES_KEPT; ++i) kept.push_back(Cut(names[i]));
    return kept;
}

// ---- Writing ----

// The length of the valid UTF-8 sequence at text[at], 0 when the byte there starts none
// (a stray continuation byte, an overlong form, a surrogate, past U+10FFFF, cut short).
size_t Utf8SequenceAt(std::string_view text, size_t at) {
    // The caller must keep at below the text's size, as this byte is read unchecked.
    unsigned char lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) return 1;
    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    // Leads 0xC0 and 0xC1 are left out, since they could only start overlong forms.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // E0 A0 80 is U+0800, the first character that needs three bytes; a lower second byte
        // would be overlong.
        if (lead == 0xE0) low = 0xA0;
        // ED 9F BF is U+D7FF, and the surrogates begin right after it.
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        // F0 90 80 80 is U+10000, the first character that needs four bytes.
        if (lead == 0xF0) low = 0x90;
        // F4 8F BF BF is U+10FFFF, the last character there is.
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (at + length > text.size()) return 0;
    for (size_t i = 1; i < length; ++i) {
        unsigned char next = static_cast<unsigned char>(text[at + i]);
        if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF)) return 0;
    }
    return length;
}

// Copies valid characters as they are, doubles a backslash and writes control and invalid bytes as
// hex, so a tab becomes \x09. After an invalid byte it moves on by that one byte only, so a valid
// character right behind it is still kept.
void AppendEscaped(std::string& line, std::string_view value) {
    for (size_t at = 0; at < value.size();) {
        unsigned char byte = static_cast<unsigned char>(value[at]);
        size_t sequence = Utf8SequenceAt(value, at);
        if (byte == '\\') {
            line += "\\\\";
        } else if (sequence == 0 || byte < 0x20 || byte == 0x7F) {
            // Backslash, x, two digits and the ending null.
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            line += escaped;
        } else {
            line.append(value.substr(at, sequence));
            at += sequence;
            continue;
        }
        ++at;
    }
}

// The key is written unescaped, so it must pass IsKey, or ParseLine rejects the whole line.
void AppendField(std::string& line, std::string_view key, std::string_view value) {
    if (!line.empty()) line += '\t';
    line.append(key);
    line += '=';
    AppendEscaped(line, value);
}

std::string_view EndNameOf(BatchEnd end) {
    for (const EndName& known : endNames)
        if (known.end == end) return known.name;
    return endNames[0].name;
}

// The record's line with its first names of each list: top-level items, then files
// replaced.
std::string LineOf(const HistoryRecord& record, size_t topNames, size_t replacedNames) {
    // Both numbers must be within their lists' sizes, because the names are indexed unchecked;
    // FittingLineOf sees to that.
    std::string line;
    // Keeps a count within what ReadCount accepts: a negative one would bring a minus sign, a
    // larger one a 19th digit.
    auto count = [](int64_t value) { return std::to_string(std::clamp<int64_t>(value, 0, COUNT_MAX)); };
    AppendField(line, "when", count(record.when));
    AppendField(line, "from", Cut(record.peer));
    AppendField(line, "end", EndNameOf(record.end));
    AppendField(line, "files", count(record.files));
    AppendField(line, "bytes", count(record.bytes));
    AppendField(line, "replaced", count(record.filesReplaced));
    AppendField(line, "folder", Cut(record.storeFolder));
    for (size_t i = 0; i < topNames; ++i) AppendField(line, "top", Cut(record.topLevelNames[i]));
    for (size_t i = 0; i < replacedNames; ++i) AppendField(line, "replaced-name", Cut(record.replacedNames[i]));
    AppendField(line, "result", Cut(record.result));
    return line;
}

// The longest line that fits: the names dropped from the end, files replaced first.
std::string FittingLineOf(const HistoryRecord& record) {
    size_t top = std::min(record.topLevelNames.size(), HISTORY_NAMES_KEPT);
    size_t replaced = std::min(record.replacedNames.size(), HISTORY_NAMES_KEPT);
    for (;;) {
        std::string line = LineOf(record, top, replaced);
        // With no names left the line is returned whatever its length, which ends the loop. From 2
        // top-level and 1 replaced name the tries are (2,1), (2,0), (1,0), (0,0). The replaced
        // count keeps its full value even when names are dropped.
        if (line.size() <= HISTORY_LINE_MAX_BYTES || (top == 0 && replaced == 0)) return line;
        if (replaced > 0)
            --replaced;
        else
            --top;
    }
}

// ---- Reading ----

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The value's bytes; false when an escape is broken or the result is too long.
bool Unescape(std::string_view value, std::string& bytes) {
    bytes.clear();
    for (size_t at = 0; at < value.size(); ++at) {
        char c = value[at];
        // AppendEscaped never leaves such a byte raw, so one found here did not come from the
        // writer.
        if (static_cast<unsigned char>(c) < 0x20) return false;
        if (c == '\\') {
            if (at + 1 < value.size() && value[at + 1] == '\\') {
                c = '\\';
                at += 1;
            } else if (at + 3 < value.size() && value[at + 1] == 'x') {
                int high = HexDigit(value[at + 2]), low = HexDigit(value[at + 3]);
                if (high < 0 || low < 0) return false;
                c = char(high * 16 + low);
                // Skips the x and both digits; the loop's own step then passes the last of the
                // four characters.
                at += 3;
            } else {
                return false;
            }
        }
        // Checked before the append, so a value of exactly the maximum passes. The limit counts
        // unescaped bytes, as Cut does.
        if (bytes.size() == HISTORY_FIELD_MAX_BYTES) return false;
        bytes.push_back(c);
    }
    return true;
}

// A count: decimal digits only, at most 18 of them (COUNT_MAX).
bool ReadCount(const std::string& text, int64_t& count) {
    // The length is checked first, so the multiplication below cannot overflow: 18 nines fit in 64
    // bits.
    if (text.empty() || text.size() > 18) return false;
    count = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        count = count * 10 + (c - '0');
    }
    return true;
}

bool ReadEnd(const std::string& text, BatchEnd& end) {
    for (const EndName& known : endNames)
        if (text == known.name) {
            end = known.end;
            return true;
        }
    return false;
}

// Which of a record's once-only fields a line has given.
enum SeenField {
    // Single bits, so that one unsigned number can hold them all. The name lists have none,
    // because their keys may repeat.
    SEEN_WHEN = 1,
    SEEN_FROM = 2,
    SEEN_END = 4,
    SEEN_FILES = 8,
    SEEN_BYTES = 16,
    SEEN_REPLACED = 32,
    SEEN_FOLDER = 64,
    SEEN_RESULT = 128
};

// Takes one field into the record; false when it breaks the format.
bool TakeField(std::string_view key, const std::string& value, HistoryRecord& record, unsigned& seen) {
    struct Once {
        std::string_view key;
        SeenField bit;
    };
    static constexpr Once once[] = {{"when", SEEN_WHEN},     {"from", SEEN_FROM},    {"end", SEEN_END},
                                    {"files", SEEN_FILES},   {"bytes", SEEN_BYTES},  {"replaced", SEEN_REPLACED},
                                    {"folder", SEEN_FOLDER}, {"result", SEEN_RESULT}};
    for (const Once& field : once) {
        if (key != field.key) continue;
        // A repeated key rejects the line instead of letting the later value win.
        if (seen & field.bit) return false;
        seen |= field.bit;
    }
    if (key == "when") return ReadCount(value, record.when);
    if (key == "end") return ReadEnd(value, record.end);
    if (key == "files") return ReadCount(value, record.files);
    if (key == "bytes") return ReadCount(value, record.bytes);
    if (key == "replaced") return ReadCount(value, record.filesReplaced);
    if (key == "from") record.peer = value;
    if (key == "folder") record.storeFolder = value;
    if (key == "result") record.result = value;
    // A key that is not known leaves this null and is passed over, so an extra field does not make
    // a line unreadable.
    std::vector<std::string>* names = key == "top"             ? &record.topLevelNames
                                      : key == "replaced-name" ? &record.replacedNames
                                                               : nullptr;
    if (names != nullptr) {
        if (names->size() == HISTORY_NAMES_KEPT) return false;
        names->push_back(value);
    }
    return true;
}

// A key is lower-case letters and "-", at least one.
bool IsKey(std::string_view key) {
    return !key.empty() &&
           std::all_of(key.begin(), key.end(), [](char c) { return (c >= 'a' && c <= 'z') || c == '-'; });
}

// The line's record; false when the line breaks the format.
bool ParseLine(std::string_view line, HistoryRecord& record) {
    // The newline is not counted, just as in FittingLineOf.
    if (line.size() > HISTORY_LINE_MAX_BYTES) return false;
    unsigned seen = 0;
    std::string value;
    while (true) {
        size_t tab = line.find('\t');
        std::string_view field = line.substr(0, tab);
        // The first equals sign ends the key, so folder=/a=b gives the value /a=b.
        size_t equals = field.find('=');
        if (equals == std::string_view::npos || !IsKey(field.substr(0, equals))) return false;
        if (!Unescape(field.substr(equals + 1), value)) return false;
        if (!TakeField(field.substr(0, equals), value, record, seen)) return false;
        if (tab == std::string_view::npos) break;
        // After a tab at the line's end an empty field is left, which fails for want of an equals
        // sign.
        line.remove_prefix(tab + 1);
    }
    // Only the time and the end are required; a field not given leaves the record's own initial
    // value.
    return (seen & SEEN_WHEN) && (seen & SEEN_END);
}

}  // namespace

HistoryRecord HistoryRecordOf(const BatchReport& report, int64_t when) {
    HistoryRecord record;
    record.when = when;
    record.peer = Cut(report.peer);
    record.end = report.end;
    record.files = std::max<int64_t>(report.progress.filesDone, 0);
    record.bytes = std::max<int64_t>(report.progress.bytesDone, 0);
    record.filesReplaced = std::max<int64_t>(report.filesReplaced, 0);
    record.storeFolder = Cut(report.storeFolder);
    record.topLevelNames = FirstNames(report.topLevelNames);
    record.replacedNames = FirstNames(report.replacedNames);
    // Narrowed before the cut, because the limit is in bytes of the stored text.
    record.result = Cut(Narrow(report.text));
    return record;
}

HistoryContent ParseHistory(std::string_view bytes) {
    HistoryContent content;
    if (bytes.size() > HISTORY_MAX_BYTES) {
        // Keeps the beginning, so the last line may now be broken off in the middle.
        bytes = bytes.substr(0, HISTORY_MAX_BYTES);
        content.damaged = true;
    }
    std::deque<HistoryRecord> kept;
    bool first = true;
    while (!bytes.empty()) {
        size_t end = bytes.find('\n');
        std::string_view line = bytes.substr(0, end);
        bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
        if (first) {
            first = false;
            if (line == FIRST_LINE) continue;
            // A wrong or missing heading is then tried as a record, so a history that lost only
            // its heading keeps its first record.
            content.damaged = true;
        }
        HistoryRecord record;
        if (!ParseLine(line, record)) {
            content.damaged = true;
            continue;
        }
        if (kept.size() == HISTORY_RECORDS_KEPT) {
            // Lines run from oldest to newest, so dropping the front keeps the latest records.
            kept.pop_front();
            content.damaged = true;
        }
        kept.push_back(std::move(record));
    }
    content.records.assign(std::make_move_iterator(kept.begin()), std::make_move_iterator(kept.end()));
    return content;
}

std::string FormatHistory(const std::vector<HistoryRecord>& records) {
    std::string bytes(FIRST_LINE);
    bytes += '\n';
    // The comparison guards the unsigned subtraction. With two records too many, writing starts at
    // index 2; with none, only the heading is written, which ParseHistory reads back as empty and
    // undamaged.
    size_t from = records.size() > HISTORY_RECORDS_KEPT ? records.size() - HISTORY_RECORDS_KEPT : 0;
    for (size_t i = from; i < records.size(); ++i) {
        bytes += FittingLineOf(records[i]);
        bytes += '\n';
    }
    return bytes;
}
