// Device contexts and the screen: what the banner measures before it lays itself out.
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>

#include "platform/ui_internal.h"
#include "platform/wingdi.h"

namespace ui {

namespace {

// The window each live device context stands for (null: the screen). User-interface
// thread only.
std::map<uintptr_t, HWND> deviceContexts;

// A dialog with a client widget of its own is measured by that one, every other window by its main
// widget. The result can be null, so callers check it.
QWidget* ClientWidgetOf(const Window& window) {
    if (window.kind == KIND_DIALOG && window.client != nullptr) return window.client.data();
    return window.widget.data();
}

}  // namespace

}  // namespace ui

using namespace ui;

HDC GetDC(HWND window) {
    return OnUiThread<HDC>(nullptr, [&]() -> HDC {
        // A null window passes and is stored as null, for the screen; only a handle that finds no
        // window is turned away.
        if (window != nullptr && FindWindow(window) == nullptr) return nullptr;
        HDC context = HandleOf<HDC>(NewHandleNumber());
        deviceContexts[NumberOf(context)] = window;
        return context;
    });
}

int ReleaseDC(HWND /*window*/, HDC context) {
    // The entry made by GetDC lives until this erase. Releasing an unknown context, or the same
    // one twice, gives 0.
    return OnUiThread<int>(0, [&] { return deviceContexts.erase(NumberOf(context)) != 0 ? 1 : 0; });
}

// Answers for the primary screen whatever the context. A 400 by 300 screen at ratio 2 gives 800
// and 600; other indexes give 0.
int GetDeviceCaps(HDC /*context*/, int index) {
    return OnUiThread<int>(0, [&] {
        QScreen* screen = QGuiApplication::primaryScreen();
        if (screen == nullptr) return 0;
        // Device pixels, as the handheld counts them.
        QSize size = screen->geometry().size() * screen->devicePixelRatio();
        switch (index) {
            case HORZRES: return size.width();
            case VERTRES: return size.height();
        }
        return 0;
    });
}

BOOL GetTextMetricsW(HDC context, TEXTMETRICW* metrics) {
    return OnUiThread<BOOL>(FALSE, [&]() -> BOOL {
        auto found = deviceContexts.find(NumberOf(context));
        // A screen context has no window to take a font from, so it fails like an unknown one.
        if (found == deviceContexts.end() || found->second == nullptr || metrics == nullptr) return FALSE;
        return GetWindowTextMetrics(found->second, metrics);
    });
}

BOOL ClientToScreen(HWND window, POINT* point) {
    return OnUiThread<BOOL>(FALSE, [&]() -> BOOL {
        std::shared_ptr<Window> found = FindWindow(window);
        if (found == nullptr || point == nullptr) return FALSE;
        QWidget* area = ClientWidgetOf(*found);
        if (area == nullptr) return FALSE;
        // Applies a pending layout now; otherwise the client widget could still be at its old
        // place when the point is mapped.
        if (found->kind == KIND_DIALOG && found->widget != nullptr && found->widget->layout() != nullptr)
            found->widget->layout()->activate();
        // The point is overwritten in place, and only here, so a failed call leaves it as it was.
        QPoint onScreen = area->mapToGlobal(QPoint(point->x, point->y));
        point->x = onScreen.x();
        point->y = onScreen.y();
        return TRUE;
    });
}
