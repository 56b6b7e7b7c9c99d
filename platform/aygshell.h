// The handheld shell: menu bars with soft keys, full-screen dialog set-up, the input
// panel, file icons, image loading and opening links; and the menu calls.
#pragma once

#include "platform/winuser.h"

// Menu bar (a bar at the bottom of the dialog with a left and a right soft key; a key
// with a menu drops it down).
#define SHCMBF_EMPTYBAR 0x0001
#define SHCMBF_HIDESIPBUTTON 0x0004
struct SHMENUBARINFO {
    DWORD cbSize;
    HWND hwndParent;
    DWORD dwFlags;
    UINT nToolBarId;  // the menu-bar definition
    HINSTANCE hInstRes;
    int nBmpId;
    int cBmpImages;
    HWND hwndMB;  // out: the menu bar
};
BOOL SHCreateMenuBar(SHMENUBARINFO* info);
HWND SHFindMenuBar(HWND dialog);

// Menu-bar messages.
#define TB_GETBUTTONINFO (WM_USER + 63)  // 1087: wParam: command, lParam: TBBUTTONINFO*
#define TBIF_LPARAM 0x00000010
struct TBBUTTONINFO {
    UINT cbSize;
    DWORD dwMask;
    int idCommand;
    LPARAM lParam;  // out: for a key with a drop-down, its HMENU
};
#define SHCMBM_OVERRIDEKEY (WM_USER + 403)  // 1427: wParam: key, lParam: MAKELPARAM(mask, flags)
#define VK_TBACK 0x1B
#define SHMBOF_NODEFAULT 0x00000001
#define SHMBOF_NOTIFY 0x00000002

// Dialog set-up.
#define SHIDIM_FLAGS 0x0001
#define SHIDIF_DONEBUTTON 0x0001
#define SHIDIF_SIPDOWN 0x0008
#define SHIDIF_FULLSCREENNOMENUBAR 0x0010
#define SHIDIF_SIZEDLG 0x0002
#define SHIDIF_SIZEDLGFULLSCREEN 0x0004
struct SHINITDLGINFO {
    DWORD dwMask;
    HWND hDlg;
    DWORD dwFlags;
};
// Full screen: the dialog takes the main window's size and place. Done button: a button
// that sends the dialog command IDOK.
BOOL SHInitDialog(SHINITDLGINFO* info);

// Input panel: nothing to do on a desktop.
#define SIP_UP 0
#define SIP_DOWN 1
BOOL SHSipPreference(HWND window, int state);

// Menus.
#define MF_BYCOMMAND 0x0000
#define MF_ENABLED 0x0000
#define MF_GRAYED 0x0001
#define MF_DISABLED 0x0002
BOOL EnableMenuItem(HMENU menu, UINT command, UINT flags);  // returns the previous state, -1 if none
#define MIIM_STATE 0x0001
#define MIIM_ID 0x0002
#define MIIM_DATA 0x0020
#define MIIM_TYPE 0x0010
#define MFT_STRING 0x0000
#define MFS_GRAYED 0x0003
struct MENUITEMINFOW {
    UINT cbSize;
    UINT fMask;
    UINT fType;
    UINT fState;
    UINT wID;
    UINT_PTR dwItemData;
    LPWSTR dwTypeData;
    UINT cch;
};
BOOL SetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, const MENUITEMINFOW* info);
BOOL GetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, MENUITEMINFOW* info);

// File information: the small icon of a path.
#define FILE_ATTRIBUTE_DIRECTORY_FOR_SHELL 0x10
#define SHGFI_ICON 0x000000100
#define SHGFI_SMALLICON 0x000000001
#define SHGFI_SYSICONINDEX 0x000004000
struct SHFILEINFOW {
    HICON hIcon;
    int iIcon;
    DWORD dwAttributes;
};
// Returns nonzero on success; the caller destroys hIcon.
UINT_PTR SHGetFileInfoW(LPCWSTR path, DWORD attributes, SHFILEINFOW* info, UINT size, UINT flags);

// Loads a picture file (PNG, JPEG, GIF, BMP); null when it cannot be read or claims more
// than 4096 by 4096 pixels.
HBITMAP SHLoadImageFile(LPCWSTR path);
BOOL DeleteObject(HANDLE object);

// Opens a link with the desktop's handler; only http and https links are opened.
struct SHELLEXECUTEINFOW {
    DWORD cbSize;
    DWORD fMask;
    HWND hwnd;
    LPCWSTR lpVerb;
    LPCWSTR lpFile;
    LPCWSTR lpParameters;
    LPCWSTR lpDirectory;
    int nShow;
};
BOOL ShellExecuteExW(SHELLEXECUTEINFOW* info);

// Special folders. CSIDL_INTERNET_CACHE is the folder of what the program downloads: here
// the per-user cache folder, $XDG_CACHE_HOME/Larkspur/PelicanCourier (the organisation
// and application names the program sets at start). Writes the path, without a final
// "/", into path (room for MAX_PATH characters); create: make the folder, with its
// parents, when it is missing. FALSE when the path does not fit or the folder is missing
// and cannot be made.
#define CSIDL_INTERNET_CACHE 0x0020
BOOL SHGetSpecialFolderPathW(HWND owner, LPWSTR path, int folder, BOOL create);
