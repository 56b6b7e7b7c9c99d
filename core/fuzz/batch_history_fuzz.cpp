// The history's reader on any bytes: the file is the program's own, but anything may
// have written it (a crash of another program, a disk fault, a user's editor), so the
// reader must stay inside its caps, and what it gives back must be written and read
// again unchanged.
//
// Input: the file's bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/batch_history.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    HistoryContent content = ParseHistory(std::string_view(reinterpret_cast<const char*>(data), size));
    if (content.records.size() > HISTORY_RECORDS_KEPT) std::abort();
    for (const HistoryRecord& record : content.records) {
        if (record.topLevelNames.size() > HISTORY_NAMES_KEPT || record.replacedNames.size() > HISTORY_NAMES_KEPT)
            std::abort();
        if (record.when < 0 || record.files < 0 || record.bytes < 0 || record.filesReplaced < 0) std::abort();
        for (const std::string* text : {&record.peer, &record.storeFolder, &record.result})
            if (text->size() > HISTORY_FIELD_MAX_BYTES) std::abort();
    }
    HistoryContent again = ParseHistory(FormatHistory(content.records));
    if (again.damaged || again.records != content.records) std::abort();
    return 0;
}
