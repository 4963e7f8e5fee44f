#pragma once

#include <QString>
#include <QStringList>

class IniStore;

// The choices the window saved at its last close, as the window would restore them.
struct SavedChoices {
    QString languageCode;    // from the stored caption; "it" when it names no language
    QString modelKey;        // a catalogue key, or "custom" with customModelFile
    QString customModelFile; // only with "custom"
    QStringList formats;     // "txt", "srt", "vtt": those whose box was checked
};

// Reads them without writing anything. A stored caption that names no radio, or a custom
// model whose file has gone, leaves what the window shows after such a restore: Italian and
// the Tiny model, which the window's design checks.
SavedChoices readSavedChoices(const IniStore& settings);
