// The calls that work on any window: messages, texts, enabling, showing, placing,
// focus, finding a dialog by caption and creating controls at run time. Each one goes
// through OnUiThread, so it may come from any thread. Setting a text, enabling,
// showing and a progress bar's position and range are posted without waiting when a
// worker calls them (PostToUiThread): their results are what a worker never uses, and
// a status line or progress bar updated per file would otherwise cost the worker a
// round trip to the user-interface thread each time. Their parameters are copied (texts
// included), and they return what a queued call can know: TRUE for a text set, FALSE
// (as for a window that was enabled or visible) for enabling and showing, 0 for the
// progress bar.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>

#include "platform/ui_internal.h"
#include "platform/ui_single_instance.h"

namespace ui {

// Both directions keep the characters U+DC80..U+DCFF, which stand for bytes of a file name
// that are not UTF-8 (a lone surrogate in UTF-16 as in UCS-4): a path shown in a control
// and read back names the same file. Qt's own conversions would turn them into U+FFFD.
QString ToQString(LPCWSTR text) {
    QString result;
    if (text == nullptr) return result;
    for (; *text != L'\0'; ++text) {
        // wchar_t holds a whole code point here. Taken as unsigned, a negative value becomes a
        // very large one, so the range check below catches it too and puts U+FFFD in its place.
        char32_t c = char32_t(*text);
        if (c > 0x10FFFF) c = 0xFFFD;
        // Above U+FFFF one character becomes two UTF-16 units: U+1F600 gives D83D and DE00. A lone
        // surrogate such as U+DC80 is below the limit and goes through the other branch as it is.
        if (c >= 0x10000) {
            result.append(QChar(QChar::highSurrogate(c)));
            result.append(QChar(QChar::lowSurrogate(c)));
        } else {
            result.append(QChar(char16_t(c)));
        }
    }
    return result;
}

// The way back from ToQString: a high surrogate directly followed by a low one becomes one
// character, and any other unit is copied unchanged, lone surrogates included.
std::wstring ToWide(const QString& text) {
    std::wstring result;
    // An upper bound: pairs shrink to one character, so the result is never longer than the count
    // of units.
    result.reserve(size_t(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        char16_t unit = text[i].unicode();
        // The length is checked before the next unit is read, so a high surrogate at the very end
        // is kept as a lone one.
        if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
            result.push_back(wchar_t(QChar::surrogateToUcs4(unit, text[i + 1].unicode())));
            // The low half has been used up with the high one; without this step it would be added
            // again by itself.
            ++i;
        } else {
            result.push_back(wchar_t(unit));
        }
    }
    return result;
}

namespace {

// Reads the text from the live widget, as its user may have changed it since it was set. The
// record's own copy serves when the widget is gone and for kinds that show no text of this sort.
// The casts rely on the kind matching the widget's class.
std::wstring TextOf(const Window& window) {
    QWidget* widget = window.widget;
    if (widget == nullptr) return window.text;
    switch (window.kind) {
        case KIND_DIALOG: return ToWide(widget->windowTitle());
        case KIND_EDIT: return ToWide(static_cast<QLineEdit*>(widget)->text());
        case KIND_COMBOBOX: return ToWide(static_cast<QComboBox*>(widget)->currentText());
        case KIND_BUTTON: return ToWide(static_cast<QPushButton*>(widget)->text());
        case KIND_STATIC_TEXT: return ToWide(static_cast<QLabel*>(widget)->text());
        default: return window.text;
    }
}

void SetTextOf(Window& window, const std::wstring& text) {
    // Stored before the widget is looked at, so a window without one, or of a kind not listed
    // below, still gives this text back through TextOf.
    window.text = text;
    QWidget* widget = window.widget;
    if (widget == nullptr) return;
    QString shown = QString::fromStdWString(text);
    switch (window.kind) {
        case KIND_DIALOG: widget->setWindowTitle(shown); break;
        case KIND_EDIT: static_cast<QLineEdit*>(widget)->setText(shown); break;
        case KIND_COMBOBOX: static_cast<QComboBox*>(widget)->setEditText(shown); break;
        case KIND_BUTTON: static_cast<QPushButton*>(widget)->setText(shown); break;
        case KIND_STATIC_TEXT: static_cast<QLabel*>(widget)->setText(shown); break;
        default: break;
    }
}

// What every window does with the messages of texts and fonts.
LRESULT CommonMessage(Window& window, UINT message, WPARAM wParam, LPARAM lParam, bool& handled) {
    // Each case returns from inside the switch, so the flag is cleared just for messages that
    // match none. It is needed because 0 is also a proper result, as for WM_SETFONT.
    handled = true;
    switch (message) {
        case WM_SETTEXT:
            SetTextOf(window, lParam ? std::wstring(reinterpret_cast<LPCWSTR>(lParam)) : std::wstring());
            return TRUE;
        case WM_GETTEXT: return CopyOut(TextOf(window), reinterpret_cast<LPWSTR>(lParam), int(wParam));
        // Counted in wide characters, not in Qt's UTF-16 units: U+1F600 counts as one, though the
        // widget's string holds two units for it.
        case WM_GETTEXTLENGTH: return LRESULT(TextOf(window).size());
        case WM_GETFONT: return LRESULT(NumberOf(WindowFont(window)));
        case WM_SETFONT: {
            HFONT font = HandleOf<HFONT>(uintptr_t(wParam));
            window.font = font;
            // A null font puts the widget back to the default font. The record keeps the handle
            // even when there is no widget to set it on.
            if (window.widget != nullptr) window.widget->setFont(font != nullptr ? FontOf(font) : QFont());
            return 0;
        }
    }
    handled = false;
    return 0;
}

// Hands one message to its window, by kind; sent and posted messages both end here. It must run on
// the user-interface thread, since it touches widgets. The shared pointer keeps the record alive
// even if a handler ends the window meanwhile.
LRESULT Dispatch(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    std::shared_ptr<Window> window = FindWindow(handle);
    if (window == nullptr) return 0;
    bool handled = false;
    switch (window->kind) {
        case KIND_DIALOG: {
            INT_PTR result = DeliverToDialog(handle, message, wParam, lParam);
            // The dialog's own handler comes first, and a result other than 0 settles the message.
            // The handle is looked up again because the handler may have ended the dialog, and the
            // defaults below must not work on one that is gone.
            if (result != 0 || FindWindow(handle) == nullptr) return result;
            // A close that the handler left unanswered becomes a press of Cancel, so a dialog
            // needs to handle IDCANCEL alone to cover both.
            if (message == WM_CLOSE) {
                DeliverToDialog(handle, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
                return 0;
            }
            // The flag is not read here: nothing follows for a dialog, and a message unknown to
            // CommonMessage gives 0.
            return CommonMessage(*window, message, wParam, lParam, handled);
        }
        case KIND_MENUBAR: return MenuBarMessage(*window, message, wParam, lParam);
        // The window belongs to another process. What can reach it goes over its socket, from
        // SendMessageW and SetForegroundWindow, before any dispatch.
        case KIND_REMOTE: return 0;
        default: {
            // The control's own handling goes before the common one, so a kind can answer even a
            // text or font message in its own way.
            LRESULT result = ControlMessage(*window, message, wParam, lParam, handled);
            if (handled) return result;
            return CommonMessage(*window, message, wParam, lParam, handled);
        }
    }
}

// With an id used twice in a dialog, the first child in the list is the one found; null when no
// child has it.
std::shared_ptr<Window> ControlOf(HWND dialog, int id) {
    for (const std::shared_ptr<Window>& child : ChildrenOf(dialog))
        if (child->id == id) return child;
    return nullptr;
}

// Messages a worker's SendMessageW posts without waiting; their parameters are values.
bool PostedMessage(UINT message) { return message == PBM_SETPOS || message == PBM_SETRANGE; }

BOOL SetItemTextNow(HWND dialog, int id, LPCWSTR text) {
    std::shared_ptr<Window> control = ControlOf(dialog, id);
    if (control == nullptr) return FALSE;
    // Sent as a message instead of calling SetTextOf, so the control's own handling sees it first.
    // The pointer has to last just until Dispatch returns.
    return BOOL(Dispatch(control->handle, WM_SETTEXT, 0, LPARAM(text)));
}

BOOL SetWindowTextNow(HWND window, LPCWSTR text) {
    if (FindWindow(window) == nullptr) return FALSE;
    return BOOL(Dispatch(window, WM_SETTEXT, 0, LPARAM(text)));
}

BOOL EnableWindowNow(HWND window, BOOL enable) {
    std::shared_ptr<Window> found = FindWindow(window);
    if (found == nullptr || found->widget == nullptr) return FALSE;
    // Read before the change, since the result tells the state the window was in earlier.
    BOOL wasDisabled = !found->widget->isEnabled();
    found->widget->setEnabled(enable != FALSE);
    return wasDisabled;
}

BOOL ShowWindowNow(HWND window, int command) {
    std::shared_ptr<Window> found = FindWindow(window);
    if (found == nullptr || found->widget == nullptr) return FALSE;
    // isHidden asks about the widget's own state: a control that was shown in a dialog now hidden
    // still counts as visible here, while IsWindowVisible says it is not.
    BOOL wasVisible = !found->widget->isHidden();
    // Every command other than SW_HIDE simply shows the window; none of them minimizes or
    // maximizes it here.
    found->widget->setVisible(command != SW_HIDE);
    return wasVisible;
}

// A null text sets an empty one, as WM_SETTEXT does.
std::wstring Copied(LPCWSTR text) { return text != nullptr ? std::wstring(text) : std::wstring(); }

// Window class names are compared without regard to case. The kind returned for an unknown name is
// a real one, so the caller must look at the flag before using it.
WindowKind KindOfClass(const QString& name, bool& known) {
    known = true;
    if (name.compare(QString::fromWCharArray(WC_TREEVIEWW), Qt::CaseInsensitive) == 0) return KIND_TREEVIEW;
    if (name.compare(QString::fromWCharArray(WC_LISTVIEWW), Qt::CaseInsensitive) == 0) return KIND_LISTVIEW;
    if (name.compare(QString::fromWCharArray(WC_LISTBOXW), Qt::CaseInsensitive) == 0) return KIND_LISTBOX;
    if (name.compare(QStringLiteral("Edit"), Qt::CaseInsensitive) == 0) return KIND_EDIT;
    if (name.compare(QStringLiteral("Button"), Qt::CaseInsensitive) == 0) return KIND_BUTTON;
    if (name.compare(QStringLiteral("Static"), Qt::CaseInsensitive) == 0) return KIND_STATIC_TEXT;
    if (name.compare(QStringLiteral("msctls_progress32"), Qt::CaseInsensitive) == 0) return KIND_PROGRESS;
    known = false;
    return KIND_STATIC_TEXT;
}

}  // namespace

}  // namespace ui

using namespace ui;

LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COPYDATA && lParam != 0) {
        const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        // Just the lookup runs on the user-interface thread. A worker then does the exchange
        // itself, where each wait may last 10 seconds, and the user interface stays free.
        // WM_COPYDATA for a window of this process finds no remote record and goes on to Dispatch.
        std::shared_ptr<Window> remote = OnUiThread<std::shared_ptr<Window>>(nullptr, [&]() -> std::shared_ptr<Window> {
            std::shared_ptr<Window> found = FindWindow(window);
            return found != nullptr && found->kind == KIND_REMOTE ? found : nullptr;
        });
        // The exchange waits for the other instance; it needs no event of this one.
        if (remote != nullptr) return CopyDataToOtherInstance(*remote, *data);
    }
    if (PostedMessage(message) && !IsUiThread()) {
        PostToUiThread([=] { Dispatch(window, message, wParam, lParam); });
        return 0;
    }
    // The caller waits for the result, so capturing by reference is enough, and buffers that
    // lParam points to stay valid while the handler uses them.
    return OnUiThread<LRESULT>(0, [&] { return Dispatch(window, message, wParam, lParam); });
}

BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // The parameters travel as plain values: whatever lParam points to is not copied and must live
    // until the message is handled. FALSE means the message was not queued, as during shutdown.
    if (!IsUiThread()) return PostToUiThread([=] { Dispatch(window, message, wParam, lParam); });
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr) return FALSE;
    // PostToUiThread would run the work at once on this thread. A posted message must wait until
    // its sender has returned to the event loop, hence the queued call.
    QMetaObject::invokeMethod(
        application, [=] { Dispatch(window, message, wParam, lParam); }, Qt::QueuedConnection);
    return TRUE;
}

HWND GetDlgItem(HWND dialog, int id) {
    return OnUiThread<HWND>(nullptr, [&]() -> HWND {
        std::shared_ptr<Window> control = ControlOf(dialog, id);
        return control != nullptr ? control->handle : nullptr;
    });
}

int GetDlgCtrlID(HWND control) {
    return OnUiThread<int>(0, [&] {
        std::shared_ptr<Window> window = FindWindow(control);
        return window != nullptr ? window->id : 0;
    });
}

HWND GetParent(HWND window) {
    return OnUiThread<HWND>(nullptr, [&]() -> HWND {
        std::shared_ptr<Window> found = FindWindow(window);
        if (found == nullptr) return nullptr;
        // A dialog answers with its owner, a control with the window that holds it.
        return found->kind == KIND_DIALOG ? found->owner : found->parent;
    });
}

BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text) {
    if (IsUiThread()) return SetItemTextNow(dialog, id, text);
    // The control is looked up when the call runs, so a worker gets TRUE even if the dialog turns
    // out to have no such control.
    return PostToUiThread([dialog, id, copy = Copied(text)] { SetItemTextNow(dialog, id, copy.c_str()); });
}

UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR text, int max) {
    // It waits its turn in the same queue as posted texts, so a worker that sets a text and then
    // reads it gets the new one.
    return OnUiThread<UINT>(0, [&]() -> UINT {
        std::shared_ptr<Window> control = ControlOf(dialog, id);
        if (control == nullptr) {
            CopyOut(std::wstring(), text, max);
            return 0;
        }
        return UINT(CopyOut(TextOf(*control), text, max));
    });
}

BOOL SetWindowTextW(HWND window, LPCWSTR text) {
    if (IsUiThread()) return SetWindowTextNow(window, text);
    return PostToUiThread([window, copy = Copied(text)] { SetWindowTextNow(window, copy.c_str()); });
}

int GetWindowTextW(HWND window, LPWSTR text, int max) {
    return OnUiThread<int>(0, [&] {
        std::shared_ptr<Window> found = FindWindow(window);
        return CopyOut(found != nullptr ? TextOf(*found) : std::wstring(), text, max);
    });
}

// The length leaves out the closing null: "Inbox" gives 5, and a buffer for GetWindowTextW needs
// 6.
int GetWindowTextLengthW(HWND window) {
    return OnUiThread<int>(0, [&] {
        std::shared_ptr<Window> found = FindWindow(window);
        return found != nullptr ? int(TextOf(*found).size()) : 0;
    });
}

BOOL EnableWindow(HWND window, BOOL enable) {
    if (IsUiThread()) return EnableWindowNow(window, enable);
    PostToUiThread([window, enable] { EnableWindowNow(window, enable); });
    return FALSE;
}

BOOL IsWindowEnabled(HWND window) {
    return OnUiThread<BOOL>(FALSE, [&]() -> BOOL {
        std::shared_ptr<Window> found = FindWindow(window);
        if (found == nullptr || found->widget == nullptr) return FALSE;
        // A window with a modal child counts as disabled even though its widget is enabled;
        // EnableWindow's result looks at the widget alone.
        return found->widget->isEnabled() && !HasModalChild(window);
    });
}

BOOL IsWindow(HWND window) {
    return OnUiThread<BOOL>(FALSE, [&] { return FindWindow(window) != nullptr ? TRUE : FALSE; });
}

BOOL IsWindowVisible(HWND window) {
    return OnUiThread<BOOL>(FALSE, [&]() -> BOOL {
        std::shared_ptr<Window> found = FindWindow(window);
        return found != nullptr && found->widget != nullptr && found->widget->isVisible();
    });
}

BOOL ShowWindow(HWND window, int command) {
    if (IsUiThread()) return ShowWindowNow(window, command);
    PostToUiThread([window, command] { ShowWindowNow(window, command); });
    return FALSE;
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL /*repaint*/) {
    return OnUiThread<BOOL>(FALSE, [&]() -> BOOL {
        std::shared_ptr<Window> found = FindWindow(window);
        if (found == nullptr || found->widget == nullptr) return FALSE;
        QWidget* widget = found->widget;
        if (found->kind == KIND_DIALOG) {
            // Screen coordinates of the whole window, frame included.
            QSize frame = widget->frameGeometry().size() - widget->size();
            widget->move(x, y);
            // move places the frame but resize sets the inside, so the frame is taken off first:
            // with a frame adding 10 by 40, a wanted 300 by 200 gives an inside of 290 by 160.
            // Sizes below zero become 0.
            widget->resize(std::max(0, width - frame.width()), std::max(0, height - frame.height()));
        } else {
            // A control's position is relative to its parent widget, and it has no window frame to
            // subtract.
            widget->setGeometry(x, y, std::max(0, width), std::max(0, height));
        }
        return TRUE;
    });
}

BOOL GetWindowRect(HWND window, RECT* rect) {
    return OnUiThread<BOOL>(FALSE, [&]() -> BOOL {
        std::shared_ptr<Window> found = FindWindow(window);
        if (found == nullptr || found->widget == nullptr || rect == nullptr) return FALSE;
        QWidget* widget = found->widget;
        // Both kinds give screen coordinates. The right and bottom edges lie just past the area:
        // left 100 and width 50 give 150, whereas QRect::right() would give 149.
        QRect area =
            widget->isWindow() ? widget->frameGeometry() : QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
        *rect = RECT{area.left(), area.top(), area.left() + area.width(), area.top() + area.height()};
        return TRUE;
    });
}

BOOL GetClientRect(HWND window, RECT* rect) {
    return OnUiThread<BOOL>(FALSE, [&]() -> BOOL {
        std::shared_ptr<Window> found = FindWindow(window);
        if (found == nullptr || found->widget == nullptr || rect == nullptr) return FALSE;
        QWidget* area =
            found->kind == KIND_DIALOG && found->client != nullptr ? found->client.data() : found->widget.data();
        // Applies a layout change that is still pending; otherwise the size read below could be
        // the one from before it.
        if (found->kind == KIND_DIALOG && found->widget->layout() != nullptr) found->widget->layout()->activate();
        *rect = RECT{0, 0, area->width(), area->height()};
        return TRUE;
    });
}

HWND SetFocus(HWND window) {
    return OnUiThread<HWND>(nullptr, [&]() -> HWND {
        // Must be read before anything below moves the focus. A null result can also mean that
        // nothing had the focus, not just that the call failed.
        std::shared_ptr<Window> previous = WindowOfWidget(QApplication::focusWidget());
        std::shared_ptr<Window> found = FindWindow(window);
        if (found == nullptr || found->widget == nullptr) return nullptr;
        QWidget* target = found->widget;
        if (found->kind == KIND_DIALOG) {
            target->activateWindow();
            // A dialog keeps the focus on one of its controls, as on the handheld.
            if (QWidget* focus = target->focusWidget()) target = focus;
        }
        target->setFocus(Qt::OtherFocusReason);
        return previous != nullptr ? previous->handle : nullptr;
    });
}

HWND GetFocus() {
    return OnUiThread<HWND>(nullptr, [&]() -> HWND {
        std::shared_ptr<Window> focus = WindowOfWidget(QApplication::focusWidget());
        return focus != nullptr ? focus->handle : nullptr;
    });
}

BOOL MapDialogRect(HWND dialog, RECT* rect) {
    return OnUiThread<BOOL>(FALSE, [&]() -> BOOL {
        std::shared_ptr<Window> found = FindWindow(dialog);
        // Dialog units depend on the dialog, so a control's handle is refused. The rectangle is
        // converted in place: all four edges are read before the new one is stored.
        if (found == nullptr || found->kind != KIND_DIALOG || rect == nullptr) return FALSE;
        *rect = RECT{UnitsToPixelsX(*found, rect->left), UnitsToPixelsY(*found, rect->top),
                     UnitsToPixelsX(*found, rect->right), UnitsToPixelsY(*found, rect->bottom)};
        return TRUE;
    });
}

BOOL SetForegroundWindow(HWND window) {
    return OnUiThread<BOOL>(FALSE, [&]() -> BOOL {
        std::shared_ptr<Window> found = FindWindow(window);
        if (found == nullptr) return FALSE;
        // TRUE here means the request was written to the other instance, not that its window has
        // come forward. Connecting and writing may each wait up to a second.
        if (found->kind == KIND_REMOTE) return RaiseOtherInstance(*found);
        if (found->kind != KIND_DIALOG) return FALSE;
        RaiseWindow(*found);
        return TRUE;
    });
}

HWND FindWindowW(LPCWSTR className, LPCWSTR caption) {
    return OnUiThread<HWND>(nullptr, [&]() -> HWND {
        // Null matches any class. Unlike the names in KindOfClass, this one is compared with
        // regard to case.
        if (className != nullptr && QString::fromWCharArray(className) != QStringLiteral("Dialog")) return nullptr;
        QString wanted = ToQString(caption);
        // This process's own dialogs without an owner are tried first, so the socket is asked just
        // when none of them matches.
        for (const std::shared_ptr<Window>& dialog : AllDialogs())
            if (dialog->owner == nullptr && dialog->widget != nullptr &&
                (caption == nullptr || dialog->widget->windowTitle() == wanted))
                return dialog->handle;
        // Another instance is found by a name made from its caption, so without a caption there is
        // nothing to look for.
        if (caption == nullptr) return nullptr;
        return FindOtherInstance(wanted.toStdWString());
    });
}

HWND CreateWindowExW(DWORD /*exStyle*/, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU idAsMenu, HINSTANCE /*instance*/, LPVOID /*param*/) {
    return OnUiThread<HWND>(nullptr, [&]() -> HWND {
        std::shared_ptr<Window> dialog = FindWindow(parent);
        // Creates controls inside a dialog and nothing else: a missing parent, or one that is
        // itself a control, gives null.
        if (dialog == nullptr || dialog->kind != KIND_DIALOG) return nullptr;
        bool known = false;
        WindowKind kind = KindOfClass(ToQString(className), known);
        if (!known) return nullptr;
        std::wstring text = windowName != nullptr ? std::wstring(windowName) : std::wstring();
        // As is usual for child windows, the menu parameter carries the control's id, which
        // GetDlgItem later finds it by.
        HWND control = CreateControl(*dialog, kind, int(UINT_PTR(idAsMenu)), style, text,
                                     QRect(x, y, std::max(0, width), std::max(0, height)), 0);
        // The control is made first and hidden afterwards when the style lacks WS_VISIBLE; a later
        // ShowWindow brings it up.
        if (std::shared_ptr<Window> made = FindWindow(control))
            if ((style & WS_VISIBLE) == 0 && made->widget != nullptr) made->widget->hide();
        return control;
    });
}
