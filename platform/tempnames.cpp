#include "platform/tempnames.h"

#include "platform/filesystem.h"
#include "platform/paths.h"
#include "platform/processes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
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
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            // The owner lets a later start tell a leftover from a reservation in use.
            file.write(QByteArray::number(QCoreApplication::applicationPid()));
            return name;
        }
        // Someone took the name between the test and the creation: try the next one.
        const QFileInfo taken(name);
        if (!taken.exists() && !taken.isSymLink())
            return {};
    }
    return {};
}

void removeStaleReservations(const QString& directory, const QString& prefix) {
    const QDir folder(directory.isEmpty() ? QStringLiteral(".") : directory);
    const QRegularExpression reservation(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(prefix) + QStringLiteral("\\d{5,6}\\.tmp")));
    const QStringList names = folder.entryList({prefix + QStringLiteral("*")}, QDir::Files);
    for (const QString& name : names) {
        if (!reservation.match(name).hasMatch())
            continue;
        QFile file(folder.filePath(name));
        // Far longer than any process id: a larger file is no reservation of ours.
        if (file.size() > 32 || !file.open(QIODevice::ReadOnly))
            continue;
        bool isNumber = false;
        const qint64 owner = file.readAll().trimmed().toLongLong(&isNumber);
        file.close();
        if (!isNumber || owner <= 0 || processes::isRunning(owner))
            continue;
        for (const QString& derived : names)
            if (derived.startsWith(name + QLatin1Char('.')))
                filesystem::deleteFile(folder.filePath(derived));
        filesystem::deleteFile(folder.filePath(name));
    }
}

void releaseTemporaryName(const QString& name, const QStringList& derivedSuffixes) {
    if (name.isEmpty())
        return;
    filesystem::deleteFile(name);
    for (const QString& suffix : derivedSuffixes)
        filesystem::deleteFile(name + suffix);
}

} // namespace tempnames
