#include "core/modelcatalogue.h"

#include "platform/filesystem.h"
#include "platform/paths.h"

#include <QVariant>

#include <stdexcept>

int ModelMap::indexOf(const QString& key) const {
    for (int i = 0; i < count(); ++i)
        if (m_entries.at(i).first == key)
            return i;
    return -1;
}

WhisperModel& ModelMap::operator[](const QString& key) {
    const int index = indexOf(key);
    if (index < 0)
        throw std::out_of_range("unknown model key: " + key.toStdString());
    return m_entries[index].second;
}

const WhisperModel& ModelMap::operator[](const QString& key) const {
    const int index = indexOf(key);
    if (index < 0)
        throw std::out_of_range("unknown model key: " + key.toStdString());
    return m_entries.at(index).second;
}

void ModelMap::store(const QString& key, const WhisperModel& model) {
    const int index = indexOf(key);
    if (index >= 0)
        m_entries[index].second = model;
    else
        m_entries.append({key, model});
}

const QList<CatalogueEntry>& catalogueEntries() {
    static const QList<CatalogueEntry> entries = {
        {QStringLiteral("tiny"), QStringLiteral("ggml-tiny.bin"), QStringLiteral("Tiny"),
         "rbModelTiny"},
        {QStringLiteral("tiny.en"), QStringLiteral("ggml-tiny.en.bin"), QStringLiteral("Tiny.en"),
         "rbModelTinyEn"},
        {QStringLiteral("base"), QStringLiteral("ggml-base.bin"), QStringLiteral("Base"),
         "rbModelBase"},
        {QStringLiteral("base.en"), QStringLiteral("ggml-base.en.bin"), QStringLiteral("Base.en"),
         "rbModelBaseEn"},
        {QStringLiteral("small"), QStringLiteral("ggml-small.bin"), QStringLiteral("Small"),
         "rbModelSmall"},
        {QStringLiteral("small.en"), QStringLiteral("ggml-small.en.bin"),
         QStringLiteral("Small.en"), "rbModelSmallEn"},
        {QStringLiteral("medium"), QStringLiteral("ggml-medium.bin"), QStringLiteral("Medium"),
         "rbModelMedium"},
        {QStringLiteral("medium.en"), QStringLiteral("ggml-medium.en.bin"),
         QStringLiteral("Medium.en"), "rbModelMediumEn"},
        {QStringLiteral("large"), QStringLiteral("ggml-large.bin"), QStringLiteral("Large"),
         "rbModelLarge"},
        {QStringLiteral("large-v1"), QStringLiteral("ggml-large-v1.bin"),
         QStringLiteral("Large-v1"), "rbModelLargeV1"},
        {customModelKey(), QString(), QStringLiteral("Custom..."), "rbModelCustom"},
    };
    return entries;
}

bool buildModelCatalogue(ModelMap& models, const QString& modelsDir, const QList<QObject*>& radios,
                         const std::function<QString(const QString&)>& readCustomFile,
                         QString& modelKey) {
    const QList<CatalogueEntry>& entries = catalogueEntries();
    Q_ASSERT(radios.size() == entries.size());
    models.clear();

    const int standardCount = int(entries.size()) - 1;
    for (int i = 0; i < standardCount; ++i)
        models.store(entries.at(i).key,
                     {paths::join(modelsDir, entries.at(i).file), radios.at(i), QString()});

    // The custom entry starts from the stored file; a stored file that has gone falls back to
    // the base model, while an empty value stays empty.
    const QString defaultPath = paths::join(modelsDir, QStringLiteral("ggml-base.bin"));
    QString customFile = readCustomFile ? readCustomFile(defaultPath) : defaultPath;
    if (!customFile.isEmpty() && !filesystem::fileExists(customFile))
        customFile = defaultPath;
    models.store(customModelKey(), {customFile, radios.at(standardCount), customModelOptions()});

    bool anyStandardModel = false;
    for (int i = 0; i < models.count(); ++i) {
        QObject* radio = models.model(i).radioButton;
        if (i < standardCount) {
            const bool present = filesystem::fileExists(models.model(i).fileName);
            radio->setProperty("enabled", present);
            anyStandardModel = anyStandardModel || present;
        }
        if (radio->property("checked").toBool())
            modelKey = models.key(i);
    }
    return anyStandardModel;
}
