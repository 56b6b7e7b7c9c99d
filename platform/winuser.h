// Windows, dialogs, messages and message boxes.
//
// Every call here may be made from any thread. A call from a thread other than the
// user-interface thread is carried out on the user-interface thread, so a worker never
// touches a widget itself, in the order the worker made its calls. The worker waits
// for a call whose result it uses (reading a text, a message box, a dialog, a handle);
// SetDlgItemTextW, SetWindowTextW, EnableWindow, ShowWindow and the progress bar's
// PBM_SETPOS and PBM_SETRANGE are queued with copies of their parameters and return at
// once (TRUE for a text, FALSE for enabling and showing, 0 for the progress bar), and
// a later call of the same worker sees their effect. The user-interface thread never
// waits for a worker. A call on a window that no longer exists does nothing and
// returns 0, FALSE or an empty text.
#pragma once

#include <string>

#include "platform/resources.h"
#include "platform/windef.h"

typedef INT_PTR (*DLGPROC)(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Messages a dialog handler receives.
#define WM_SIZE 0x0005      // lParam: client width (low), height (high), pixels
#define WM_ACTIVATE 0x0006  // LOWORD(wParam): WA_INACTIVE or WA_ACTIVE
#define WM_SETTEXT 0x000C
#define WM_GETTEXT 0x000D
#define WM_GETTEXTLENGTH 0x000E
#define WM_CLOSE 0x0010  // the window's close button
#define WM_SETTINGCHANGE 0x001A
#define WM_COPYDATA 0x004A  // lParam: const COPYDATASTRUCT*, valid during the call
#define WM_NOTIFY 0x004E    // lParam: NMHDR*
#define WM_SETFONT 0x0030
#define WM_GETFONT 0x0031
#define WM_INITDIALOG 0x0110  // lParam: the dialog's parameter
#define WM_COMMAND 0x0111     // LOWORD(wParam): id, HIWORD(wParam): code, lParam: control
#define WM_HOTKEY 0x0312      // the Back key (Escape), when the menu bar takes it over
#define WM_USER 0x0400

#define WA_INACTIVE 0
#define WA_ACTIVE 1

#define IDOK 1
#define IDCANCEL 2

// Notification codes in WM_COMMAND.
#define BN_CLICKED 0
#define STN_CLICKED 0
#define EN_SETFOCUS 0x0100
#define EN_KILLFOCUS 0x0200
#define LBN_DBLCLK 2
// The combo box's: a choice in its list (by the user: its edit text is the item's by
// then), its focus, and a change the user typed into its edit text.
#define CBN_SELCHANGE 1
#define CBN_SETFOCUS 3
#define CBN_KILLFOCUS 4
#define CBN_EDITCHANGE 5

struct NMHDR {
    HWND hwndFrom;
    UINT_PTR idFrom;
    UINT code;
};

LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Queues the message to the window's handler on the user-interface thread and returns
// without waiting for it (from the user-interface thread too: it runs after the caller
// returns to the event loop). wParam and lParam are passed as they are, so they must not
// point at the caller's locals. A worker waits only when thousands of calls are queued
// already, as every posted call does. FALSE when there is no user-interface thread.
BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

HWND GetDlgItem(HWND dialog, int id);
int GetDlgCtrlID(HWND control);
HWND GetParent(HWND window);
BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text);
// Copies at most max - 1 characters and a terminator; returns the characters copied.
UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR text, int max);
BOOL SetWindowTextW(HWND window, LPCWSTR text);
int GetWindowTextW(HWND window, LPWSTR text, int max);
int GetWindowTextLengthW(HWND window);
BOOL EnableWindow(HWND window, BOOL enable);
BOOL IsWindowEnabled(HWND window);
BOOL IsWindow(HWND window);
BOOL IsWindowVisible(HWND window);
#define SW_HIDE 0
#define SW_SHOW 5
BOOL ShowWindow(HWND window, int command);
BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
// Screen coordinates, pixels.
BOOL GetWindowRect(HWND window, RECT* rect);
BOOL GetClientRect(HWND window, RECT* rect);
HWND SetFocus(HWND window);
// The control (or dialog) that has the keyboard focus; null when none of this program's has.
HWND GetFocus();
// Dialog units to the dialog's pixels, each of the four values on its own (x values by
// the base width, y values by the base height), as the dialog places its controls.
BOOL MapDialogRect(HWND dialog, RECT* rect);
BOOL SetForegroundWindow(HWND window);
// Ours: SetForegroundWindow for a window of this process, handing the window system the
// activation token a second start was launched with (XDG_ACTIVATION_TOKEN on Wayland,
// DESKTOP_STARTUP_ID on X11), which lets the window come forward where the system
// refuses focus to a program that merely asks for it. An empty token: a plain raise.
BOOL BringWindowForward(HWND window, const std::string& activationToken);
// Finds a top-level dialog of this user by caption, also one of another running
// instance of the program (class "Dialog" is the class of every dialog).
HWND FindWindowW(LPCWSTR className, LPCWSTR caption);

// WM_COPYDATA's bytes. Sent with SendMessageW to a window that FindWindowW found in
// another instance, they travel over the single-instance socket (at most
// COPYDATA_MAX_BYTES; more is not sent) and that instance's window gets them on its
// user-interface thread; SendMessageW returns what its handler returned, 0 when the
// other instance did not answer in time.
typedef struct tagCOPYDATASTRUCT {
    UINT_PTR dwData;
    DWORD cbData;
    LPVOID lpData;
} COPYDATASTRUCT;
constexpr DWORD COPYDATA_MAX_BYTES = 1024 * 1024 + 64;

// Modal dialog: builds the dialog from its template, sends WM_INITDIALOG with param,
// runs until EndDialog and returns the end code. May be called from any thread; the
// dialog runs on the user-interface thread and the caller waits.
INT_PTR DialogBoxIndirectParamW(HINSTANCE instance, const DLGTEMPLATE* dialogTemplate, HWND owner, DLGPROC handler,
                                LPARAM param);
INT_PTR DialogBoxParamW(HINSTANCE instance, LPCWSTR templateName, HWND owner, DLGPROC handler, LPARAM param);
// Modeless dialog, shown at once; tests drive dialogs made this way.
HWND CreateDialogIndirectParamW(HINSTANCE instance, const DLGTEMPLATE* dialogTemplate, HWND owner, DLGPROC handler,
                                LPARAM param);
BOOL EndDialog(HWND dialog, INT_PTR result);
BOOL DestroyWindow(HWND window);

// Creates a child control of a dialog at run time, in pixels (the directory chooser's
// tree). className: WC_TREEVIEWW, WC_LISTVIEWW, WC_LISTBOXW.
HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU idAsMenu, HINSTANCE instance, LPVOID param);

#define MB_OK 0x00000000L
#define MB_ICONERROR 0x00000010L
#define MB_ICONINFORMATION 0x00000040L
#define MB_TOPMOST 0x00040000L
#define MB_SETFOREGROUND 0x00010000L
// Shows a modal box on the user-interface thread and returns when it is dismissed
// (IDOK). The owner may be null or a window that is gone.
int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);

// From this call on, SIGTERM, SIGINT and SIGHUP (a session that ends, Ctrl+C in a
// terminal) end the main window as its user would: the message boxes that are up are
// dismissed (their calls return IDOK), modal dialogs above the main window end with
// IDCANCEL, and the main window then receives WM_COMMAND with command in the low half
// and 0, as its menu sends it. From then on (also after the main window has gone) no
// message box is shown: its text goes to the standard error and the call returns IDOK. A further signal while the main
// window still runs does the same again; once it has ended, signals are ignored, so that the program's clean-up after
// its main dialog runs to its end. Before any main window exists, a signal ends the process as it would without this
// call, and a signal the process was started with ignored (nohup) stays ignored. No signal is ever blocked, so
// processes that the program starts inherit no blocked mask. A later call only changes
// the command. FALSE when the signals could not be taken (they then end the process, as
// before).
BOOL EndMainWindowOnSignals(WORD command);

#define SM_CXSMICON 49
#define SM_CYSMICON 50
#define SM_CXDLGFRAME 7
int GetSystemMetrics(int index);

#define IDC_WAIT MAKEINTRESOURCEW(32514)
HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name);
// With a null cursor the normal cursor comes back.
HCURSOR SetCursor(HCURSOR cursor);

// Fonts: a font handle describes a family, a pixel height (negative: character height)
// and a weight.
struct LOGFONTW {
    LONG lfHeight;
    LONG lfWeight;
    WCHAR lfFaceName[32];
};
#define FW_NORMAL 400
#define FW_BOLD 700
HFONT CreateFontIndirectW(const LOGFONTW* font);
int GetObjectW(HANDLE object, int size, void* out);  // LOGFONTW of an HFONT, BITMAP of an HBITMAP
struct BITMAP {
    LONG bmWidth;
    LONG bmHeight;
};

struct TEXTMETRICW {
    LONG tmHeight;
    LONG tmDescent;
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
};
// Text metrics of the font of a window (a dialog's font).
BOOL GetWindowTextMetrics(HWND window, TEXTMETRICW* metrics);

// Static pictures.
#define STM_SETIMAGE 0x0172
#define IMAGE_BITMAP 0

// A point of the window's client area (a dialog's: the area above its menu bar, where its
// controls are) in screen coordinates.
BOOL ClientToScreen(HWND window, POINT* point);

// The first message number that a program may give a meaning of its own.
#define WM_APP 0x8000
