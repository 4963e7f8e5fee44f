#pragma once

#include "core/transcripts/subtitlerules.h"
#include "core/transcripts/transcriptformats.h"

#include <QString>
#include <QStringList>

#include <optional>

class IniStore;
struct TranscriptionChoices;

// The recognizer options of the settings window, beyond the main window's own choices.
struct RecognizerOptions {
    int threads = 0; // 0: the automatic rule
    bool voiceActivityDetection = false;
    bool avoidRepetition = false;
    // A long recording in pieces cut at its pauses, transcribed side by side.
    bool splitLongRecordings = false;
    // One candidate per step instead of the recognizer's beam search: faster, maybe less
    // accurate.
    bool greedyDecoding = false;
    // The formats written beside the main window's SRT, VTT and TXT, whose switches here
    // stay off (the main window keeps them).
    TranscriptFormats formats;
    bool documentTimes = true;    // the documents show each paragraph's start time
    bool documentSpeakers = true; // and its speaker, where diarization labelled them
    QString outputDirectory; // empty: next to the media file
    bool openFolderWhenDone = false;
    // The subtitle rules (see SubtitleRules), off: the recognizer's own segments.
    bool subtitleRules = true;
    int lineChars = 42;
    int subtitleLines = 2;
    int charsPerSecond = 20;
    int minDurationMs = 1000;
    int maxDurationMs = 7000;
    int minGapMs = 80;
    // Words timed by dynamic time warping (-dtw with the model's preset, and -nfa, without
    // which the recognizer turns it off).
    bool preciseWordTiming = false;
    // Names and terms, given to the recognizer as its initial prompt.
    QString vocabulary;
    // How speakers are told apart when the main window's box asks for them (the captions of
    // speakerkinds), and how many voices the speaker finder looks for (0: it decides).
    QString speakerKind = QStringLiteral("stereo channels");
    int speakerCount = 0;

    bool findsSpeakers() const;

    SubtitleRules rules() const;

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

namespace speakerkinds {
// The stored captions of the two kinds.
inline QString stereoChannels() {
    return QStringLiteral("stereo channels");
}
inline QString findSpeakers() {
    return QStringLiteral("find speakers");
}
// The speaker finder's numbers: automatic, or 2 to 10 voices.
inline constexpr int kFewestSpeakers = 2;
inline constexpr int kMostSpeakers = 10;
} // namespace speakerkinds

namespace recognizeroptions {

// The voice activity model, looked for in the models folder.
QString vadModelFileName();
QString vadModelPath(const QString& modelsDir);

// The options' arguments, in the order they follow the formats: voice activity detection,
// the repetition remedy, the vocabulary, precise word timing (with dtwPreset, the model's
// preset; none: the model has none and its words keep the tokens' times). The extra formats
// are formats like the others.
ArgumentParts argumentParts(const RecognizerOptions& options, const QString& modelsDir,
                            const QString& dtwPreset = QString());

// The recognizer's arguments for a part of the media: -ot from the start (in ms), -d its
// length; nothing for the whole file.
ArgumentParts rangeParts(std::optional<qint64> fromMs, std::optional<qint64> toMs);

// Puts the options into a job's choices: the extra formats, the arguments (after any the
// choices hold already), the folder, and what the program writes from the recognizer's
// full JSON. The choices' model file and formats must be set: the preset and the
// subtitles follow them.
void applyTo(TranscriptionChoices& choices, const RecognizerOptions& options,
             const QString& modelsDir, const QString& modelKey = QString());

// Read from the user settings; absent or unreadable values give the defaults.
RecognizerOptions read(const IniStore& store);
// Writes only the keys whose value differs from what the file gives, so that a file keeps its
// bytes until the user changes an option, and a new key is appended when first written.
bool write(IniStore& store, const RecognizerOptions& options);

} // namespace recognizeroptions
