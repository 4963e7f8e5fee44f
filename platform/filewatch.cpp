#include "platform/filewatch.h"

#include <QFileInfo>

FileWatch::FileWatch(QObject* parent)
    : QObject(parent) {
    m_settle.setSingleShot(true);
    m_settle.setInterval(kSettleMs);
    const auto noticed = [this] {
        m_settle.start();
    };
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, noticed);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, noticed);
    connect(&m_settle, &QTimer::timeout, this, [this] {
        rewatch();
        emit changed();
    });
}

void FileWatch::watch(const QStringList& files, const QStringList& folders) {
    m_settle.stop();
    const QStringList watched = m_watcher.files() + m_watcher.directories();
    if (!watched.isEmpty())
        m_watcher.removePaths(watched);
    m_files = files;
    m_folders = folders;
    rewatch();
}

// A file replaced by a rename or deleted drops out of the watch; it is watched again once
// it exists again.
void FileWatch::rewatch() {
    QStringList missing;
    for (const QString& file : m_files)
        if (!m_watcher.files().contains(file) && QFileInfo(file).isFile())
            missing << file;
    for (const QString& folder : m_folders)
        if (!m_watcher.directories().contains(folder) && QFileInfo(folder).isDir())
            missing << folder;
    if (!missing.isEmpty())
        m_watcher.addPaths(missing);
}
