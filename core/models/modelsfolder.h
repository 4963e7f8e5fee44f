#pragma once

#include "platform/filewatch.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

// The models folder as every window sees it: which files of the catalogue are there, with
// their sizes, what a download has brought so far, deleting one (never while a job reads it)
// and a signal when its files change. One object for the program, observed by the first-start
// window, the models window and the main window's radios.
class ModelsFolder final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ModelsFolder)
public:
    explicit ModelsFolder(QString path, QObject* parent = nullptr);

    const QString& path() const { return m_path; }
    QString pathOf(const QString& fileName) const;

    // The size of the file in the folder; none when it is not there.
    std::optional<qint64> sizeOf(const QString& fileName) const;
    bool contains(const QString& fileName) const { return sizeOf(fileName).has_value(); }
    // The size of what a download of the file has brought (its .part); none without one.
    std::optional<qint64> partSizeOf(const QString& fileName) const;
    // Whether any speech model of the catalogue is there (a further model does not count).
    bool anySpeechModel() const;
    // For each standard model of the catalogue, in its order: whether its file is there.
    QList<bool> standardModelsPresent() const;

    // Tells whether a job reads the file at a path; none: no job ever does.
    void setInUse(std::function<bool(const QString& path)> inUse) { m_inUse = std::move(inUse); }
    bool isInUse(const QString& fileName) const;

    enum class Removal { Removed, InUse, Failed };
    Removal remove(const QString& fileName);
    // A file arrived or went by other means (a download, the administrator's command).
    void notifyChanged() { emit changed(); }
    // From now on the folder itself is watched, so that files added or deleted by other
    // means are told of too.
    void watch();

signals:
    void changed();

private:
    QString m_path;
    std::function<bool(const QString&)> m_inUse;
    FileWatch* m_watch = nullptr;
};
