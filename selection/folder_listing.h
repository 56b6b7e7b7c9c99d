// What the file browser and the directory chooser share about listing folders as a
// desktop user expects: the order of names, hidden entries, and where a dialog opens
// when its own folder is gone.
#pragma once

#include <string>

// Hidden entries are those whose name begins with ".".
bool IsHiddenName(const std::wstring& name);

// The order of a listing: names that are not hidden before hidden ones, each group
// case-insensitively by name (names equal but for case in their exact order, so the
// order is total and a refill never moves an entry).
bool ListedBefore(const std::wstring& name, const std::wstring& other);

// The user's home folder ending with "/", when it is a folder; else the root "/".
std::wstring HomeDirectory();

// Whether the file browser lists hidden entries ("ShowHidden"; off unless saved on).
bool HiddenEntriesShown();
void ShowHiddenEntries(bool shown);
