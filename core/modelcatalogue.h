#pragma once

#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>

#include <functional>

// One model the user can choose.
struct WhisperModel {
    QString fileName;
    // The radio that selects this model (not owned). Kept as a QObject so the catalogue needs
    // no widgets: its "checked" and "enabled" properties are all it uses.
    QPointer<QObject> radioButton;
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

private:
    int indexOf(const QString& key) const;
    QList<QPair<QString, WhisperModel>> m_entries;
};

// The fixed part of one catalogue entry.
struct CatalogueEntry {
    QString key;
    QString file;    // file name in the models folder; empty for the custom model
    QString caption; // caption of its radio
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

// Fills models (replacing what it held) from the models folder; radios holds the eleven radios
// in index order. readCustomFile is asked for the stored custom model file with the default
// path (the base model's file) as its default. Enables the standard radios whose file exists
// and sets modelKey from the checked radio. Returns false when no standard model file exists.
bool buildModelCatalogue(ModelMap& models, const QString& modelsDir, const QList<QObject*>& radios,
                         const std::function<QString(const QString&)>& readCustomFile,
                         QString& modelKey);
