// The static controls: a text, and a picture (STM_SETIMAGE); either reports clicks to
// its dialog when it asks to (SS_NOTIFY).
#include <QLabel>
#include <QMouseEvent>

#include "platform/ui_control_kinds.h"

namespace ui {

namespace {

// A label that reports clicks (SS_NOTIFY) to its dialog as STN_CLICKED.
class ClickLabel : public QLabel {
public:
    ClickLabel(HWND handle, QWidget* parent) : QLabel(parent), handle_(handle) {}

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        QLabel::mouseReleaseEvent(event);
        if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
        std::shared_ptr<Window> control = FindWindow(handle_);
        if (control != nullptr && (control->style & SS_NOTIFY) != 0) SendCommand(*control, STN_CLICKED);
    }

private:
    HWND handle_;
};

QWidget* MakeStaticText(DWORD style, const QString& text, QWidget* parent, HWND handle) {
    auto* label = new ClickLabel(handle, parent);
    label->setText(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(((style & SS_CENTER) ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop);
    return label;
}

QWidget* MakeStaticPicture(DWORD style, const QString&, QWidget* parent, HWND handle) {
    auto* label = new ClickLabel(handle, parent);
    label->setAlignment(Qt::AlignCenter);
    if (style & SS_SUNKEN) label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    return label;
}

LRESULT PictureMessage(Window& control, UINT message, WPARAM wParam, LPARAM lParam, bool& handled) {
    if (message != STM_SETIMAGE || wParam != IMAGE_BITMAP) return 0;
    handled = true;
    HBITMAP previous = control.bitmap;
    control.bitmap = HandleOf<HBITMAP>(uintptr_t(lParam));
    if (auto* label = qobject_cast<QLabel*>(control.widget.data())) {
        QImage image = BitmapImage(control.bitmap);
        if (image.isNull())
            label->clear();
        else
            label->setPixmap(QPixmap::fromImage(image));
    }
    return LRESULT(NumberOf(previous));
}

}  // namespace

const ControlKind STATIC_TEXT_CONTROL{MakeStaticText, nullptr, nullptr};
const ControlKind STATIC_PICTURE_CONTROL{MakeStaticPicture, nullptr, PictureMessage};

}  // namespace ui
