// Stateless helpers over narrow texts (UTF-8 here). Positions and counts are bytes.
#pragma once

#include <string>

// Bytes of text from start: all of the rest with count 0, else at most count bytes.
// A negative count, or a start at or past the end, gives an empty text.
std::string SubString(const std::string& text, int start, int count);
// Position of the first pattern at or after from; -1 when none. An empty text gives -1;
// an empty pattern is found at from.
int FindText(const std::string& text, const std::string& pattern, int from);
// Every occurrence of pattern (not empty), left to right without overlap, replaced.
std::string ReplaceAll(const std::string& pattern, const std::string& replacement, const std::string& text);
// Without leading and trailing spaces (0x20 only).
std::string TrimSpaces(const std::string& text);
// The local code page is UTF-8: both give their text back unchanged.
std::string LocalToUtf8(const std::string& text);
std::string Utf8ToLocal(const std::string& text);

// Wide and narrow texts; lossless for any bytes (see MultiByteToWideChar).
std::wstring Widen(const std::string& text);
std::string Narrow(const std::wstring& text);

// Equal but for the case of their letters (adapter names, compared as the handheld's
// driver names are).
bool SameIgnoringCase(const std::wstring& a, const std::wstring& b);
