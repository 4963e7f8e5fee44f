#pragma once

#include "core/recognizeroptions.h"

#include <QString>
#include <QStringList>

// Where the transcripts and the raw log of a media file go: beside it (outputBase as the
// media loading computed it), or under the same name in the chosen output folder.
QString transcriptBase(const QString& outputBase, const QString& outputDirectory);

// What keeps a job with these options from starting, as log lines that say why and what to
// do; empty when nothing does. Checked at the start of every job, since a folder or a model
// may come and go between jobs.
QStringList jobStartProblems(const RecognizerOptions& options, const QString& modelsDir);

namespace jobtexts {
inline QString notStartedStatus() {
    return QStringLiteral("Transcription could not start");
}
inline QString monoDiarization() {
    return QStringLiteral("Speaker diarization needs a stereo recording with one speaker per "
                          "channel; this file is mono, so speakers will not be told apart.");
}
} // namespace jobtexts
