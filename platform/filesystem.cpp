#include "platform/filesystem.h"

#include "platform/filesave.h"
#include "platform/paths.h"

#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <filesystem>
#include <system_error>

namespace filesystem {

namespace {

QString probeName(const QString& directory, int counter) {
    return paths::join(directory,
                       QStringLiteral("tstperm%1.tmp").arg(counter, 5, 10, QLatin1Char('0')));
}

// A dangling link takes a name too: nothing can be created under it.
bool nameIsTaken(const QString& path) {
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

std::filesystem::path toNative(const QString& path) {
    return QFile(path).filesystemFileName();
}

// A rename cannot cross file systems: write a complete copy beside the destination first,
// then rename that over it, so the destination is never missing or half written.
bool copyOver(const QString& source, const QString& destination, QString* error) {
    QFile input(source);
    if (!input.open(QIODevice::ReadOnly)) {
        if (error)
            *error = input.errorString();
        return false;
    }
    const qint64 size = input.size();
    FileSave output(destination);
    const auto failed = [&](const QString& why) {
        if (error)
            *error = why;
        output.cancel();
        return false;
    };
    if (!output.open())
        return failed(output.errorString());
    constexpr qint64 chunkSize = 1 << 20;
    while (!input.atEnd()) {
        const QByteArray chunk = input.read(chunkSize);
        if (chunk.isEmpty() && input.error() != QFileDevice::NoError)
            return failed(input.errorString());
        if (!output.write(chunk))
            return failed(output.errorString());
    }
    if (output.written() != size)
        return failed(QStringLiteral("the copy is incomplete"));
    if (!output.commit())
        return failed(output.errorString());
    input.close();
    // The new content is in place; a source that cannot be removed is only a leftover.
    QFile::remove(source);
    return true;
}

} // namespace

bool fileExists(const QString& path) {
    return !path.isEmpty() && QFileInfo(path).isFile();
}

bool directoryExists(const QString& path) {
    return !path.isEmpty() && QFileInfo(path).isDir();
}

namespace {

enum class Probe { Writable, NotWritable, Full };

Probe probeDirectory(const QString& directory) {
    if (!directoryExists(directory))
        return Probe::NotWritable;
    const QByteArray probeText = QByteArrayLiteral("WriteTest");
    for (int counter = 0; counter <= 99999; ++counter) {
        const QString name = probeName(directory, counter);
        if (nameIsTaken(name))
            continue;
        QFile probe(name);
        const auto permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                 QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                 QFileDevice::ReadOther | QFileDevice::WriteOther;
        // NewOnly never opens a probe that someone else created meanwhile; that name is
        // then skipped like any other taken one.
        if (!probe.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered,
                        permissions)) {
            if (nameIsTaken(name))
                continue;
            // A full disk may refuse even an empty file (no room for its entry).
            const QStorageInfo storage(directory);
            return storage.isValid() && storage.bytesAvailable() == 0 ? Probe::Full
                                                                      : Probe::NotWritable;
        }
        const bool written = probe.write(probeText) > 0;
        probe.close();
        probe.remove();
        // Created but not written: the folder may be written to, its disk has no room.
        return written ? Probe::Writable : Probe::Full;
    }
    return Probe::NotWritable;
}

} // namespace

bool isDirectoryWritable(const QString& directory) {
    return probeDirectory(directory) == Probe::Writable;
}

bool isDirectoryFull(const QString& directory) {
    return probeDirectory(directory) == Probe::Full;
}

bool deleteFile(const QString& path) {
    if (path.isEmpty())
        return false;
    QFile::remove(path);
    return !nameIsTaken(path);
}

bool replaceFile(const QString& source, const QString& destination, QString* error) {
    std::error_code code;
    std::filesystem::rename(toNative(source), toNative(destination), code);
    if (!code)
        return true;
    if (code == std::errc::cross_device_link)
        return copyOver(source, destination, error);
    if (error)
        *error = QString::fromLocal8Bit(code.message().c_str());
    return false;
}

bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error) {
    FileSave file(path);
    if (!file.open() || !file.write(bytes) || !file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace filesystem
