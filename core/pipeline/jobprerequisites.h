#pragma once

#include "core/pipeline/transcriptionpipeline.h"

#include <QString>
#include <QStringList>

// What keeps a job with these choices from starting (no transcript format chosen, an output
// folder that is missing, not writable or full, a voice activity model that is missing), as
// log lines that say why and what
// to do; empty when nothing does. Checked at the start of every job, since a folder or a
// model may come and go between jobs. With no output folder chosen the transcripts go to the
// media file's folder, when given, which must then be writable: the file may have been
// loaded while another folder was chosen.
QStringList jobStartProblems(const TranscriptionChoices& choices,
                             const QString& mediaFolder = QString());

// A model that cannot translate (the large-v3-turbo models) with "translate" on: the
// recognizer would take the option and give a transcript in the language spoken, or worse,
// without a word. The job runs without translating instead; the returned warning (empty
// when nothing changed) says so, for the log and the standard error.
QString dropUntranslatable(TranscriptionChoices& choices);

// Files at least this long get the time a job is expected to take, from the speed check.
inline constexpr double kLongFileSeconds = 300;

// "Small: about 14 min for this file" for a long file and a model checked on this machine
// (records: the speed checks' file); empty otherwise.
QString expectedTimeNote(const QString& modelFile, double mediaSeconds, const QString& records);

// True when a converted WAV holds the same sound in both channels, so that diarization,
// which compares them, cannot tell the speakers apart.
bool isMonoRecording(const QString& wavFile);

namespace jobtexts {
inline QString notStartedStatus() {
    return QStringLiteral("Transcription could not start");
}
inline QString noFormat() {
    return QStringLiteral("No transcript format is chosen, so there would be nothing to write: "
                          "choose at least one format.");
}
inline QString mediaFolderNotWritable() {
    return QStringLiteral("The folder containing your media file is not writable");
}
// The end of a sentence about a folder that could be written to but has no room.
inline QString diskFull() {
    return QStringLiteral("its disk is full");
}
inline QString monoDiarization() {
    return QStringLiteral("Speaker diarization needs a stereo recording with one speaker per "
                          "channel; this file is mono, so speakers will not be told apart.");
}
} // namespace jobtexts
