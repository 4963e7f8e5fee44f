#include "platform/filesystem.h"

#include "platform/paths.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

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
// then rename that over it, so the destination is never missing or half written. Unbuffered,
// because a buffered QSaveFile loses the error of its last flush on a full disk and renames
// a short file over the old one; the size of the result is checked as well.
bool copyOver(const QString& source, const QString& destination, QString* error) {
    QFile input(source);
    if (!input.open(QIODevice::ReadOnly)) {
        if (error)
            *error = input.errorString();
        return false;
    }
    const qint64 size = input.size();
    QSaveFile output(destination);
    if (!output.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        if (error)
            *error = output.errorString();
        return false;
    }
    constexpr qint64 chunkSize = 1 << 20;
    while (!input.atEnd()) {
        const QByteArray chunk = input.read(chunkSize);
        if (chunk.isEmpty() && input.error() != QFileDevice::NoError) {
            if (error)
                *error = input.errorString();
            output.cancelWriting();
            return false;
        }
        if (output.write(chunk) != chunk.size()) {
            if (error)
                *error = output.errorString();
            output.cancelWriting();
            return false;
        }
    }
    if (output.size() != size) {
        if (error)
            *error = QStringLiteral("the copy is incomplete");
        output.cancelWriting();
        return false;
    }
    if (!output.commit()) {
        if (error)
            *error = output.errorString();
        return false;
    }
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

bool isDirectoryWritable(const QString& directory) {
    if (!directoryExists(directory))
        return false;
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
            return false;
        }
        const bool written = probe.write(probeText) > 0;
        probe.close();
        probe.remove();
        return written;
    }
    return false;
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
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace filesystem
