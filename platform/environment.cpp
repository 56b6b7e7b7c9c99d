// The process's environment variables, read as the program needs them.
#include <cstdlib>
#include <cstring>

#include "platform/winbase.h"

DWORD GetEnvironmentVariableA(LPCSTR name, LPSTR buffer, DWORD size) {
    if (name == nullptr) return 0;
    const char* value = std::getenv(name);
    if (value == nullptr) return 0;
    size_t length = std::strlen(value);
    if (length + 1 > size || buffer == nullptr) return DWORD(length + 1);
    std::memcpy(buffer, value, length + 1);
    return DWORD(length);
}
