/*
 * Builds the list of selectable models from a fixed table and a models folder. The table's order
 * matters throughout: buildModelCatalogue() stores the models in that order, and
 * presentStandardModels() answers by the same index. The custom model comes last in the table, so
 * both treat all the entries before it as standard.
 */
#include "core/models/modelcatalogue.h"

#include "platform/filesystem.h"
#include "platform/paths.h"

#include <stdexcept>

// A linear search; store() keeps the keys unique, so the first match is the only one.
int ModelMap::indexOf(const QString& key) const {
    for (int i = 0; i < count(); ++i)
        if (m_entries.at(i).first == key)
            return i;
    return -1;
}

// Unlike std::map, a miss adds nothing. The reference points into the list, so a later clear() or
// store() of a new key can invalidate it.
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

// Built on first use and shared afterwards. A new standard model has to go before the custom one,
// since callers take the last entry as custom.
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

QString defaultCustomModelFile(const QString& modelsDir) {
    return paths::join(modelsDir, QStringLiteral("ggml-base.bin"));
}

QList<bool> buildModelCatalogue(ModelMap& models, const QString& modelsDir,
                                const std::optional<QString>& storedCustomFile) {
    const QList<CatalogueEntry>& entries = catalogueEntries();
    models.clear();
    // With eleven entries this is 10: indices 0 to 9 are standard, 10 is custom.
    const int standardCount = int(entries.size()) - 1;
    for (int i = 0; i < standardCount; ++i)
        models.store(entries.at(i).key, {paths::join(modelsDir, entries.at(i).file), QString()});

    QString customFile = storedCustomFile.value_or(defaultCustomModelFile(modelsDir));
    // The default is not itself tested: without a ggml-base.bin in the folder, the custom model
    // still names that path.
    if (!customFile.isEmpty() && !isModelFile(customFile))
        customFile = defaultCustomModelFile(modelsDir);
    models.store(customModelKey(), {customFile, customModelOptions()});
    return presentStandardModels(models);
}

// Asks the disk at each call, so the answer follows files that come and go while the map stays as
// it is.
QList<bool> presentStandardModels(const ModelMap& models) {
    QList<bool> present;
    const int standardCount = int(catalogueEntries().size()) - 1;
    // The second bound covers a map with fewer entries than the table; an empty map gives an empty
    // list.
    for (int i = 0; i < standardCount && i < models.count(); ++i)
        present << isModelFile(models.model(i).fileName);
    return present;
}

bool isModelFile(const QString& path) {
    return filesystem::fileExists(path);
}
