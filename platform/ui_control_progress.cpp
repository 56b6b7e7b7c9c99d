// The progress bar: a range and a position within it.
#include <QProgressBar>

#include <algorithm>

#include "platform/ui_control_kinds.h"

namespace ui {

namespace {

// The range and position live in control and the bar only shows them, so each message that changes
// them calls this afterwards.
void ShowProgress(Window& control) {
    auto* bar = qobject_cast<QProgressBar*>(control.widget.data());
    if (bar == nullptr) return;
    // An empty range would make Qt draw a busy bar; the handheld shows an empty one.
    if (control.rangeHigh <= control.rangeLow) {
        bar->setRange(0, 1);
        bar->setValue(0);
    } else {
        // The range goes first because QProgressBar ignores a value outside its current range.
        bar->setRange(control.rangeLow, control.rangeHigh);
        bar->setValue(control.position);
    }
}

LRESULT ProgressMessage(Window& control, UINT message, WPARAM wParam, LPARAM lParam, bool& handled) {
    handled = true;
    switch (message) {
        case PBM_SETRANGE: {
            LRESULT previous = MAKELPARAM(control.rangeLow, control.rangeHigh);
            control.rangeLow = LOWORD(lParam);
            control.rangeHigh = HIWORD(lParam);
            // A position of 80 becomes 50 when the range shrinks to 0 to 50. The inner max keeps
            // the bounds in order, which std::clamp requires: a range of 50 to 10 is clamped as 50
            // to 50.
            control.position =
                std::clamp(control.position, control.rangeLow, std::max(control.rangeLow, control.rangeHigh));
            ShowProgress(control);
            return previous;
        }
        case PBM_SETPOS: {
            LRESULT previous = control.position;
            control.position = std::clamp(int(wParam), control.rangeLow, std::max(control.rangeLow, control.rangeHigh));
            ShowProgress(control);
            return previous;
        }
        case PBM_GETPOS: return control.position;
        case PBM_GETRANGE: return wParam ? control.rangeLow : control.rangeHigh;
    }
    handled = false;
    return 0;
}

QWidget* MakeProgress(DWORD, const QString&, QWidget* parent, HWND) {
    auto* bar = new QProgressBar(parent);
    bar->setTextVisible(false);
    // A starting look only; ShowProgress replaces both range and value at the first PBM_SETRANGE
    // or PBM_SETPOS.
    bar->setRange(0, 100);
    bar->setValue(0);
    return bar;
}

}  // namespace

const ControlKind PROGRESS_CONTROL{MakeProgress, nullptr, ProgressMessage};

}  // namespace ui
