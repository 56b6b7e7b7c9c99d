// The program's resource table: its module instance.
#include "platform/entry.h"
#include "resources/resource_parts.h"

namespace {

const DLGTEMPLATE* const dialogs[] = {
    &mainDialogTemplate,     &selectionDialogTemplate, &browserDialogTemplate,   &chooserDialogTemplate,
    &analysisDialogTemplate, &historyDialogTemplate,   &newFolderDialogTemplate,
};
const MenuBarTemplate* const menuBars[] = {&mainMenuBar, &cancelOkMenuBar, &okMenuBar};
const MenuTemplate* const menus[] = {&mainMenu};

}  // namespace

// sizeof can count the arrays above because their bounds are visible here, giving 7 dialogs;
// stringTable and pictureTable are declared without bounds, so their counts come as separate
// variables.
const ResourceTable programResources = {
    dialogs,      int(sizeof dialogs / sizeof dialogs[0]),
    menuBars,     int(sizeof menuBars / sizeof menuBars[0]),
    menus,        int(sizeof menus / sizeof menus[0]),
    stringTable,  stringTableCount,
    pictureTable, pictureTableCount,
    &programIcon,
};
