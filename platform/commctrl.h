// Common controls: progress bar, list view, list box, tree view and image lists.
// Their messages go through SendMessageW (winuser.h), from any thread.
#pragma once

#include "platform/winuser.h"

#define WC_LISTVIEWW L"SysListView32"
#define WC_TREEVIEWW L"SysTreeView32"
#define WC_LISTBOXW L"ListBox"

// Progress bar.
#define PBM_SETRANGE (WM_USER + 1)  // lParam: MAKELPARAM(low, high)
#define PBM_SETPOS (WM_USER + 2)    // wParam: position
#define PBM_GETRANGE (WM_USER + 7)  // wParam TRUE: low, FALSE: high
#define PBM_GETPOS (WM_USER + 8)

// List view (report view).
#define LVM_FIRST 0x1000
#define LVM_GETITEMCOUNT (LVM_FIRST + 4)
#define LVM_DELETEALLITEMS (LVM_FIRST + 9)
#define LVM_GETNEXTITEM (LVM_FIRST + 12)   // wParam: start (-1), lParam: LVNI_SELECTED
#define LVM_SETIMAGELIST (LVM_FIRST + 3)   // wParam: LVSIL_SMALL, lParam: HIMAGELIST
#define LVM_SETITEMSTATE (LVM_FIRST + 43)  // wParam: row (-1 all), lParam: LVITEMW* (state, stateMask)
#define LVM_SETEXTENDEDLISTVIEWSTYLE (LVM_FIRST + 54)
#define LVM_INSERTITEMW (LVM_FIRST + 77)    // lParam: LVITEMW*; returns the new row
#define LVM_SETITEMTEXTW (LVM_FIRST + 116)  // wParam: row, lParam: LVITEMW* (iSubItem, pszText)
#define LVM_GETITEMTEXTW (LVM_FIRST + 115)  // wParam: row, lParam: LVITEMW* (iSubItem, pszText, cchTextMax)
#define LVM_GETITEMW (LVM_FIRST + 75)       // lParam: LVITEMW* (iItem; mask LVIF_IMAGE)
#define LVM_INSERTCOLUMNW (LVM_FIRST + 97)  // wParam: column, lParam: LVCOLUMNW*
#define LVS_EX_FULLROWSELECT 0x00000020
#define LVNI_ALL 0x0000
#define LVNI_SELECTED 0x0002
#define LVSIL_NORMAL 0
#define LVSIL_SMALL 1
#define LVIF_TEXT 0x0001
#define LVIF_IMAGE 0x0002
#define LVIF_STATE 0x0008
#define LVIS_SELECTED 0x0002
#define LVCF_FMT 0x0001
#define LVCF_WIDTH 0x0002
#define LVCF_TEXT 0x0004
#define LVCF_SUBITEM 0x0008
#define LVCFMT_LEFT 0x0000

struct LVITEMW {
    UINT mask;
    int iItem;
    int iSubItem;
    UINT state;
    UINT stateMask;
    LPWSTR pszText;
    int cchTextMax;
    int iImage;
    LPARAM lParam;
};

struct LVCOLUMNW {
    UINT mask;
    int fmt;
    int cx;  // pixels
    LPWSTR pszText;
    int cchTextMax;
    int iSubItem;
};

// List box. Item texts are wide.
#define LB_ADDSTRING 0x0180  // lParam: LPCWSTR; returns the index
#define LB_RESETCONTENT 0x0184
#define LB_SETSEL 0x0185   // wParam: TRUE/FALSE, lParam: index (-1 all)
#define LB_GETTEXT 0x0189  // wParam: index, lParam: LPWSTR; returns length
#define LB_GETTEXTLEN 0x018A
#define LB_GETCOUNT 0x018B
#define LB_GETSEL 0x0187
#define LB_GETCURSEL 0x0188  // the focused item in a multiple-selection list; LB_ERR none
#define LB_SETCURSEL 0x0186  // focuses wParam (tests use it as the tap that precedes a double-tap)
#define LB_GETSELCOUNT 0x0190
#define LB_GETSELITEMS 0x0191  // wParam: room, lParam: int*; returns the count
#define LB_ERR (-1)

// Keys in a list view or a list box: before the list acts on one of the keys below, it
// sends its dialog WM_NOTIFY with an NMKEY (code NM_KEYDOWN); a handler that returns
// TRUE has taken the key, and the list does nothing more with it. The list box's Enter
// stays its double-click (LBN_DBLCLK).
#define NM_KEYDOWN (0U - 15U)
#define VK_BACK 0x08
#define VK_UP 0x26
#define VK_DOWN 0x28
#define VK_DELETE 0x2E
#define KF_ALTDOWN 0x2000  // in uFlags: Alt was held
struct NMKEY {
    NMHDR hdr;
    UINT nVKey;
    UINT uFlags;
};
// A list view opens its row: a double-click on it sends its dialog WM_NOTIFY with an
// NMHDR of code NM_DBLCLK, Enter one of code NM_RETURN. Enter that the dialog does not
// take (its handler returns FALSE) goes on as before.
#define NM_DBLCLK (0U - 3U)
#define NM_RETURN (0U - 4U)
// Combo box (CBS_DROPDOWN: an edit box with a drop-down list). Item texts are wide.
// WM_GETTEXT and WM_SETTEXT read and write the edit text; changing the list never
// changes the edit text, its caret or its selection.
#define CB_ADDSTRING 0x0143     // lParam: LPCWSTR; returns the index
#define CB_DELETESTRING 0x0144  // wParam: index; returns the count left
#define CB_GETCOUNT 0x0146
#define CB_GETCURSEL 0x0147  // the item chosen last; CB_ERR none
#define CB_GETLBTEXT 0x0148  // wParam: index, lParam: LPWSTR; returns length
#define CB_GETLBTEXTLEN 0x0149
#define CB_INSERTSTRING 0x014A  // wParam: index (-1: at the end), lParam: LPCWSTR
#define CB_RESETCONTENT 0x014B
#define CB_SHOWDROPDOWN 0x014F  // wParam: TRUE opens the list, FALSE closes it
#define CB_GETDROPPEDSTATE 0x0157
#define CB_ERR (-1)

// Tree view.
#define TV_FIRST 0x1100
#define TVM_INSERTITEMW (TV_FIRST + 50)  // lParam: TVINSERTSTRUCTW*; returns HTREEITEM
#define TVM_DELETEITEM (TV_FIRST + 1)    // lParam: item (TVI_ROOT: all)
#define TVM_EXPAND (TV_FIRST + 2)        // wParam: TVE_EXPAND/TVE_COLLAPSE, lParam: item
#define TVM_GETITEMRECT (TV_FIRST + 4)
#define TVM_GETCOUNT (TV_FIRST + 5)
#define TVM_SETIMAGELIST (TV_FIRST + 9)  // wParam: TVSIL_NORMAL, lParam: HIMAGELIST
#define TVM_GETNEXTITEM (TV_FIRST + 10)  // wParam: TVGN_*, lParam: item
#define TVM_SELECTITEM (TV_FIRST + 11)   // wParam: TVGN_CARET, lParam: item (null: none)
#define TVM_GETITEMW (TV_FIRST + 62)     // lParam: TVITEMW*
#define TVM_SETITEMW (TV_FIRST + 63)     // lParam: TVITEMW*
#define TVE_COLLAPSE 0x0001
#define TVE_EXPAND 0x0002
#define TVGN_ROOT 0x0000
#define TVGN_NEXT 0x0001
#define TVGN_PARENT 0x0003
#define TVGN_CHILD 0x0004
#define TVGN_CARET 0x0009
#define TVIF_TEXT 0x0001
#define TVIF_IMAGE 0x0002
#define TVIF_STATE 0x0008
#define TVIF_HANDLE 0x0010
#define TVIF_SELECTEDIMAGE 0x0020
#define TVIS_EXPANDED 0x0020
#define TVSIL_NORMAL 0
#define TVI_ROOT ((HTREEITEM)(intptr_t)-0x10000)
#define TVI_FIRST ((HTREEITEM)(intptr_t)-0x0FFFF)
#define TVI_LAST ((HTREEITEM)(intptr_t)-0x0FFFE)
#define TVI_SORT ((HTREEITEM)(intptr_t)-0x0FFFD)
#define TVN_FIRST (0U - 400U)
#define TVN_ITEMEXPANDEDW (TVN_FIRST - 55)
#define TVN_SELCHANGEDW (TVN_FIRST - 51)  // NMTREEVIEWW: the newly selected node in itemNew.hItem (null: none)

struct TVITEMW {
    UINT mask;
    HTREEITEM hItem;
    UINT state;
    UINT stateMask;
    LPWSTR pszText;
    int cchTextMax;
    int iImage;
    int iSelectedImage;
    int cChildren;
    LPARAM lParam;
};

struct TVINSERTSTRUCTW {
    HTREEITEM hParent;
    HTREEITEM hInsertAfter;
    TVITEMW item;
};

// Sent to the tree's dialog as WM_NOTIFY after a node was expanded or collapsed by the
// user or by TVM_EXPAND.
struct NMTREEVIEWW {
    NMHDR hdr;
    UINT action;  // TVE_EXPAND or TVE_COLLAPSE
    TVITEMW itemOld;
    TVITEMW itemNew;
    POINT ptDrag;
};

// Image lists.
#define ILC_MASK 0x0001
#define ILC_COLORDDB 0x00FE
#define CLR_DEFAULT 0xFF000000
#define LR_DEFAULTCOLOR 0x0000
#define IMAGE_BITMAP_TYPE 0
#define RGB(r, g, b) ((DWORD)(((BYTE)(r) | ((WORD)((BYTE)(g)) << 8)) | (((DWORD)(BYTE)(b)) << 16)))
HIMAGELIST ImageList_Create(int width, int height, UINT flags, int initial, int grow);
// index -1 appends; returns the new image's index, -1 on failure. The icon is copied.
int ImageList_ReplaceIcon(HIMAGELIST list, int index, HICON icon);
// Cuts a picture resource into images of the given width; mask: the transparent colour.
HIMAGELIST ImageList_LoadImage(HINSTANCE instance, LPCWSTR pictureName, int width, int grow, DWORD mask, UINT type,
                               UINT flags);
int ImageList_GetImageCount(HIMAGELIST list);
BOOL ImageList_Destroy(HIMAGELIST list);
BOOL DestroyIcon(HICON icon);
