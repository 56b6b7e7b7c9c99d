// The layer's own conversions between wide texts and UTF-8 bytes, over the same rules as
// WideCharToMultiByte and MultiByteToWideChar (escaped bytes come back unchanged).
#pragma once

#include <string>

#include "platform/windef.h"

namespace platform_internal {

// The UTF-8 bytes of a wide text ending at its terminator; empty for null.
std::string Utf8Of(const WCHAR* text);
// The wide text of UTF-8 bytes.
std::wstring WideOf(const std::string& text);

}  // namespace platform_internal
