// Message boxes: always shown on the user-interface thread, the caller waiting until
// the user dismisses the box; a test's answerer stands in for the user.
#include <QMessageBox>
#include <QPointer>

#include <cstdio>

#include "platform/testing.h"
#include "platform/ui_internal.h"

namespace {

platform_testing::MessageBoxAnswerer answerer;  // user-interface thread only

int ShowBox(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
    std::wstring body = text != nullptr ? std::wstring(text) : std::wstring();
    std::wstring title = caption != nullptr ? std::wstring(caption) : std::wstring(L"Error");
    if (answerer) {
        platform_testing::MessageBoxAnswerer answer = answerer;
        return answer(owner, body, title, type);
    }
    // The program is ending on a signal: a box now would hold its end up until someone
    // dismissed it, so its text goes to the standard error instead.
    if (ui::EndingOnSignal()) {
        std::fprintf(stderr, "%ls: %ls\n", title.c_str(), body.c_str());
        return IDOK;
    }
    std::shared_ptr<ui::Window> ownerWindow = ui::FindWindow(owner);
    QWidget* parent = ownerWindow != nullptr ? ownerWindow->widget.data() : nullptr;
    if (parent != nullptr && !parent->isWindow()) parent = parent->window();

    // The owner may go while the box is up (a worker destroys it, or its own owner
    // ends); its widget then deletes the box with it, so the box is not on this stack.
    QPointer<QMessageBox> box = new QMessageBox(parent);
    box->setWindowTitle(QString::fromStdWString(title));
    box->setText(QString::fromStdWString(body));
    box->setTextFormat(Qt::PlainText);
    if (type & MB_ICONERROR)
        box->setIcon(QMessageBox::Critical);
    else if (type & MB_ICONINFORMATION)
        box->setIcon(QMessageBox::Information);
    box->setStandardButtons(QMessageBox::Ok);
    if (type & MB_TOPMOST) box->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    box->exec();
    delete box.data();
    return IDOK;
}

}  // namespace

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
    return ui::OnUiThread<int>(0, [&] { return ShowBox(owner, text, caption, type); });
}

namespace platform_testing {

void SetMessageBoxAnswerer(MessageBoxAnswerer newAnswerer) {
    ui::RunOnUiThread([&] { answerer = newAnswerer; });
}

}  // namespace platform_testing
