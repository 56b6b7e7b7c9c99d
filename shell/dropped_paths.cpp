#include "shell/dropped_paths.h"

#include <string>

#include "core/start_message.h"
#include "core/text_helpers.h"
#include "core/uri_list.h"
#include "core/user_messages.h"
#include "platform/winuser.h"
#include "resources/resource_ids.h"
#include "shell/start_paths.h"

namespace {

// The drop's list; none read (tooLarge) when it is past the cap, so a huge one is
// never copied.
UriListPaths ReadDrop(HDROP drop) {
    UINT size = DragQueryUriList(drop, nullptr, 0);
    if (size > URI_LIST_MAX_BYTES) {
        UriListPaths refused;
        refused.tooLarge = true;
        return refused;
    }
    std::string list(size, '\0');
    list.resize(std::min<size_t>(size, DragQueryUriList(drop, list.data(), size)));
    return LocalPathsOfUriList(list);
}

std::wstring RefusedEntriesLine(const UriListPaths& read) {
    if (read.tooLarge) return FormatText(LoadResString(IDS_DROP_LIST_TOO_LONG).c_str(), int(URI_LIST_MAX_BYTES));
    if (read.refused == 1) return LoadResString(IDS_DROP_REFUSED_ONE);
    if (read.refused > 1) return FormatText(LoadResString(IDS_DROP_REFUSED_MANY).c_str(), int(read.refused));
    return L"";
}

}  // namespace

void OnDroppedFiles(HWND dialog, HDROP drop) {
    UriListPaths read = ReadDrop(drop);
    DragFinish(drop);
    // The paths are absolute: the root as the working folder only tidies them.
    std::wstring line = SelectStartPaths(StartMessage{read.paths, "/", ""});
    std::wstring refused = RefusedEntriesLine(read);
    if (!refused.empty()) line += (line.empty() ? L"" : L"; ") + refused;
    if (!line.empty()) SetDlgItemTextW(dialog, IDC_STATUS, line.c_str());
}
