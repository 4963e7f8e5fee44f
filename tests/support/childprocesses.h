#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>

#ifdef Q_OS_LINUX
#include <unistd.h>
#endif

// The ids of the processes of the given name that parent (this process unless given) has
// started and not yet reaped; none where the system does not tell.
inline QList<qint64> childProcessIds(const char* name, qint64 parent = -1) {
    QList<qint64> ids;
#ifdef Q_OS_LINUX
    const QByteArray parentId = QByteArray::number(parent < 0 ? qint64(getpid()) : parent);
    const QByteArray command = QByteArray("(") + name + ')';
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile file(QStringLiteral("/proc/") + pid + QStringLiteral("/stat"));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // pid (comm) state ppid ...
        const QByteArray stat = file.readAll();
        const qsizetype close = stat.lastIndexOf(')');
        if (close >= 0 && stat.contains(command) &&
            stat.mid(close + 2).split(' ').value(1) == parentId)
            ids << pid.toLongLong();
    }
#else
    Q_UNUSED(name);
    Q_UNUSED(parent);
#endif
    return ids;
}

// How many of those this process has.
inline int childProcesses(const char* name) {
    return int(childProcessIds(name).size());
}

// The processor time of a process in clock ticks and its state letter ('T': stopped), from
// /proc; ticks -1 where the system does not tell.
struct ProcessTime {
    qint64 ticks = -1;
    char state = '?';
};

inline ProcessTime processTime(qint64 pid) {
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray stat = file.readAll();
    // pid (comm) state ppid ... utime is field 14, stime 15.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return {};
    return {fields.at(11).toLongLong() + fields.at(12).toLongLong(), fields.at(0).at(0)};
}
