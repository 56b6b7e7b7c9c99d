// Tooltips of controls: the widget's own tooltip, which the toolkit shows on hover.
#include "platform/control_tips.h"

#include "platform/ui_internal.h"

using namespace ui;

BOOL SetControlTip(HWND window, LPCWSTR text) {
    return OnUiThread<BOOL>(FALSE, [&]() -> BOOL {
        std::shared_ptr<Window> found = FindWindow(window);
        if (found == nullptr || found->widget == nullptr) return FALSE;
        found->widget->setToolTip(ToQString(text));
        return TRUE;
    });
}

namespace platform_testing {

std::wstring ControlTip(HWND window) {
    return OnUiThread<std::wstring>(std::wstring(), [&]() -> std::wstring {
        std::shared_ptr<Window> found = FindWindow(window);
        return found != nullptr && found->widget != nullptr ? ToWide(found->widget->toolTip()) : std::wstring();
    });
}

}  // namespace platform_testing
