// The directory chooser ("Choose store folder"): picks the store path from a tree of the
// file system's folders, shows the selected folder's path above the tree, and makes new
// folders ("New folder", under the selected one).
//
// The tree is filled lazily. A node's children are read when it is expanded; until
// then a node whose folder has subfolders holds one placeholder child (its first
// subfolder), so that it shows an expand button. There is no node for the root: the
// top level holds the root's subfolders.
#include "selection/directory_chooser.h"

#include <map>
#include <vector>

#include <algorithm>

#include "core/app_state.h"
#include "core/path_helpers.h"
#include "core/settings.h"
#include "core/text_helpers.h"
#include "core/user_messages.h"
#include "platform/aygshell.h"
#include "platform/commctrl.h"
#include "platform/winbase.h"
#include "resources/resource_ids.h"
#include "selection/dialog_records.h"
#include "selection/folder_listing.h"
#include "selection/new_folder_dialog.h"
#include "selection/pocket_dialog.h"

namespace {

// The four images of picture 129.
enum FolderImage { IMAGE_CLOSED = 0, IMAGE_OPEN = 1, IMAGE_CLOSED_SELECTED = 2, IMAGE_OPEN_SELECTED = 3 };
constexpr int FOLDER_IMAGE_WIDTH = 13;

// The state of one chooser's tree, reached from the tree's window: the name of each
// node as the listing gave it. Paths are made from these rather than from the nodes'
// texts: a name that is not valid UTF-8 may not survive the trip through the tree's
// texts, and the store path must name the folder byte for byte. Node handles are never
// reused, so names of removed nodes do no harm until the chooser ends.
struct ChooserTree {
    std::map<HTREEITEM, std::wstring> nodeNames;
};

HWND TreeOf(HWND dialog) { return GetDlgItem(dialog, IDC_DIRECTORY_TREE); }

HTREEITEM NextItem(HWND tree, UINT relation, HTREEITEM node) {
    return HTREEITEM(SendMessageW(tree, TVM_GETNEXTITEM, relation, LPARAM(node)));
}

bool IsDirectoryEntry(const WIN32_FIND_DATAW& entry) {
    std::wstring name = entry.cFileName;
    return (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && name != L"." && name != L"..";
}

void RemoveChildren(HWND tree, HTREEITEM node) {
    if (!node) {
        SendMessageW(tree, TVM_DELETEITEM, 0, LPARAM(TVI_ROOT));
        return;
    }
    while (HTREEITEM child = NextItem(tree, TVGN_CHILD, node)) {
        if (!SendMessageW(tree, TVM_DELETEITEM, 0, LPARAM(child))) break;
    }
}

// The store path box is the main dialog's, which owns the chooser.
HWND StorePathBox(HWND dialog) { return GetDlgItem(GetParent(dialog), IDC_STORE_PATH); }

std::wstring StorePathOf(HWND dialog) {
    HWND box = StorePathBox(dialog);
    std::vector<WCHAR> text(size_t(GetWindowTextLengthW(box)) + 1, L'\0');
    GetWindowTextW(box, text.data(), int(text.size()));
    return text.data();
}

// Where the chooser opens: the store path while it is a folder, else the home folder.
std::wstring OpeningFolder(HWND dialog) {
    std::wstring storePath = StorePathOf(dialog);
    if (!storePath.empty() && storePath.front() == L'/' && IsDirectory(storePath)) return storePath;
    return HomeDirectory();
}

void ShowSelectedPath(HWND dialog) {
    HWND tree = TreeOf(dialog);
    SetDlgItemTextW(dialog, IDC_CHOOSER_PATH, NodePath(tree, NextItem(tree, TVGN_CARET, nullptr)).c_str());
}

BOOL SetUpChooser(HWND dialog) {
    SetWindowTextW(dialog, LoadResString(IDS_CHOOSER_TITLE).c_str());
    SetDlgItemTextW(dialog, IDC_NEW_FOLDER, LoadResString(IDS_NEW_FOLDER).c_str());
    HWND tree =
        CreateWindowExW(0, WC_TREEVIEWW, L"Select directory",
                        WS_CHILD | WS_VISIBLE | WS_BORDER | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT |
                            TVS_DISABLEDRAGDROP | TVS_SHOWSELALWAYS,
                        6, 6, 228, 258, dialog, HMENU(UINT_PTR(IDC_DIRECTORY_TREE)), appState.instance, nullptr);
    PopulateNode(tree, nullptr);
    ExpandToPath(tree, OpeningFolder(dialog));
    ShowSelectedPath(dialog);

    HIMAGELIST images = ImageList_LoadImage(appState.instance, MAKEINTRESOURCEW(IDB_FOLDERS), FOLDER_IMAGE_WIDTH, 3,
                                            RGB(255, 255, 255), IMAGE_BITMAP, LR_DEFAULTCOLOR);
    SendMessageW(tree, TVM_SETIMAGELIST, TVSIL_NORMAL, LPARAM(images));

    if (SetUpPocketDialog(dialog, IDR_CANCEL_OK_MENUBAR)) return TRUE;
    // Refused by the shell: a dialog that was destroyed takes its tree's names along.
    if (!IsWindow(dialog)) ForgetDialogRecord<ChooserTree>(tree);
    return FALSE;
}

// The image list and the nodes' names are the chooser's own; they go with the dialog.
void EndChooser(HWND dialog) {
    HWND tree = TreeOf(dialog);
    HIMAGELIST images = HIMAGELIST(SendMessageW(tree, TVM_SETIMAGELIST, TVSIL_NORMAL, 0));
    if (images) ImageList_Destroy(images);
    ForgetDialogRecord<ChooserTree>(tree);
    EndDialog(dialog, 0);
}

// A node's children are read afresh each time it is expanded; collapsing keeps them.
void NodeExpandedOrCollapsed(HWND dialog, const NMTREEVIEWW* change) {
    HWND tree = TreeOf(dialog);
    HTREEITEM node = change->itemNew.hItem;
    if (change->action == TVE_EXPAND) {
        SetCursor(LoadCursorW(nullptr, IDC_WAIT));
        SetNodeImages(tree, node, IMAGE_OPEN, IMAGE_OPEN_SELECTED);
        PopulateNode(tree, node);
        SetCursor(nullptr);
    } else {
        SetNodeImages(tree, node, IMAGE_CLOSED, IMAGE_CLOSED_SELECTED);
    }
}

// The selected folder, or the root when none is, becomes the store path in the main
// dialog's box and in "Directory". A path too long to be stored is refused, and the
// chooser stays open for another choice.
void ChooseSelectedFolder(HWND dialog) {
    HWND tree = TreeOf(dialog);
    std::wstring path = NodePath(tree, NextItem(tree, TVGN_CARET, nullptr));
    if (path.size() > MAX_DIRECTORY_CHARS) {
        ShowDialogError(dialog, L"This folder cannot be the store path: its path is longer than " +
                                    std::to_wstring(MAX_DIRECTORY_CHARS) + L" characters.\n" + path);
        return;
    }
    SetWindowTextW(StorePathBox(dialog), path.c_str());
    WriteSettingText(directorySetting, path);
    EndChooser(dialog);
}

// The path line at the top, the tree, and New folder at the bottom.
void LayOutChooser(HWND dialog, int width, int height) {
    RECT rect{};
    GetWindowRect(GetDlgItem(dialog, IDC_CHOOSER_PATH), &rect);
    int pathHeight = rect.bottom - rect.top;
    GetWindowRect(GetDlgItem(dialog, IDC_NEW_FOLDER), &rect);
    int buttonHeight = rect.bottom - rect.top;
    MoveWindow(GetDlgItem(dialog, IDC_CHOOSER_PATH), 2, 2, width - 4, pathHeight, FALSE);
    MoveWindow(TreeOf(dialog), 2, pathHeight + 4, width - 4, height - pathHeight - buttonHeight - 8, FALSE);
    MoveWindow(GetDlgItem(dialog, IDC_NEW_FOLDER), 2, height - buttonHeight - 2, width - 4, buttonHeight, FALSE);
    // Selecting the selected folder again brings it into view at the tree's new size.
    HWND tree = TreeOf(dialog);
    if (HTREEITEM selected = NextItem(tree, TVGN_CARET, nullptr))
        SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, LPARAM(selected));
}

// Asks for a name and makes the folder under the selected one (the root when none is
// selected); the new folder is then shown and selected.
void MakeNewFolder(HWND dialog) {
    HWND tree = TreeOf(dialog);
    HTREEITEM parent = NextItem(tree, TVGN_CARET, nullptr);
    std::wstring parentPath = NodePath(tree, parent);
    std::wstring name = AskNewFolder(dialog, parentPath);
    if (name.empty()) return;
    // Read afresh, also when the folder is open already (expanding it again reads nothing).
    PopulateNode(tree, parent);
    if (parent) SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, LPARAM(parent));
    HTREEITEM first = parent ? NextItem(tree, TVGN_CHILD, parent) : NextItem(tree, TVGN_ROOT, nullptr);
    if (HTREEITEM made = FindSiblingByName(tree, first, name))
        SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, LPARAM(made));
    ShowSelectedPath(dialog);
}

}  // namespace

INT_PTR DirectoryChooserProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: return SetUpChooser(dialog);
        case WM_SIZE: LayOutChooser(dialog, LOWORD(lParam), HIWORD(lParam)); return FALSE;
        case WM_ACTIVATE:
            if (LOWORD(wParam) != WA_INACTIVE) {
                SetFocus(dialog);
                SetFocus(TreeOf(dialog));
            }
            return FALSE;
        case WM_NOTIFY: {
            auto header = reinterpret_cast<const NMHDR*>(lParam);
            if (header && header->code == TVN_ITEMEXPANDEDW)
                NodeExpandedOrCollapsed(dialog, reinterpret_cast<const NMTREEVIEWW*>(lParam));
            if (header && header->code == TVN_SELCHANGEDW) ShowSelectedPath(dialog);
            return FALSE;
        }
        case WM_HOTKEY: return TRUE;
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                case IDOK:
                case IDM_OK: ChooseSelectedFolder(dialog); return TRUE;
                case IDCANCEL:
                case IDM_CANCEL: EndChooser(dialog); return TRUE;
                case IDC_NEW_FOLDER: MakeNewFolder(dialog); return TRUE;
            }
            return FALSE;
    }
    return FALSE;
}

void PopulateNode(HWND tree, HTREEITEM node) {
    std::wstring path = NodePath(tree, node);
    if (path.size() > MAX_DIRECTORY_CHARS) return;
    std::wstring pattern = path + L"*";
    WIN32_FIND_DATAW entry{};
    HANDLE listing = FindFirstFileW(pattern.c_str(), &entry);
    if (listing == INVALID_HANDLE_VALUE) return;

    std::vector<std::wstring> names;
    do {
        if (IsDirectoryEntry(entry)) names.push_back(entry.cFileName);
    } while (FindNextFileW(listing, &entry));
    FindClose(listing);
    // Hidden folders after the others, each group case-insensitively by name.
    std::sort(names.begin(), names.end(), ListedBefore);
    RemoveChildren(tree, node);
    for (const std::wstring& name : names) {
        HTREEITEM folder = InsertFolderNode(tree, node, name, TVI_LAST);
        AddPlaceholderChild(tree, folder, path + name + L"/");
    }
}

bool AddPlaceholderChild(HWND tree, HTREEITEM node, const std::wstring& directory) {
    // A folder too deep to be stored into is not offered for going deeper.
    if (!node || directory.size() > MAX_DIRECTORY_CHARS) return false;
    std::wstring pattern = directory + L"*";
    WIN32_FIND_DATAW entry{};
    HANDLE listing = FindFirstFileW(pattern.c_str(), &entry);
    if (listing == INVALID_HANDLE_VALUE) return false;
    bool added = false;
    do {
        if (IsDirectoryEntry(entry)) {
            added = InsertFolderNode(tree, node, entry.cFileName) != nullptr;
            break;
        }
    } while (FindNextFileW(listing, &entry));
    FindClose(listing);
    return added;
}

HTREEITEM InsertFolderNode(HWND tree, HTREEITEM parent, const std::wstring& name, HTREEITEM after) {
    TVINSERTSTRUCTW insert{};
    insert.hParent = parent ? parent : TVI_ROOT;
    insert.hInsertAfter = after;
    insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    insert.item.pszText = const_cast<LPWSTR>(name.c_str());
    insert.item.iImage = IMAGE_CLOSED;
    insert.item.iSelectedImage = IMAGE_CLOSED_SELECTED;
    HTREEITEM node = HTREEITEM(SendMessageW(tree, TVM_INSERTITEMW, 0, LPARAM(&insert)));
    if (node) DialogRecord<ChooserTree>(tree).nodeNames[node] = name;
    return node;
}

void SetNodeImages(HWND tree, HTREEITEM node, int image, int selectedImage) {
    TVITEMW item{};
    item.mask = TVIF_HANDLE | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    item.hItem = node;
    item.iImage = image;
    item.iSelectedImage = selectedImage;
    SendMessageW(tree, TVM_SETITEMW, 0, LPARAM(&item));
}

std::wstring GetNodeText(HWND tree, HTREEITEM node) {
    if (const ChooserTree* names = FindDialogRecord<ChooserTree>(tree)) {
        auto known = names->nodeNames.find(node);
        if (known != names->nodeNames.end()) return known->second;
    }
    WCHAR text[MAX_PATH + 1] = {};
    TVITEMW item{};
    item.mask = TVIF_HANDLE | TVIF_TEXT;
    item.hItem = node;
    item.pszText = text;
    item.cchTextMax = MAX_PATH + 1;
    if (!SendMessageW(tree, TVM_GETITEMW, 0, LPARAM(&item))) return std::wstring();
    return text;
}

std::wstring NodePath(HWND tree, HTREEITEM node) {
    std::vector<std::wstring> names;
    for (; node; node = NextItem(tree, TVGN_PARENT, node)) names.push_back(GetNodeText(tree, node));
    std::wstring path = L"/";
    for (auto name = names.rbegin(); name != names.rend(); ++name) path += *name + L"/";
    return path;
}

HTREEITEM FindSiblingByName(HWND tree, HTREEITEM node, const std::wstring& name) {
    for (; node; node = NextItem(tree, TVGN_NEXT, node))
        if (GetNodeText(tree, node) == name) return node;
    return nullptr;
}

void ExpandToPath(HWND tree, const std::wstring& path) {
    HTREEITEM current = NextItem(tree, TVGN_ROOT, nullptr);
    if (path.size() <= 1) return;
    std::wstring component;
    for (size_t i = 1; i < path.size(); ++i) {
        if (path[i] != L'/') {
            component += path[i];
            continue;
        }
        if (component.empty()) continue;
        HTREEITEM found = FindSiblingByName(tree, current, component);
        if (!found) return;
        if (i + 1 < path.size()) {
            SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, LPARAM(found));
            current = NextItem(tree, TVGN_CHILD, found);
        } else {
            SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, LPARAM(found));
        }
        component.clear();
    }
}
