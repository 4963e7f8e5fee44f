#pragma once

#include <QString>
#include <QStringList>

// Which transcripts a job asked for.
struct TranscriptFormats {
    bool srt = false;
    bool vtt = false;
    bool txt = false;
};

// What the window reports when a run has ended.
struct TranscriptionOutcome {
    QStringList logLines;
    QString statusText;
    bool succeeded = false;
};

namespace outcometexts {
inline QString transcribed() {
    return QStringLiteral("Your file has been transcribed");
}
inline QString ready() {
    return QStringLiteral("Transcriptions ready");
}
inline QString halted() {
    return QStringLiteral("Transcription halted");
}
inline QString haltedStatus() {
    return QStringLiteral("Transcription has been halted");
}
inline QString errors() {
    return QStringLiteral("There were errors processing your file");
}
inline QString errorsStatus() {
    return QStringLiteral("File could not be transcribed");
}
inline QString utf8Note() {
    return QStringLiteral("N.B. Although this may not be the case, please note that the current "
                          "version is not able to process files with UTF8 characters in the "
                          "name.");
}
inline QString incomplete() {
    return QStringLiteral("Your file could not be fully transcribed");
}
inline QString incompleteStatus() {
    return QStringLiteral("Transcription failed: transcripts are missing");
}
inline QString failedStatus() {
    return QStringLiteral("Transcription failed");
}
} // namespace outcometexts

// Ends a run with the given status: after status 0 each requested transcript is moved from
// tempBase + ext next to the media file as finalBase + ext. A final transcript is replaced
// only by a new one that exists, so a format the recognizer did not write never costs the
// user the old file; such a format turns the outcome into a failure.
TranscriptionOutcome concludeTranscription(int status, bool crashed, const QString& errorLine,
                                           const TranscriptFormats& formats,
                                           const QString& tempBase, const QString& finalBase);
