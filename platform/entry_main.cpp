// The window program's start: the locale, the toolkit, the program's identity and icon; then
// WinMain, and an end that does not wait for worker threads still running.
#include <QApplication>
#include <QIcon>
#include <QPixmap>

#include <cstdio>
#include <cstdlib>

#include "platform/entry.h"
#include "platform/internal_entry.h"
#include "platform/ui_internal.h"
#include "platform/ui_sanitizer.h"

int main(int argc, char** argv) {
    platform_internal::KeepProgramArguments(argc, argv);
    platform_internal::UseUtf8Locale();
    QApplication application(argc, argv);
    platform_internal::UseUtf8Locale();  // the toolkit sets the locale again while it starts
    QApplication::setOrganizationName(QStringLiteral("Larkspur"));
    QApplication::setApplicationName(QStringLiteral("PelicanCourier"));
    // The installed entry's name (resources/desktop/org.larkspur.PelicanCourier.desktop,
    // less ".desktop"): Wayland compositors and notification servers find the icon by it.
    QApplication::setDesktopFileName(QStringLiteral("org.larkspur.PelicanCourier"));
    QApplication::setQuitOnLastWindowClosed(false);  // the main dialog's end ends the program
    const PictureTemplate* icon = programResources.icon;
    if (icon != nullptr && icon->bytes != nullptr) {
        QImage picture = ui::DecodePicture(icon->bytes, icon->size);
        if (!picture.isNull()) QApplication::setWindowIcon(QIcon(QPixmap::fromImage(picture)));
    }
    ui::SetDefaultInstance(&programResources);

    WCHAR commandLine[1] = {L'\0'};
    int result = WinMain(&programResources, nullptr, commandLine, 1);

    // Workers that still run may be waiting for a window call; they get 0 from now on.
    // Static destructors must not run under them, so the process ends here.
    ui::BeginShutdown();
    std::fflush(stdout);
    std::fflush(stderr);
    std::quick_exit(result);
}
