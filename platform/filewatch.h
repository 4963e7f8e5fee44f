#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QStringList>
#include <QTimer>

// Tells when watched files change on disk, are replaced (another program saving over them)
// or are deleted, or when a watched folder gains or loses a file: one signal for a burst,
// once things have been quiet for a moment. A file that is deleted and written anew is
// watched again.
class FileWatch final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FileWatch)
public:
    static constexpr int kSettleMs = 150;

    explicit FileWatch(QObject* parent = nullptr);

    // Watches these files and folders from now on (none: stops watching).
    void watch(const QStringList& files, const QStringList& folders = {});

signals:
    void changed();

private:
    void rewatch();

    QFileSystemWatcher m_watcher;
    QTimer m_settle;
    QStringList m_files;
    QStringList m_folders;
};
