// Where a first start stores: a folder of the program's own inside the user's download
// folder, so that nothing else there is ever replaced by a received file.
#pragma once

#include <string>

// The user's download folder: XDG_DOWNLOAD_DIR of $XDG_CONFIG_HOME/user-dirs.dirs
// (~/.config when XDG_CONFIG_HOME is unset or relative), else ~/Downloads. Empty when
// HOME is unset or relative. Reads the file each call.
std::string DownloadFolder();

// The store path while none is saved: DownloadFolder() + "/Pelican Courier"; empty
// when there is no download folder. The folder need not exist.
std::string FirstStartStorePath();

// Makes the folder and any missing parent; true when it is a folder afterwards.
bool MakeFolderWithParents(const std::string& path);
