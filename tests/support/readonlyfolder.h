#pragma once

#include <QFile>
#include <QString>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>
#endif
#ifndef Q_OS_WIN
#include <unistd.h>
#endif

#ifdef Q_OS_LINUX
// Root ignores permission bits, but not the immutable attribute of ext4 and similar file
// systems; that makes a folder read-only for everyone.
inline bool setImmutable(const QString& directory, bool on) {
    const int fd = ::open(QFile::encodeName(directory).constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
}
#endif

// A folder that nobody may write to while this lives, though it stays readable: permission
// bits for other users, the immutable attribute for root where the file system has one.
class ReadOnlyFolder final {
public:
    explicit ReadOnlyFolder(const QString& folder)
        : m_folder(folder) {
#ifndef Q_OS_WIN
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                          QFileDevice::ReadGroup | QFileDevice::ExeGroup |
                                          QFileDevice::ReadOther | QFileDevice::ExeOther);
        m_readOnly = ::geteuid() != 0;
#ifdef Q_OS_LINUX
        if (!m_readOnly)
            m_readOnly = m_immutable = setImmutable(folder, true);
#endif
#endif
    }
    ~ReadOnlyFolder() {
#ifdef Q_OS_LINUX
        if (m_immutable)
            setImmutable(m_folder, false);
#endif
        QFile::setPermissions(m_folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                            QFileDevice::ExeOwner);
    }
    bool isReadOnly() const {
        return m_readOnly;
    }
    Q_DISABLE_COPY_MOVE(ReadOnlyFolder)

private:
    QString m_folder;
    bool m_readOnly = false;
    bool m_immutable = false;
};
