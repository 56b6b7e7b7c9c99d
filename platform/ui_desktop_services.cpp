// Showing stored items with the desktop's file manager.
#include "platform/desktop_services.h"

bool ShowItemInFolder(const std::string& path) { return !path.empty() && path[0] == '/' && false; }
