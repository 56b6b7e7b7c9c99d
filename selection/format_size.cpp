// Byte counts as the selection list shows them: at most two decimals, cut, not rounded.
#include <cmath>
#include <cwchar>

#include "selection/selection_dialog.h"

std::wstring FormatSize(int64_t size) {
    static const wchar_t* const units[] = {L"B", L"KB", L"MB", L"GB", L"TB", L"PB"};
    if (size <= 0) return L"0 B";

    double d = double(size);
    int unit = 5;
    while (unit > 0 && d < std::pow(1024.0, unit)) --unit;
    double value = std::floor(d / std::pow(1024.0, unit) * 100) * 0.01;

    wchar_t text[32];
    std::swprintf(text, 32, L"%.2f", value);
    std::wstring result = text;
    // "1.50" becomes "1.5" and "1.00" becomes "1"; the decimal sign may be a comma.
    if (result.back() == L'0') result.pop_back();
    if (result.back() == L'0') result.pop_back();
    if (result.back() == L'.' || result.back() == L',') result.pop_back();
    return result + L" " + units[unit];
}
