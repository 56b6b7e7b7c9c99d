// How the main dialog's controls follow its width: the boxes, the selection and status
// lines and the progress bar stretch, the buttons beside them keep their distance to
// the right edge, and the rest stays where its template puts it. The template's size is
// the window's smallest (its sizing frame sees to that), so every control has at least
// its template rectangle. The banner thread lays the banner out itself
// and is left alone here; nothing follows the height.
#include <algorithm>

#include "platform/winuser.h"
#include "resources/resource_ids.h"
#include "resources/resource_parts.h"
#include "shell/main_dialog.h"

namespace {

enum Follow { STRETCH, KEEP_TO_THE_RIGHT };

struct Following {
    int id;
    Follow follow;
};

const Following followers[] = {
    {IDC_OWN_IP, STRETCH},
    {IDC_RECIPIENT, STRETCH},
    {IDC_REQUEST_IP, KEEP_TO_THE_RIGHT},
    {IDC_SELECTION_LINE, STRETCH},
    {IDC_CHOOSE_FILES, KEEP_TO_THE_RIGHT},
    {IDC_SEND, KEEP_TO_THE_RIGHT},
    {IDC_STORE_PATH_LABEL, STRETCH},
    {IDC_STORE_PATH, STRETCH},
    {IDC_CHOOSE_DIRECTORY, KEEP_TO_THE_RIGHT},
    {IDC_STATUS, STRETCH},
    {IDC_PROGRESS, STRETCH},
};

const DialogItemTemplate* TemplateItem(int id) {
    for (int i = 0; i < mainDialogTemplate.itemCount; ++i)
        if (mainDialogTemplate.items[i].id == id) return &mainDialogTemplate.items[i];
    return nullptr;
}

}  // namespace

void LayOutMainDialog(HWND dialog, int width) {
    // Each value is mapped on its own, so the rectangle holds x, y, width and height in
    // pixels exactly as the dialog placed its controls from the template.
    RECT design{0, 0, mainDialogTemplate.cx, 0};
    if (!MapDialogRect(dialog, &design)) return;
    int extra = std::max(0, width - int(design.right));
    for (const Following& follower : followers) {
        const DialogItemTemplate* item = TemplateItem(follower.id);
        if (item == nullptr) continue;
        RECT place{item->x, item->y, item->cx, item->cy};
        MapDialogRect(dialog, &place);
        if (follower.follow == STRETCH)
            place.right += extra;
        else
            place.left += extra;
        MoveWindow(GetDlgItem(dialog, follower.id), place.left, place.top, place.right, place.bottom, TRUE);
    }
}
