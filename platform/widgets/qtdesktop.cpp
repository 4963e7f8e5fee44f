#include "platform/widgets/qtdesktop.h"

#include <QDesktopServices>
#include <QUrl>

bool QtDesktop::openFolder(const QString& folder) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}
