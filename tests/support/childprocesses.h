#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#ifdef Q_OS_LINUX
#include <unistd.h>
#endif

// The processes of the given name that this process has started and not yet reaped; 0
// where the system does not tell.
inline int childProcesses(const char* name) {
    int count = 0;
#ifdef Q_OS_LINUX
    const QByteArray parent = QByteArray::number(qint64(getpid()));
    const QByteArray command = QByteArray("(") + name + ')';
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile file(QStringLiteral("/proc/") + pid + QStringLiteral("/stat"));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // pid (comm) state ppid ...
        const QByteArray stat = file.readAll();
        const qsizetype close = stat.lastIndexOf(')');
        if (close >= 0 && stat.contains(command) &&
            stat.mid(close + 2).split(' ').value(1) == parent)
            ++count;
    }
#else
    Q_UNUSED(name);
#endif
    return count;
}
