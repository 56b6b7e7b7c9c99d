// The user-interface half of the layer, inside: the records behind window, menu, image
// and font handles, and the one place through which every call reaches the
// user-interface thread.
//
// Handles are numbers from one counter, never reused. The maps from number to record
// are touched only on the user-interface thread, so they need no lock; a call from any
// other thread is carried over to that thread first (OnUiThread).
#pragma once

#include <QFont>
#include <QIcon>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/aygshell.h"
#include "platform/commctrl.h"
#include "platform/internal_resources.h"
#include "platform/winuser.h"

class QEventLoop;
class QUrl;
class QLocalServer;
class QMenu;
class QAction;
class QTreeWidgetItem;

namespace ui {

// ---- The user-interface thread ----

bool IsUiThread();
// Runs work on the user-interface thread: at once when called there, otherwise queued
// to it while the caller waits. Returns false, without running work, when there is no
// user-interface thread or the program is shutting down.
bool RunOnUiThread(const std::function<void()>& work);
// Runs work on the user-interface thread without waiting for it, for calls whose result
// the caller does not use: at once when called there, otherwise queued behind every
// call this thread made before, and ahead of every call it makes later (waiting or
// not), so a worker's calls take effect in the order it made them. work must own what
// it uses (a text is copied into it): it may run after the caller has moved on. When
// many calls are queued already, the caller waits as RunOnUiThread's do, so a worker
// that posts faster than the user-interface thread keeps up does not grow the queue
// without bound. Returns false, without queueing work, when there is no
// user-interface thread or the program is shutting down.
bool PostToUiThread(std::function<void()> work);
// Takes one of limit places counted by taken, or none when all are taken; the check and
// the taking are one step, so threads that take at once never hold more than limit.
bool TakePlace(std::atomic<int>& taken, int limit);
// From now on calls from other threads return at once instead of waiting.
void BeginShutdown();
// Hands the URL to the desktop's handler for it (a web link, a folder), as one argument
// that no shell reads; a test's link opener takes it instead while one is installed.
bool OpenWithDesktop(const QUrl& link);

template <typename R, typename F>
R OnUiThread(R failed, F&& work) {
    R result = failed;
    if (!RunOnUiThread([&] { result = work(); })) return failed;
    return result;
}

// ---- Handles ----

uintptr_t NewHandleNumber();
template <typename H>
H HandleOf(uintptr_t number) {
    return reinterpret_cast<H>(number);
}
template <typename H>
uintptr_t NumberOf(H handle) {
    return reinterpret_cast<uintptr_t>(handle);
}

// ---- Windows ----

enum WindowKind {
    KIND_DIALOG,
    KIND_EDIT,
    KIND_BUTTON,
    KIND_STATIC_TEXT,
    KIND_STATIC_PICTURE,
    KIND_PROGRESS,
    KIND_LISTVIEW,
    KIND_LISTBOX,
    KIND_TREEVIEW,
    KIND_COMBOBOX,
    KIND_MENUBAR,
    KIND_REMOTE,  // another instance's main window (FindWindowW)
};

struct MenuBarKey {
    WORD command = 0;
    HMENU menu = nullptr;  // its drop-down, or null
    QPointer<QWidget> button;
};

struct Window {
    HWND handle = nullptr;
    WindowKind kind = KIND_DIALOG;
    QPointer<QWidget> widget;
    HWND parent = nullptr;  // a control's dialog; a menu bar's dialog
    int id = 0;
    DWORD style = 0;
    HFONT font = nullptr;  // set by WM_SETFONT; null: the dialog's font
    std::wstring text;     // texts of windows that do not show them (lists, progress)

    // Dialogs.
    DLGPROC handler = nullptr;
    WORD templateId = 0;
    HWND owner = nullptr;
    HINSTANCE instance = nullptr;  // where pictures of its controls come from
    QPointer<QWidget> client;      // the area above the menu bar; controls live here
    QPointer<QWidget> bottomBar;   // soft keys and the Done button
    HWND menuBar = nullptr;
    bool initialised = false;   // WM_INITDIALOG handled: size and activation messages flow
    bool backKeyTaken = false;  // Escape sends WM_HOTKEY
    bool modal = false;
    bool fullScreen = false;  // keeps the main window's size when bars appear
    bool ended = false;
    INT_PTR endCode = 0;
    QEventLoop* loop = nullptr;
    int baseWidth = 4;   // dialog-font average character width, pixels
    int baseHeight = 8;  // dialog-font character height, pixels
    int lastWidth = -1;  // the last WM_SIZE sent
    int lastHeight = -1;
    std::unique_ptr<QLocalServer> instanceServer;

    // Menu bars.
    std::vector<MenuBarKey> keys;

    // Progress bars.
    int rangeLow = 0;
    int rangeHigh = 100;
    int position = 0;

    // Pictures.
    HBITMAP bitmap = nullptr;

    // List views and trees.
    HIMAGELIST images = nullptr;
    int columns = 0;  // columns inserted into a list view
    std::map<uintptr_t, QTreeWidgetItem*> treeItems;

    // Remote windows.
    std::string serverName;
};

std::shared_ptr<Window> FindWindow(HWND handle);
std::shared_ptr<Window> NewWindow(WindowKind kind, QWidget* widget, HWND parent);
void ForgetWindow(HWND handle);
// The controls of a dialog, in creation order.
std::vector<std::shared_ptr<Window>> ChildrenOf(HWND dialog);
// The first top-level dialog, while it lives (the program's main window).
HWND MainWindow();
// A main window has been made (it may have gone since).
bool HadMainWindow();
// A signal has asked the main window to end (ui_signals.cpp), and no other main window
// has been made since: message boxes are no longer shown.
bool EndingOnSignal();
// Every live dialog, in creation order.
std::vector<std::shared_ptr<Window>> AllDialogs();
std::shared_ptr<Window> WindowOfWidget(const QWidget* widget);
// A modal dialog that it owns is running: the owner counts as disabled meanwhile.
bool HasModalChild(HWND dialog);

// Calls the dialog's handler (held alive while it runs); 0 for a window that is gone.
INT_PTR DeliverToDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// The dialog a control belongs to sends it a command/notification.
void SendCommand(const Window& control, WORD code);

// Destroys a window and, for a dialog, its controls and menu bar.
void DestroyWindowNow(HWND handle);

// Dialog units to pixels with the dialog's base units.
int UnitsToPixelsX(const Window& dialog, int units);
int UnitsToPixelsY(const Window& dialog, int units);
// Makes a control from a template item (or a run-time class) inside the dialog.
HWND CreateControl(Window& dialog, WindowKind kind, int id, DWORD style, const std::wstring& text, QRect pixels,
                   WORD pictureId);
// Messages that controls understand (list, tree, progress, picture); handled: whether
// the control knew the message.
LRESULT ControlMessage(Window& control, UINT message, WPARAM wParam, LPARAM lParam, bool& handled);

// The menu bar's own messages (TB_GETBUTTONINFO, SHCMBM_OVERRIDEKEY).
LRESULT MenuBarMessage(Window& bar, UINT message, WPARAM wParam, LPARAM lParam);

// Takes drags of files on the dialog and its controls for DragAcceptFiles (ui_drops.cpp).
void WatchDrops(Window& dialog);

// Sent to the dialog when its client area changed; also once after set-up.
void NotifySize(Window& dialog);
// The client area grows by the bars so the controls keep their room.
void ShowBottomBar(Window& dialog);

// ---- Menus ----

struct Menu {
    QPointer<QMenu> menu;
    std::vector<std::pair<UINT, QPointer<QAction>>> items;  // command, action
};
std::shared_ptr<Menu> FindMenu(HMENU handle);
void ForgetMenu(HMENU handle);

// ---- Images, icons, bitmaps, fonts ----

struct ImageList {
    int width = 16;
    int height = 16;
    std::vector<QImage> images;
};
ImageList* FindImageList(HIMAGELIST handle);
// The picture of an image list entry, null image for none.
QImage ImageAt(HIMAGELIST list, int index);
QImage BitmapImage(HBITMAP bitmap);
QFont FontOf(HFONT font);
HFONT NewFont(const QFont& font);
// The font a window shows: its own, else its dialog's.
HFONT WindowFont(const Window& window);

// ---- Resources ----

// InstanceOrDefault, SetDefaultInstance, LoadString and CopyOut: internal_resources.h.
const DLGTEMPLATE* FindDialogTemplate(HINSTANCE instance, WORD id);
QImage PictureImage(HINSTANCE instance, WORD id);
// The format of a picture's bytes from its first bytes ("PNG", "BMP", "GIF", "JPEG"),
// null when none of these. Reading by the named format, without the toolkit's
// detection, spares it loading every image plugin to ask each whether it reads the
// bytes (about a millisecond at start for the icon): PNG and BMP need no plugin.
const char* PictureFormatOf(const unsigned char* bytes, size_t size);
// The picture in the bytes, read by the reader of its format; a null image when they
// hold none.
QImage DecodePicture(const unsigned char* bytes, size_t size);

// ---- Texts ----

QString ToQString(LPCWSTR text);
std::wstring ToWide(const QString& text);

// ---- Tests ----

void CallDialogHook(HWND dialog, WORD templateId);

}  // namespace ui
