// The runtime directory as QtCore tells it: it needs no application object.
#include <QDir>
#include <QStandardPaths>
#include <QString>

#include "platform/internal_runtime_directory.h"

namespace platform_internal {

std::string RuntimeDirectory() {
    QString directory = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (directory.isEmpty()) directory = QDir::tempPath();
    return directory.toStdString();
}

}  // namespace platform_internal
