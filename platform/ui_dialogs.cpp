// Dialogs built from templates: the window records, the dialog window itself, message
// delivery to the handler, modal loops and the end of a dialog.
//
// A dialog is a top-level QWidget (not a QDialog, whose Escape and Enter keys would
// close it behind the handler's back). Inside it, the client area holds the controls at
// the pixel positions their dialog units give; below it a bar holds the soft keys and
// the Done button once the shell calls add them.
#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLocalServer>
#include <QScreen>
#include <QVBoxLayout>

#include <map>

#include <QGuiApplication>
#include "platform/testing.h"

#include "platform/ui_dialog_keys.h"
#include "platform/ui_internal.h"
#include "platform/ui_single_instance.h"

namespace ui {

namespace {

// Every live window, by handle number; user-interface thread only.
std::map<uintptr_t, std::shared_ptr<Window>> windows;
// End codes of dialogs that have ended, kept for tests (handles are never reused).
std::map<uintptr_t, INT_PTR> endCodes;
HWND mainWindow = nullptr;
bool hadMainWindow = false;
platform_testing::DialogHook dialogHook;

class DialogWidget : public QWidget {
public:
    DialogWidget(HWND handle, QWidget* owner)
        : QWidget(owner, owner != nullptr ? Qt::Dialog : Qt::Window), handle_(handle) {}

protected:
    // The window's close button asks the handler; a handler that leaves WM_CLOSE alone
    // gets IDCANCEL, as a dialog's default does. The window never closes by itself.
    void closeEvent(QCloseEvent* event) override {
        event->ignore();
        HWND handle = handle_;
        if (DeliverToDialog(handle, WM_CLOSE, 0, 0) == 0 && FindWindow(handle) != nullptr)
            DeliverToDialog(handle, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    }

    // Escape and F10 are the dialog's own keys (ui_dialog_keys.cpp).
    void keyPressEvent(QKeyEvent* event) override {
        if (DialogKeyPressed(handle_, event->key())) {
            event->accept();
            return;
        }
        QWidget::keyPressEvent(event);
    }

    void changeEvent(QEvent* event) override {
        QWidget::changeEvent(event);
        if (event->type() != QEvent::ActivationChange) return;
        std::shared_ptr<Window> dialog = FindWindow(handle_);
        if (dialog == nullptr || !dialog->initialised) return;
        DeliverToDialog(handle_, WM_ACTIVATE, MAKEWPARAM(isActiveWindow() ? WA_ACTIVE : WA_INACTIVE, 0), 0);
    }

private:
    HWND handle_;
};

class ClientArea : public QWidget {
public:
    ClientArea(HWND dialog, QWidget* parent) : QWidget(parent), dialog_(dialog) {}

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        std::shared_ptr<Window> dialog = FindWindow(dialog_);
        if (dialog != nullptr) NotifySize(*dialog);
    }

private:
    HWND dialog_;
};

// "MS Shell Dlg" at 8 points is the handheld's normal dialog font; here the desktop's
// normal user-interface font stands for it, at least 10 points so that the small
// handheld layouts stay readable on a desktop screen; other sizes scale from it.
constexpr double SMALLEST_DIALOG_POINTS = 10.0;

QFont TemplateFont(const DLGTEMPLATE& dialogTemplate) {
    QFont font = QApplication::font();
    if (font.pointSizeF() > 0 && font.pointSizeF() < SMALLEST_DIALOG_POINTS) font.setPointSizeF(SMALLEST_DIALOG_POINTS);
    QString face = ToQString(dialogTemplate.fontName);
    if (!face.isEmpty() && !face.startsWith(QStringLiteral("MS Shell Dlg"), Qt::CaseInsensitive)) font.setFamily(face);
    if (dialogTemplate.pointSize > 0 && dialogTemplate.pointSize != 8) {
        double scale = dialogTemplate.pointSize / 8.0;
        if (font.pointSizeF() > 0)
            font.setPointSizeF(font.pointSizeF() * scale);
        else
            font.setPixelSize(int(font.pixelSize() * scale + 0.5));
    }
    return font;
}

// The handheld's base units: the average width of the Latin letters and the height of
// the dialog font.
void SetBaseUnits(Window& dialog, const QFont& font) {
    QFontMetrics metrics(font);
    int letters = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    dialog.baseWidth = std::max(1, (letters / 26 + 1) / 2);
    dialog.baseHeight = std::max(1, metrics.height());
}

// A dialog with a sizing frame is never smaller than its template's size, the room its
// template gives every control at its place, nor, where controls reach past that size,
// than their far edges with the margin they keep on the left and at the top: the size at
// which every control shows whole, in pixels of the dialog's font.
QSize SmallestClientSize(const Window& dialog, const DLGTEMPLATE& dialogTemplate) {
    int width = dialogTemplate.cx, height = dialogTemplate.cy;
    int left = width, top = height, right = 0, bottom = 0;
    for (int i = 0; i < dialogTemplate.itemCount && dialogTemplate.items != nullptr; ++i) {
        const DialogItemTemplate& item = dialogTemplate.items[i];
        left = std::min(left, int(item.x));
        top = std::min(top, int(item.y));
        right = std::max(right, item.x + item.cx);
        bottom = std::max(bottom, item.y + item.cy);
    }
    if (right > width) width = right + left;
    if (bottom > height) height = bottom + top;
    return QSize(UnitsToPixelsX(dialog, width), UnitsToPixelsY(dialog, height));
}

WindowKind KindOf(ControlKind kind) {
    switch (kind) {
        case CONTROL_EDIT: return KIND_EDIT;
        case CONTROL_BUTTON: return KIND_BUTTON;
        case CONTROL_STATIC_TEXT: return KIND_STATIC_TEXT;
        case CONTROL_STATIC_PICTURE: return KIND_STATIC_PICTURE;
        case CONTROL_PROGRESS: return KIND_PROGRESS;
        case CONTROL_LISTVIEW: return KIND_LISTVIEW;
        case CONTROL_LISTBOX: return KIND_LISTBOX;
        case CONTROL_TREEVIEW: return KIND_TREEVIEW;
        case CONTROL_COMBOBOX: return KIND_COMBOBOX;
    }
    return KIND_STATIC_TEXT;
}

void PlaceDialog(Window& dialog, const std::shared_ptr<Window>& owner) {
    QWidget* widget = dialog.widget;
    QRect area;
    if (owner != nullptr && owner->widget != nullptr && owner->widget->isVisible())
        area = owner->widget->frameGeometry();
    else if (QScreen* screen = QGuiApplication::primaryScreen())
        area = screen->availableGeometry();
    if (area.isEmpty()) return;
    QSize size = widget->size();
    widget->move(area.center().x() - size.width() / 2, area.center().y() - size.height() / 2);
}

void EndModalLoop(Window& dialog) {
    dialog.ended = true;
    if (dialog.loop != nullptr) dialog.loop->quit();
}

}  // namespace

std::shared_ptr<Window> FindWindow(HWND handle) {
    auto found = windows.find(NumberOf(handle));
    return found == windows.end() ? nullptr : found->second;
}

std::shared_ptr<Window> NewWindow(WindowKind kind, QWidget* widget, HWND parent) {
    auto window = std::make_shared<Window>();
    window->handle = HandleOf<HWND>(NewHandleNumber());
    window->kind = kind;
    window->widget = widget;
    window->parent = parent;
    windows[NumberOf(window->handle)] = window;
    return window;
}

void ForgetWindow(HWND handle) { windows.erase(NumberOf(handle)); }

std::vector<std::shared_ptr<Window>> ChildrenOf(HWND dialog) {
    std::vector<std::shared_ptr<Window>> children;
    for (auto& [number, window] : windows)
        if (window->parent == dialog && window->kind != KIND_DIALOG && window->kind != KIND_MENUBAR)
            children.push_back(window);
    return children;
}

HWND MainWindow() { return mainWindow; }

bool HadMainWindow() { return hadMainWindow; }

std::vector<std::shared_ptr<Window>> AllDialogs() {
    std::vector<std::shared_ptr<Window>> dialogs;
    for (auto& [number, window] : windows)
        if (window->kind == KIND_DIALOG) dialogs.push_back(window);
    return dialogs;
}

std::shared_ptr<Window> WindowOfWidget(const QWidget* widget) {
    if (widget == nullptr) return nullptr;
    for (auto& [number, window] : windows)
        if (window->widget == widget) return window;
    return nullptr;
}

bool HasModalChild(HWND dialog) {
    for (auto& [number, window] : windows)
        if (window->kind == KIND_DIALOG && window->owner == dialog && window->modal && !window->ended) return true;
    return false;
}

INT_PTR DeliverToDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    std::shared_ptr<Window> window = FindWindow(dialog);  // alive while the handler runs
    if (window == nullptr || window->kind != KIND_DIALOG || window->handler == nullptr) return 0;
    return window->handler(dialog, message, wParam, lParam);
}

void SendCommand(const Window& control, WORD code) {
    DeliverToDialog(control.parent, WM_COMMAND, MAKEWPARAM(control.id, code), LPARAM(control.handle));
}

int UnitsToPixelsX(const Window& dialog, int units) { return (units * dialog.baseWidth + 2) / 4; }
int UnitsToPixelsY(const Window& dialog, int units) { return (units * dialog.baseHeight + 4) / 8; }

void NotifySize(Window& dialog) {
    if (!dialog.initialised || dialog.client == nullptr) return;
    QSize size = dialog.client->size();
    if (size.width() == dialog.lastWidth && size.height() == dialog.lastHeight) return;
    dialog.lastWidth = size.width();
    dialog.lastHeight = size.height();
    DeliverToDialog(dialog.handle, WM_SIZE, 0, MAKELPARAM(size.width(), size.height()));
}

void ShowBottomBar(Window& dialog) {
    if (dialog.bottomBar == nullptr || !dialog.bottomBar->isHidden()) return;
    dialog.bottomBar->show();
    if (!dialog.fullScreen && dialog.widget != nullptr) {
        QSize size = dialog.widget->size();
        dialog.widget->resize(size.width(), size.height() + dialog.bottomBar->sizeHint().height());
    }
    if (dialog.widget != nullptr && dialog.widget->layout() != nullptr) dialog.widget->layout()->activate();
}

void DestroyWindowNow(HWND handle) {
    std::shared_ptr<Window> window = FindWindow(handle);
    if (window == nullptr) return;
    if (window->kind == KIND_DIALOG) {
        // Dialogs it owns go first, as their widgets go with its widget.
        std::vector<HWND> owned;
        for (auto& [number, other] : windows)
            if (other->kind == KIND_DIALOG && other->owner == handle) owned.push_back(other->handle);
        for (HWND dialog : owned) DestroyWindowNow(dialog);
        if (window->loop != nullptr) {
            // Its modal call ends the loop, then destroys the window.
            EndModalLoop(*window);
            if (window->widget != nullptr) window->widget->hide();
            return;
        }
        for (const std::shared_ptr<Window>& child : ChildrenOf(handle)) ForgetWindow(child->handle);
        if (window->menuBar != nullptr) {
            if (std::shared_ptr<Window> bar = FindWindow(window->menuBar))
                for (const MenuBarKey& key : bar->keys) ForgetMenu(key.menu);
            ForgetWindow(window->menuBar);
        }
        window->instanceServer.reset();
        if (mainWindow == handle) mainWindow = nullptr;
        endCodes[NumberOf(handle)] = window->endCode;
        window->ended = true;
    }
    ForgetWindow(handle);
    if (window->widget != nullptr) {
        window->widget->hide();
        window->widget->deleteLater();
    }
    // As on the handheld, the owner becomes the active window again when an owned
    // dialog goes, so its handler hears WM_ACTIVATE (the main dialog refreshes then).
    if (window->kind == KIND_DIALOG)
        if (std::shared_ptr<Window> owner = FindWindow(window->owner))
            if (owner->widget != nullptr && owner->widget->isVisible()) owner->widget->activateWindow();
}

void CallDialogHook(HWND dialog, WORD templateId) {
    if (dialogHook) {
        platform_testing::DialogHook hook = dialogHook;  // the hook may replace itself
        hook(dialog, templateId);
    }
}

namespace {

HWND CreateDialogWindow(HINSTANCE instance, const DLGTEMPLATE* dialogTemplate, HWND owner, DLGPROC handler,
                        LPARAM param, bool modal) {
    if (dialogTemplate == nullptr) return nullptr;
    std::shared_ptr<Window> ownerWindow = FindWindow(owner);
    if (ownerWindow != nullptr && ownerWindow->kind != KIND_DIALOG) ownerWindow = FindWindow(ownerWindow->parent);
    QWidget* ownerWidget = ownerWindow != nullptr ? ownerWindow->widget.data() : nullptr;

    std::shared_ptr<Window> dialog = NewWindow(KIND_DIALOG, nullptr, nullptr);
    HWND handle = dialog->handle;
    auto* widget = new DialogWidget(handle, ownerWidget);
    dialog->widget = widget;
    dialog->handler = handler;
    dialog->templateId = dialogTemplate->id;
    dialog->owner = ownerWindow != nullptr ? ownerWindow->handle : nullptr;
    dialog->instance = InstanceOrDefault(instance);
    dialog->modal = modal;
    dialog->style = dialogTemplate->style;
    if (modal && ownerWidget != nullptr) widget->setWindowModality(Qt::WindowModal);

    QFont font = TemplateFont(*dialogTemplate);
    widget->setFont(font);
    SetBaseUnits(*dialog, font);
    dialog->font = NewFont(font);

    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    dialog->client = new ClientArea(handle, widget);
    layout->addWidget(dialog->client, 1);
    dialog->bottomBar = new QWidget(widget);
    auto* barLayout = new QHBoxLayout(dialog->bottomBar);
    barLayout->setContentsMargins(2, 2, 2, 2);
    // The left soft key, the Done button in the middle, the right soft key.
    for (const char* place : {"left", "middle", "right"}) {
        auto* holder = new QWidget(dialog->bottomBar);
        holder->setObjectName(QString::fromLatin1(place));
        auto* holderLayout = new QHBoxLayout(holder);
        holderLayout->setContentsMargins(0, 0, 0, 0);
        barLayout->addWidget(holder);
        if (std::string(place) != "right") barLayout->addStretch(1);
    }
    dialog->bottomBar->hide();
    layout->addWidget(dialog->bottomBar);

    QString caption = ToQString(dialogTemplate->caption);
    widget->setWindowTitle(caption);
    widget->resize(UnitsToPixelsX(*dialog, dialogTemplate->cx), UnitsToPixelsY(*dialog, dialogTemplate->cy));
    for (int i = 0; i < dialogTemplate->itemCount && dialogTemplate->items != nullptr; ++i) {
        const DialogItemTemplate& item = dialogTemplate->items[i];
        QRect pixels(UnitsToPixelsX(*dialog, item.x), UnitsToPixelsY(*dialog, item.y), UnitsToPixelsX(*dialog, item.cx),
                     UnitsToPixelsY(*dialog, item.cy));
        std::wstring text = item.text != nullptr ? std::wstring(item.text) : std::wstring();
        CreateControl(*dialog, KindOf(item.kind), item.id, item.style, text, pixels, item.pictureId);
    }
    if (dialogTemplate->style & WS_THICKFRAME)
        dialog->client->setMinimumSize(SmallestClientSize(*dialog, *dialogTemplate));
    WatchDrops(*dialog);
    layout->activate();
    PlaceDialog(*dialog, ownerWindow);

    if (ownerWindow == nullptr && mainWindow == nullptr) {
        mainWindow = handle;
        hadMainWindow = true;
        StartInstanceServer(*dialog, caption.toStdWString());
    }

    DeliverToDialog(handle, WM_INITDIALOG, 0, param);
    if (FindWindow(handle) == nullptr || dialog->ended) return handle;

    widget->show();
    if (QGuiApplication::platformName() != QStringLiteral("offscreen")) widget->raise();  // it cannot
    widget->activateWindow();
    dialog->initialised = true;
    layout->activate();
    NotifySize(*dialog);
    if (widget->isActiveWindow()) DeliverToDialog(handle, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0), 0);
    if (FindWindow(handle) != nullptr && !dialog->ended) CallDialogHook(handle, dialog->templateId);
    return handle;
}

INT_PTR RunModal(HINSTANCE instance, const DLGTEMPLATE* dialogTemplate, HWND owner, DLGPROC handler, LPARAM param) {
    if (dialogTemplate == nullptr) return -1;
    HWND handle = CreateDialogWindow(instance, dialogTemplate, owner, handler, param, true);
    std::shared_ptr<Window> dialog = FindWindow(handle);
    if (dialog == nullptr) {
        auto code = endCodes.find(NumberOf(handle));
        return code == endCodes.end() ? 0 : code->second;
    }
    if (!dialog->ended) {
        QEventLoop loop;
        dialog->loop = &loop;
        loop.exec(QEventLoop::DialogExec);
        dialog->loop = nullptr;
    }
    DestroyWindowNow(handle);
    return dialog->endCode;
}

}  // namespace

}  // namespace ui

using namespace ui;

INT_PTR DialogBoxIndirectParamW(HINSTANCE instance, const DLGTEMPLATE* dialogTemplate, HWND owner, DLGPROC handler,
                                LPARAM param) {
    return OnUiThread<INT_PTR>(-1, [&] { return RunModal(instance, dialogTemplate, owner, handler, param); });
}

INT_PTR DialogBoxParamW(HINSTANCE instance, LPCWSTR templateName, HWND owner, DLGPROC handler, LPARAM param) {
    return OnUiThread<INT_PTR>(-1, [&] {
        const DLGTEMPLATE* dialogTemplate = FindDialogTemplate(instance, WORD(UINT_PTR(templateName)));
        return RunModal(instance, dialogTemplate, owner, handler, param);
    });
}

HWND CreateDialogIndirectParamW(HINSTANCE instance, const DLGTEMPLATE* dialogTemplate, HWND owner, DLGPROC handler,
                                LPARAM param) {
    return OnUiThread<HWND>(nullptr, [&]() -> HWND {
        HWND handle = CreateDialogWindow(instance, dialogTemplate, owner, handler, param, false);
        return FindWindow(handle) != nullptr ? handle : nullptr;
    });
}

BOOL EndDialog(HWND dialog, INT_PTR result) {
    return OnUiThread<BOOL>(FALSE, [&]() -> BOOL {
        std::shared_ptr<Window> window = FindWindow(dialog);
        if (window == nullptr || window->kind != KIND_DIALOG) return FALSE;
        if (window->ended) return TRUE;  // a second end changes nothing
        window->endCode = result;
        window->ended = true;
        if (window->modal) {
            if (window->loop != nullptr) window->loop->quit();
            if (window->widget != nullptr) window->widget->hide();
        } else {
            DestroyWindowNow(dialog);
        }
        return TRUE;
    });
}

BOOL DestroyWindow(HWND window) {
    return OnUiThread<BOOL>(FALSE, [&]() -> BOOL {
        if (FindWindow(window) == nullptr) return FALSE;
        DestroyWindowNow(window);
        return TRUE;
    });
}

namespace platform_testing {

void SetDialogHook(DialogHook hook) {
    ui::RunOnUiThread([&] { ui::dialogHook = hook; });
}

bool DialogEndCode(HWND dialog, INT_PTR* code) {
    return ui::OnUiThread<bool>(false, [&] {
        auto found = ui::endCodes.find(ui::NumberOf(dialog));
        if (found == ui::endCodes.end()) return false;
        if (code != nullptr) *code = found->second;
        return true;
    });
}

}  // namespace platform_testing
