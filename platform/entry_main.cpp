// The program's start: the locale, the toolkit, the program's identity and icon; then
// WinMain, and an end that does not wait for worker threads still running.
#include <langinfo.h>
#include <unistd.h>

#include <QApplication>
#include <QIcon>
#include <QPixmap>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/entry.h"
#include "platform/ui_internal.h"
#include "platform/ui_sanitizer.h"

namespace {

// Narrow texts are UTF-8 whatever the environment says (file names travel as UTF-8).
void UseUtf8Locale() {
    std::setlocale(LC_ALL, "");
    const char* codeset = nl_langinfo(CODESET);
    if (codeset == nullptr || (std::strcmp(codeset, "UTF-8") != 0 && std::strcmp(codeset, "utf8") != 0))
        std::setlocale(LC_CTYPE, "C.UTF-8");
}

}  // namespace

int main(int argc, char** argv) {
    UseUtf8Locale();
    QApplication application(argc, argv);
    UseUtf8Locale();  // the toolkit sets the locale again while it starts
    QApplication::setOrganizationName(QStringLiteral("Larkspur"));
    QApplication::setApplicationName(QStringLiteral("PelicanCourier"));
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
