/*
 * Reads HOME into a fixed buffer; a returned length of the buffer's size or more means it did not
 * fit.
 */
#include "core/home_folder.h"

#include "platform/winbase.h"

std::string HomeFolder() {
    char value[4096];
    DWORD length = GetEnvironmentVariableA("HOME", value, sizeof value);
    if (length == 0 || length >= sizeof value || value[0] != '/') return std::string();
    std::string home(value, length);
    while (home.size() > 1 && home.back() == '/') home.pop_back();
    return home;
}
