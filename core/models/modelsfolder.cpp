#include "core/models/modelsfolder.h"

#include "core/models/downloadablemodels.h"
#include "core/models/modelcatalogue.h"
#include "platform/filesystem.h"
#include "platform/paths.h"

#include <QFileInfo>

ModelsFolder::ModelsFolder(QString path, QObject* parent)
    : QObject(parent)
    , m_path(std::move(path)) {}

QString ModelsFolder::pathOf(const QString& fileName) const {
    return paths::join(m_path, fileName);
}

std::optional<qint64> ModelsFolder::sizeOf(const QString& fileName) const {
    const QFileInfo file(pathOf(fileName));
    if (!file.isFile())
        return std::nullopt;
    return file.size();
}

std::optional<qint64> ModelsFolder::partSizeOf(const QString& fileName) const {
    return sizeOf(fileName + QStringLiteral(".part"));
}

bool ModelsFolder::anySpeechModel() const {
    for (const DownloadableModel& model : downloadableModels())
        if (model.speechModel && !model.further && contains(model.fileName))
            return true;
    return false;
}

QList<bool> ModelsFolder::standardModelsPresent() const {
    QList<bool> present;
    for (const CatalogueEntry& entry : catalogueEntries())
        if (!entry.file.isEmpty())
            present << isModelFile(pathOf(entry.file));
    return present;
}

bool ModelsFolder::isInUse(const QString& fileName) const {
    return m_inUse && m_inUse(pathOf(fileName));
}

ModelsFolder::Removal ModelsFolder::remove(const QString& fileName) {
    if (isInUse(fileName))
        return Removal::InUse;
    const bool removed = filesystem::deleteFile(pathOf(fileName));
    emit changed();
    return removed ? Removal::Removed : Removal::Failed;
}

void ModelsFolder::watch() {
    if (m_watch)
        return;
    m_watch = new FileWatch(this);
    connect(m_watch, &FileWatch::changed, this, &ModelsFolder::changed);
    m_watch->watch({}, {m_path});
}
