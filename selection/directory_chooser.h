// The directory chooser (template 126): the file system's folders as a tree, filled as
// nodes are expanded; "Ok" makes the selected folder the store path.
#pragma once

#include <string>

#include "platform/commctrl.h"

INT_PTR DirectoryChooserProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Replaces the node's children by the subdirectories of its directory (the top level
// for no node), hidden ones (names beginning with ".") after the others, each group
// case-insensitively by name. A directory that cannot be listed keeps the children it has.
void PopulateNode(HWND tree, HTREEITEM node);
// Gives the node one child named after the first subdirectory of directory (ending
// with "/"), so that it shows an expand button; true when one was added.
bool AddPlaceholderChild(HWND tree, HTREEITEM node, const std::wstring& directory);
// Inserts a folder node under parent (the top level for null), with image 0 and
// selected image 2: in sorted place, or after the given node (TVI_LAST: at the end).
HTREEITEM InsertFolderNode(HWND tree, HTREEITEM parent, const std::wstring& name, HTREEITEM after = TVI_SORT);
void SetNodeImages(HWND tree, HTREEITEM node, int image, int selectedImage);
std::wstring GetNodeText(HWND tree, HTREEITEM node);
// "/" followed by the names from the top-level ancestor down to the node, each followed
// by "/"; "/" for no node.
std::wstring NodePath(HWND tree, HTREEITEM node);
// The first of node and its following siblings whose text is exactly name; null if none.
HTREEITEM FindSiblingByName(HWND tree, HTREEITEM node, const std::wstring& name);
// Expands the tree along the path and selects its last folder; stops, selecting
// nothing, at the first folder it does not find (the comparison minds case).
void ExpandToPath(HWND tree, const std::wstring& path);
