#include "platform/filesave.h"

#include <QFileInfo>
#include <QStorageInfo>

FileSave::FileSave(const QString& path)
    : m_file(path) {}

FileSave::~FileSave() {
    cancel();
}

bool FileSave::open() {
    m_written = 0;
    m_failed = false;
    m_error.clear();
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return fail(m_file.errorString());
    return true;
}

bool FileSave::write(const QByteArray& bytes) {
    if (m_failed || !m_file.isOpen())
        return false;
    const qint64 count = m_file.write(bytes);
    if (count != bytes.size())
        return fail(shortWriteReason(bytes.size() - qMax<qint64>(count, 0)));
    m_written += count;
    return true;
}

bool FileSave::commit() {
    if (m_failed || !m_file.isOpen())
        return false;
    // What the file system holds, not what was handed to it: a short file never replaces
    // a whole one.
    const qint64 onDisk = m_file.size();
    if (onDisk != m_written)
        return fail(
            QStringLiteral("only %1 of %2 bytes reached the disk").arg(onDisk).arg(m_written));
    if (!m_file.commit()) {
        m_failed = true;
        m_error = m_file.errorString();
        return false;
    }
    return true;
}

void FileSave::cancel() {
    if (!m_file.isOpen())
        return;
    m_file.cancelWriting();
    // After cancelWriting this only closes and removes the temporary file.
    m_file.commit();
}

// A write the system cut short may come without an error of its own; the free space then
// tells whether the disk is full.
QString FileSave::shortWriteReason(qint64 missing) const {
    QStorageInfo storage(QFileInfo(m_file.fileName()).absolutePath());
    storage.refresh();
    if (storage.isValid() && storage.bytesAvailable() < missing)
        return QStringLiteral("No space left on device (%1 bytes free)")
            .arg(storage.bytesAvailable());
    return m_file.errorString();
}

bool FileSave::fail(const QString& why) {
    m_failed = true;
    m_error = why.isEmpty() ? QStringLiteral("the file could not be written") : why;
    cancel();
    return false;
}
