// The static controls: a text, and a picture (STM_SETIMAGE); either reports clicks to
// its dialog when it asks to (SS_NOTIFY). One that is a tab stop (WS_TABSTOP) takes the
// focus by Tab and by a click, shows it with the style's focus frame, and with SS_NOTIFY
// Space or Enter is a click: the main window's picture button is a button for the
// keyboard too.
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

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
        ReportClick();
    }

    void keyPressEvent(QKeyEvent* event) override {
        bool press = event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
        bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        if (!press || !plain || !ReportsClicks()) {
            QLabel::keyPressEvent(event);
            return;
        }
        event->accept();
        if (!event->isAutoRepeat()) ReportClick();
    }

    void paintEvent(QPaintEvent* event) override {
        QLabel::paintEvent(event);
        if (!hasFocus()) return;
        QStyleOptionFocusRect frame;
        frame.initFrom(this);
        frame.rect = rect().adjusted(1, 1, -1, -1);
        QPainter painter(this);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &frame, &painter, this);
    }

private:
    bool ReportsClicks() const {
        std::shared_ptr<Window> control = FindWindow(handle_);
        return control != nullptr && (control->style & SS_NOTIFY) != 0;
    }
    void ReportClick() {
        if (ReportsClicks()) SendCommand(*FindWindow(handle_), STN_CLICKED);
    }

    HWND handle_;
};

void TakeFocusWhenTabStop(QLabel* label, DWORD style) {
    if (style & WS_TABSTOP) label->setFocusPolicy(Qt::StrongFocus);
}

QWidget* MakeStaticText(DWORD style, const QString& text, QWidget* parent, HWND handle) {
    auto* label = new ClickLabel(handle, parent);
    label->setText(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(((style & SS_CENTER) ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop);
    TakeFocusWhenTabStop(label, style);
    return label;
}

QWidget* MakeStaticPicture(DWORD style, const QString&, QWidget* parent, HWND handle) {
    auto* label = new ClickLabel(handle, parent);
    label->setAlignment(Qt::AlignCenter);
    if (style & SS_SUNKEN) label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    TakeFocusWhenTabStop(label, style);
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
