// What the desktop offers the window program beyond the handheld's shell: showing a
// stored item in the user's file manager.
#pragma once

#include <string>

// Shows the item at path (a file or folder, absolute) selected in its folder, through
// the file manager where one offers that, else opens its folder. Returns at once; what
// the desktop does with it is not awaited. false when path is not absolute or nothing
// could be asked to show it.
bool ShowItemInFolder(const std::string& path);
