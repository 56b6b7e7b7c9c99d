// The pieces of the program's resource table, each defined in the file of the dialog
// or data it belongs to.
#pragma once

#include "platform/resources.h"

extern const DLGTEMPLATE mainDialogTemplate;       // 101
extern const DLGTEMPLATE selectionDialogTemplate;  // 102
extern const DLGTEMPLATE browserDialogTemplate;    // 109
extern const DLGTEMPLATE chooserDialogTemplate;    // 126
extern const DLGTEMPLATE analysisDialogTemplate;   // 127
extern const DLGTEMPLATE historyDialogTemplate;    // 520
extern const DLGTEMPLATE newFolderDialogTemplate;  // 586
extern const MenuBarTemplate mainMenuBar;          // 102
extern const MenuBarTemplate cancelOkMenuBar;      // 115
extern const MenuBarTemplate okMenuBar;            // 133
extern const MenuTemplate mainMenu;                // 102
extern const StringTemplate stringTable[];
extern const int stringTableCount;
extern const PictureTemplate pictureTable[];
extern const int pictureTableCount;
extern const PictureTemplate programIcon;
