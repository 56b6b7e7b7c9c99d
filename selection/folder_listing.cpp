/*
 * Orders names for the folder lists, finds the folder a dialog can open in, and keeps the choice
 * about hidden entries. That choice is held in no variable here: each question reads the saved
 * setting again.
 */
#include "selection/folder_listing.h"

#include <algorithm>
#include <cwctype>

#include "core/home_folder.h"
#include "core/path_helpers.h"
#include "core/settings.h"
#include "core/text_helpers.h"

bool IsHiddenName(const std::wstring& name) { return !name.empty() && name.front() == L'.'; }

bool ListedBefore(const std::wstring& name, const std::wstring& other) {
    bool hidden = IsHiddenName(name), otherHidden = IsHiddenName(other);
    if (hidden != otherHidden) return otherHidden;
    size_t common = std::min(name.size(), other.size());
    for (size_t i = 0; i < common; ++i) {
        wint_t a = std::towlower(wint_t(name[i])), b = std::towlower(wint_t(other[i]));
        if (a != b) return a < b;
    }
    // A name that begins another comes first, "photo" before "Photos". Names equal but for case
    // fall to their exact characters: "Docs" before "docs".
    if (name.size() != other.size()) return name.size() < other.size();
    return name < other;
}

std::wstring HomeDirectory() {
    std::string home = HomeFolder();
    if (home.empty() || !IsDirectory(home)) return L"/";
    return home == "/" ? L"/" : Widen(home) + L"/";
}

bool HiddenEntriesShown() {
    std::wstring text;
    return ReadSettingText(showHiddenSetting, text) && text == L"1";
}

void ShowHiddenEntries(bool shown) { WriteSettingText(showHiddenSetting, shown ? L"1" : L"0"); }
