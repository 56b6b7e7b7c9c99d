// Runs one of the program's dialogs modally, as the program does, and drives it from
// the layer's dialog hook with the messages a user's actions send.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/winuser.h"

typedef std::function<void(HWND dialog)> DialogDriver;

// Runs template templateId with handler, owned by owner. Each dialog that comes up,
// nested ones included, is handed to the driver of its template id; afterwards it is
// sent IDCANCEL, so that a driver that ends its dialog some other way, or not at all,
// never leaves the test hanging. Returns the dialog's end code.
INT_PTR RunDialog(WORD templateId, DLGPROC handler, HWND owner, const std::map<WORD, DialogDriver>& drivers);

// Whether the dialog has ended (EndDialog): a modal one is hidden at once and destroyed
// when its loop returns.
bool DialogEnded(HWND dialog);

// A command as a button, soft key or list sends it.
void SendCommand(HWND dialog, int id, int code = 0);

// Message boxes are answered at once and recorded while this lives.
struct RecordedBox {
    std::wstring text;
    std::wstring caption;
};
struct BoxRecorder {
    BoxRecorder();
    ~BoxRecorder();
    std::vector<RecordedBox> boxes;
};

// Points appState.instance at the program's resources, as start-up does.
void UseProgramResources();

// The file browser's item at index as its list holds it, without the size column (the
// text after the last tab): "/" and the name for a folder, else the name.
std::wstring BrowserItemName(HWND list, int index);

// Whether a control shows text: the same characters, where a byte that is not UTF-8
// (U+DC80..U+DCFF) may be shown as the replacement character U+FFFD. What matters is
// that such a name is chosen with its bytes unchanged, not how it looks.
bool ShowsAs(const std::wstring& shown, const std::wstring& text);
