// The locale both executables start with.
#include <langinfo.h>

#include <clocale>
#include <cstring>

#include "platform/internal_entry.h"

namespace platform_internal {

// Adopts the environment's locale, then requests UTF-8 character handling if its codeset is
// another.
void UseUtf8Locale() {
    std::setlocale(LC_ALL, "");
    const char* codeset = nl_langinfo(CODESET);
    // Replaces LC_CTYPE alone, so the other categories stay as the first call left them.
    if (codeset == nullptr || (std::strcmp(codeset, "UTF-8") != 0 && std::strcmp(codeset, "utf8") != 0))
        std::setlocale(LC_CTYPE, "C.UTF-8");
}

}  // namespace platform_internal
