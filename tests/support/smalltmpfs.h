#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#ifdef Q_OS_LINUX
#include <sys/mount.h>
#include <unistd.h>
#endif

// A small file system of its own, mounted while this lives (Linux, as root): a full disk
// without filling a real one. isMounted() is false where that is not possible.
class SmallTmpfs final {
public:
    explicit SmallTmpfs(int kilobytes = 64) {
#ifdef Q_OS_LINUX
        const QByteArray options = "size=" + QByteArray::number(kilobytes) + "k";
        m_mounted = ::geteuid() == 0 && m_dir.isValid() &&
                    ::mount("tmpfs", QFile::encodeName(m_dir.path()).constData(), "tmpfs", 0,
                            options.constData()) == 0;
#else
        Q_UNUSED(kilobytes);
#endif
    }
    ~SmallTmpfs() {
#ifdef Q_OS_LINUX
        if (m_mounted)
            ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
#endif
    }
    bool isMounted() const {
        return m_mounted;
    }
    QString path(const QString& relative = QString()) const {
        return relative.isEmpty() ? m_dir.path() : m_dir.path() + QLatin1Char('/') + relative;
    }
    // Takes every free byte with one file, which freeSpace() gives back.
    void fill() {
        QFile filler(path(QStringLiteral(".filler")));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
            return;
        const QByteArray block(4096, 'f');
        while (filler.write(block) == block.size()) {
        }
        // The last partial block: byte by byte up to the very end.
        while (filler.write("f", 1) == 1) {
        }
    }
    void freeSpace() {
        QFile::remove(path(QStringLiteral(".filler")));
    }
    Q_DISABLE_COPY_MOVE(SmallTmpfs)

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
};
