// Opening links with the desktop, and the special folders of the shell.
#include <QDesktopServices>
#include <QDir>
#include <QStandardPaths>
#include <QUrl>

#include <mutex>

#include "platform/testing.h"
#include "platform/ui_internal.h"

namespace {

std::mutex openerLock;
platform_testing::LinkOpener linkOpener;

}  // namespace

namespace ui {

bool OpenWithDesktop(const QUrl& link) {
    platform_testing::LinkOpener opener;
    {
        std::lock_guard<std::mutex> guard(openerLock);
        opener = linkOpener;
    }
    if (opener) return opener(link.toString(QUrl::FullyEncoded).toStdWString());
    // The desktop's handler gets the address as one argument; no shell reads it.
    return QDesktopServices::openUrl(link);
}

}  // namespace ui

using namespace ui;

BOOL ShellExecuteExW(SHELLEXECUTEINFOW* info) {
    return OnUiThread<BOOL>(FALSE, [&]() -> BOOL {
        if (info == nullptr || info->lpFile == nullptr) return FALSE;
        // Only web links: a link from an ad must never start a program or open a file.
        QUrl link(ToQString(info->lpFile), QUrl::StrictMode);
        QString scheme = link.scheme().toLower();
        if (!link.isValid() || (scheme != QStringLiteral("http") && scheme != QStringLiteral("https")) ||
            link.host().isEmpty())
            return FALSE;
        return OpenWithDesktop(link) ? TRUE : FALSE;
    });
}

BOOL SHGetSpecialFolderPathW(HWND /*owner*/, LPWSTR path, int folder, BOOL create) {
    if (path == nullptr || folder != CSIDL_INTERNET_CACHE) return FALSE;
    // QStandardPaths reads the environment and the application's names only; any thread.
    QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (cache.isEmpty()) return FALSE;
    std::wstring text = ToWide(cache);
    if (text.size() >= MAX_PATH) return FALSE;
    if (create && !QDir().mkpath(cache)) return FALSE;
    CopyOut(text, path, MAX_PATH);
    return TRUE;
}

namespace platform_testing {

void SetLinkOpener(LinkOpener opener) {
    std::lock_guard<std::mutex> guard(openerLock);
    linkOpener = std::move(opener);
}

}  // namespace platform_testing
