#pragma once

#include <QDir>
#include <QMimeData>
#include <QStringList>
#include <QUrl>

// The local files and folders of a drop, in the order the platform delivers them.
inline QStringList droppedPaths(const QMimeData* mime) {
    QStringList paths;
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile())
            paths << QDir::toNativeSeparators(url.toLocalFile());
    return paths;
}
