// The received-batch history: what is kept of each batch received, and the file's format.
//
// The file is text, one line a batch, oldest first, after a first line that names the
// format:
//
//     pelican-courier history 1
//     when=133487712000000000<TAB>from=10.0.0.7<TAB>end=whole<TAB>files=3<TAB>bytes=48213<TAB>...
//
// A line is fields split by tabs, each KEY=VALUE. Keys: when (the moment it ended, a
// FILETIME count, UTC), from, end (whole, short, refused, not-connected, cancelled),
// files, bytes, replaced (the count), folder (the store folder), top (a top-level item,
// once for each, in stream order), replaced-name (a file replaced, once for each) and
// result (the status line's text). when and end must be there; a key the reader does
// not know is passed over, so that a later format may add fields. In a value, "\" is
// written "\\", and a control byte (tab and line end among them) or a byte of no valid
// UTF-8 sequence is written "\xHH"; every other byte stands for itself. So any name (a
// newline, a tab, bytes that are not UTF-8) comes back as its bytes were.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/face.h"

// How many batches the history keeps: the oldest go first.
constexpr size_t HISTORY_RECORDS_KEPT = 100;
// How many names of each list (top-level items, files replaced) a record keeps.
constexpr size_t HISTORY_NAMES_KEPT = REPORT_NAMES_KEPT;
// A value holds at most this many bytes (as read back, not as written): a Linux path's
// limit. A longer text is cut when a record is made.
constexpr size_t HISTORY_FIELD_MAX_BYTES = 4096;
// A line holds at most this many bytes without its end. The writer drops names from a
// record's end until it fits; the reader skips a longer line as damaged. Three values
// of HISTORY_FIELD_MAX_BYTES, each written four bytes a byte at worst, always fit.
constexpr size_t HISTORY_LINE_MAX_BYTES = 64 * 1024;
// A file is read up to this many bytes: the kept records at their longest, and room.
constexpr size_t HISTORY_MAX_BYTES = (HISTORY_RECORDS_KEPT + 1) * (HISTORY_LINE_MAX_BYTES + 1);

// One received batch.
struct HistoryRecord {
    int64_t when = 0;  // when it ended: 100-nanosecond intervals since 1601, UTC (FILETIME)
    std::string peer;  // the sender's address
    BatchEnd end = BATCH_WHOLE;
    int64_t files = 0;  // files stored (done)
    int64_t bytes = 0;  // bytes received
    int64_t filesReplaced = 0;
    std::string storeFolder;
    std::vector<std::string> topLevelNames;  // at most HISTORY_NAMES_KEPT, stored paths
    std::vector<std::string> replacedNames;  // at most HISTORY_NAMES_KEPT, stored paths
    std::string result;                      // the status line's text for it (UTF-8)

    bool operator==(const HistoryRecord&) const = default;
};

// What a file's bytes held.
struct HistoryContent {
    std::vector<HistoryRecord> records;  // oldest first, at most HISTORY_RECORDS_KEPT
    // Something could not be read: a line that breaks the format, a missing or other
    // first line, bytes past HISTORY_MAX_BYTES, or records past HISTORY_RECORDS_KEPT
    // (the oldest are left out). Writing the file again would lose it.
    bool damaged = false;
};

// The record of a received batch's report that ended at when; texts cut to
// HISTORY_FIELD_MAX_BYTES, names to HISTORY_NAMES_KEPT.
HistoryRecord HistoryRecordOf(const BatchReport& report, int64_t when);

// A pure function of the bytes; never reads past HISTORY_MAX_BYTES of them. Empty bytes
// are an empty history, not a damaged one.
HistoryContent ParseHistory(std::string_view bytes);

// The file's bytes for the records: the first line, then the last HISTORY_RECORDS_KEPT
// records one a line. ParseHistory gives them back unchanged and undamaged, but for
// names dropped to keep a line inside HISTORY_LINE_MAX_BYTES and texts longer than
// HISTORY_FIELD_MAX_BYTES, which are cut.
std::string FormatHistory(const std::vector<HistoryRecord>& records);
