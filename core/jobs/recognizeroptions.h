#pragma once

#include <QString>
#include <QStringList>

class IniStore;
struct TranscriptionChoices;

// The recognizer options of the settings window, beyond the main window's own choices.
struct RecognizerOptions {
    int threads = 0; // 0: the automatic rule
    bool voiceActivityDetection = false;
    bool avoidRepetition = false;
    int maxLineLength = 0; // characters per subtitle line; 0: no limit
    bool json = false;
    bool csv = false;
    bool lrc = false;
    bool docx = false;
    bool odt = false;
    bool pdf = false;
    bool html = false;
    bool documentTimes = true;    // the documents show each paragraph's start time
    bool documentSpeakers = true; // and its speaker, where diarization labelled them
    QString outputDirectory;      // empty: next to the media file
    bool openFolderWhenDone = false;

    bool operator==(const RecognizerOptions& other) const;
    bool operator!=(const RecognizerOptions& other) const { return !(*this == other); }
};

// The recognizer's arguments for a set of options: the list given to the child, and the same
// arguments as the pieces of the argument string shown in the log (each piece starts with a
// blank; paths stand between double quotes).
struct ArgumentParts {
    QStringList list;
    QString text;
};

namespace recognizeroptions {

// The voice activity model, looked for in the models folder.
QString vadModelFileName();
QString vadModelPath(const QString& modelsDir);

// The options' arguments, in the order they follow the formats: voice activity detection,
// the repetition remedy, the line limit. The extra formats are formats like the others.
ArgumentParts argumentParts(const RecognizerOptions& options, const QString& modelsDir);

// Puts the options into a job's choices: the extra formats, the arguments (after any the
// choices hold already), the folder.
void applyTo(TranscriptionChoices& choices, const RecognizerOptions& options,
             const QString& modelsDir);

// Read from the user settings; absent or unreadable values give the defaults.
RecognizerOptions read(const IniStore& store);
// Writes only the keys whose value differs from what the file gives, so that a file keeps its
// bytes until the user changes an option, and a new key is appended when first written.
bool write(IniStore& store, const RecognizerOptions& options);

} // namespace recognizeroptions
