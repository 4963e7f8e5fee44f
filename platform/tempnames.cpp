#include "platform/tempnames.h"

#include "platform/filesystem.h"
#include "platform/paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace tempnames {

namespace {

// Far more names than any folder holds; only guards against a loop without end.
constexpr int kLastCounter = 999999;

QString candidate(const QString& directory, const QString& prefix, int counter) {
    return paths::withTrailingDelimiter(directory) + prefix +
           QStringLiteral("%1.tmp").arg(counter, 5, 10, QLatin1Char('0'));
}

} // namespace

QString temporaryDirectory() {
    QString directory = qEnvironmentVariable("TEMP");
    if (directory.isEmpty())
        directory = qEnvironmentVariable("TMP");
#ifndef Q_OS_WIN
    if (directory.isEmpty())
        directory = QDir::toNativeSeparators(QDir::tempPath());
#endif
    return paths::withTrailingDelimiter(directory);
}

QString uniqueTemporaryName(const QString& directory, const QString& prefix) {
    for (int counter = 0; counter < kLastCounter; ++counter) {
        const QString name = candidate(directory, prefix, counter);
        if (!filesystem::fileExists(name))
            return name;
    }
    return candidate(directory, prefix, kLastCounter);
}

QString reserveTemporaryName(const QString& directory, const QString& prefix) {
    for (int counter = 0; counter <= kLastCounter; ++counter) {
        const QString name = candidate(directory, prefix, counter);
        if (filesystem::directoryExists(name) || filesystem::fileExists(name))
            continue;
        QFile file(name);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return name;
        // Someone took the name between the test and the creation: try the next one.
        const QFileInfo taken(name);
        if (!taken.exists() && !taken.isSymLink())
            return {};
    }
    return {};
}

void releaseTemporaryName(const QString& name, const QStringList& derivedSuffixes) {
    if (name.isEmpty())
        return;
    filesystem::deleteFile(name);
    for (const QString& suffix : derivedSuffixes)
        filesystem::deleteFile(name + suffix);
}

} // namespace tempnames
