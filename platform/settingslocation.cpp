#include "platform/settingslocation.h"

#include "platform/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

QString settingsFilePath(const QString& applicationTitle, const QString& fileName) {
    const QString configRoot =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (configRoot.isEmpty())
        return paths::join(QDir::toNativeSeparators(QCoreApplication::applicationDirPath()),
                           fileName);
    const QString folder = paths::join(QDir::toNativeSeparators(configRoot), applicationTitle);
    return paths::join(folder, fileName);
}
