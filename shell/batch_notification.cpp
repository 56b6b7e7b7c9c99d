// The desktop notification of a received batch (batch_notification.h).
#include "shell/batch_notification.h"

#include <string>

#include "core/text_helpers.h"
#include "core/user_messages.h"
#include "platform/desktop_services.h"
#include "resources/resource_ids.h"

namespace {

// How many of the files replaced the body names; the rest are counted.
constexpr size_t REPLACED_NAMES_SHOWN = 3;

// A stored path as the user knows it: below the batch's folder.
std::wstring ShownName(const BatchReport& report, const std::string& path) {
    // A path below storeFolder loses that prefix and the slash after it: with the folder /srv/in,
    // /srv/in/Docs/b.txt becomes Docs/b.txt. A path that does not begin with the folder stays
    // whole, as does any path when the folder is empty.
    const std::string& folder = report.storeFolder;
    std::string name = path;
    if (!folder.empty() && name.compare(0, folder.size(), folder) == 0) {
        name.erase(0, folder.size());
        if (!name.empty() && name[0] == '/') name.erase(0, 1);
    }
    return Widen(name);
}

// A size as people read it: bytes below a thousand, else kB, MB or GB (powers of ten,
// as the desktop's file managers count).
std::wstring SizeText(int64_t bytes) {
    if (bytes < 1000) return FormatText(LoadResString(IDS_NOTE_BYTES).c_str(), static_cast<long long>(bytes));
    // Each step divides by 1000 and stops once the value is below 1000: 2500000 bytes become 2500
    // kB, then 2.5 MB. GB is the last unit, so 5000 GB stays as it is.
    double size = double(bytes) / 1000.0;
    if (size < 1000.0) return FormatText(LoadResString(IDS_NOTE_KB).c_str(), size);
    size /= 1000.0;
    if (size < 1000.0) return FormatText(LoadResString(IDS_NOTE_MB).c_str(), size);
    return FormatText(LoadResString(IDS_NOTE_GB).c_str(), size / 1000.0);
}

std::wstring CountsLine(const TransferProgress& progress) {
    std::wstring size = SizeText(progress.bytesDone);
    // Zero files takes the plural text.
    if (progress.filesDone == 1) return FormatText(LoadResString(IDS_NOTE_ONE_FILE).c_str(), size.c_str());
    return FormatText(LoadResString(IDS_NOTE_FILES).c_str(), static_cast<long long>(progress.filesDone), size.c_str());
}

// "Replaced: a.txt, Docs/b.txt, c.txt and 4 more".
std::wstring ReplacedLine(const BatchReport& report) {
    std::wstring names;
    size_t shown = 0;
    for (const std::string& path : report.replacedNames) {
        if (shown == REPLACED_NAMES_SHOWN) break;
        if (shown++ > 0) names += L", ";
        names += ShownName(report, path);
    }
    // filesReplaced is the full count, and only the names shown are taken off it: 7 replaced with
    // 3 named leaves 4 more. The rest is still right when replacedNames holds fewer names than
    // were counted.
    if (report.filesReplaced > int64_t(shown))
        names = FormatText(LoadResString(IDS_NOTE_MORE).c_str(), names.c_str(),
                           static_cast<long long>(report.filesReplaced - int64_t(shown)));
    return FormatText(LoadResString(IDS_NOTE_REPLACED).c_str(), names.c_str());
}

}  // namespace

DesktopNotification BatchNotification(const BatchReport& report) {
    DesktopNotification note;
    std::wstring peer = Widen(report.peer);
    // The order matters: reason is looked at only when the batch was neither whole nor refused.
    UINT summary = report.end == BATCH_WHOLE         ? IDS_NOTE_RECEIVED
                   : report.end == BATCH_REFUSED     ? IDS_NOTE_REFUSED
                   : report.reason == REASON_STOPPED ? IDS_NOTE_STOPPED
                                                     : IDS_NOTE_NOT_ALL_RECEIVED;
    note.summary = FormatText(LoadResString(summary).c_str(), peer.c_str());
    note.failed = report.end != BATCH_WHOLE;
    std::wstring body;
    // A refused batch has no counts line, so the report's text, if there is one, becomes the first
    // line with no line break before it.
    if (report.end != BATCH_REFUSED) body = CountsLine(report.progress);
    if (!report.text.empty()) body += (body.empty() ? L"" : L"\n") + report.text;
    if (report.filesReplaced > 0) body += L"\n" + ReplacedLine(report);
    note.body = body;
    // The same condition as in NotifyBatchReceived, so the label is set exactly when a callback is
    // passed.
    if (!report.topLevelNames.empty()) note.actionLabel = LoadResString(IDS_NOTE_OPEN_FOLDER);
    return note;
}

void NotifyBatchReceived(const BatchReport& report) {
    if (report.sent) return;
    DesktopNotification note = BatchNotification(report);
    if (report.topLevelNames.empty()) {
        PostDesktopNotification(note, nullptr);
        return;
    }
    // Copied into the callback, which may run when the user picks the action, after report is
    // gone.
    std::string item = report.topLevelNames.front();
    PostDesktopNotification(note, [item] { ShowItemInFolder(item); });
}
