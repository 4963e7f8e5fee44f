#pragma once

#include <QList>
#include <QPair>
#include <QString>

#include <optional>

// One model the user can choose. Its radio is the one at the same index of the model group.
struct WhisperModel {
    QString fileName;
    QString extraOptions;
};

// Model key to model, in the order first stored; keys compare exactly (case counts).
class ModelMap final {
public:
    int count() const { return int(m_entries.size()); }
    const QString& key(int index) const { return m_entries.at(index).first; }
    const WhisperModel& model(int index) const { return m_entries.at(index).second; }
    bool contains(const QString& key) const { return indexOf(key) >= 0; }
    // Looking up a key that is not there is a programming error: it throws std::out_of_range.
    WhisperModel& operator[](const QString& key);
    const WhisperModel& operator[](const QString& key) const;
    // Replaces the value in place for a known key, appends otherwise.
    void store(const QString& key, const WhisperModel& model);
    void clear() { m_entries.clear(); }
    // The index of the key, or -1 when it is not there.
    int indexOf(const QString& key) const;

private:
    QList<QPair<QString, WhisperModel>> m_entries;
};

// The fixed part of one catalogue entry.
struct CatalogueEntry {
    QString key;
    QString file;    // file name in the models folder; empty for the custom model
    QString caption; // caption of its radio, also its stored value
    const char* radioName;
};

// The eleven entries in index order; the last is the custom model.
const QList<CatalogueEntry>& catalogueEntries();

inline QString customModelKey() {
    return QStringLiteral("custom");
}
inline QString customModelOptions() {
    return QStringLiteral("--no-fallback");
}

// The custom model's file when none has been stored: the base model's.
QString defaultCustomModelFile(const QString& modelsDir);

// Fills models (replacing what it held) from the models folder. storedCustomFile is the
// stored custom model file; none (never stored) or a file that has gone gives
// defaultCustomModelFile(), an empty value stays empty. Returns the enable pass: which
// standard model files exist, in index order.
QList<bool> buildModelCatalogue(ModelMap& models, const QString& modelsDir,
                                const std::optional<QString>& storedCustomFile);

// The enable pass alone, for the catalogue as it stands: which standard model files exist.
QList<bool> presentStandardModels(const ModelMap& models);

// True only for an existing file, the test a chosen custom model file must pass.
bool isModelFile(const QString& path);
