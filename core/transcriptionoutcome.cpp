#include "core/transcriptionoutcome.h"

#include "platform/filesystem.h"
#include "platform/paths.h"

#include <QFile>
#include <QFileInfo>

namespace {

struct Format {
    bool TranscriptFormats::*requested;
    const char* extension;
    const char* label;
};

constexpr Format kFormats[] = {
    {&TranscriptFormats::srt, ".srt", "SRT"},
    {&TranscriptFormats::vtt, ".vtt", "VTT"},
    {&TranscriptFormats::txt, ".txt", "TXT"},
};

// A transcript that could not be placed is kept beside its temporary name under the final
// file name, out of reach of the clean-up of the temporary names.
QString keepTranscript(const QString& produced, const QString& destination) {
    const QString folder = paths::directoryOf(produced);
    const QString name = paths::fileName(destination);
    const QString base = paths::fileNameWithoutExtension(destination);
    const QString extension = name.mid(base.size());
    QString kept = paths::join(folder, name);
    for (int n = 1; QFileInfo::exists(kept); ++n)
        kept = paths::join(folder, QStringLiteral("%1 (%2)%3").arg(base).arg(n).arg(extension));
    return QFile::rename(produced, kept) ? kept : produced;
}

// Moves the requested transcripts; returns the log lines of those that could not be placed.
QStringList placeTranscripts(const TranscriptFormats& formats, const QString& tempBase,
                             const QString& finalBase) {
    QStringList problems;
    for (const Format& format : kFormats) {
        if (!(formats.*format.requested))
            continue;
        const QString extension = QLatin1String(format.extension);
        const QString label = QLatin1String(format.label);
        const QString produced = tempBase + extension;
        const QString destination = finalBase + extension;
        if (!filesystem::fileExists(produced)) {
            problems << QStringLiteral("The %1 transcript was not written").arg(label);
            continue;
        }
        QString error;
        if (!filesystem::replaceFile(produced, destination, &error))
            problems << QStringLiteral("The %1 transcript could not be moved to %2: %3; it is "
                                       "kept as %4")
                            .arg(label, destination, error, keepTranscript(produced, destination));
    }
    return problems;
}

} // namespace

TranscriptionOutcome concludeTranscription(int status, bool crashed, const QString& errorLine,
                                           const TranscriptFormats& formats,
                                           const QString& tempBase, const QString& finalBase) {
    using namespace outcometexts;
    TranscriptionOutcome outcome;
    if (crashed) {
        outcome.logLines
            << QStringLiteral("The transcription program ended abnormally (%1)").arg(status);
        outcome.statusText = failedStatus();
        return outcome;
    }
    switch (status) {
    case 0: {
        const QStringList problems = placeTranscripts(formats, tempBase, finalBase);
        outcome.succeeded = problems.isEmpty();
        outcome.logLines = problems;
        outcome.logLines << (outcome.succeeded ? transcribed() : incomplete());
        outcome.statusText = outcome.succeeded ? ready() : incompleteStatus();
        break;
    }
    case 2:
        outcome.logLines << QString() << halted();
        outcome.statusText = haltedStatus();
        break;
    case 3:
        outcome.logLines << errors() << errorLine << QString() << utf8Note();
        outcome.statusText = errorsStatus();
        break;
    default:
        outcome.logLines
            << QStringLiteral("The transcription program ended with exit code %1").arg(status);
        outcome.statusText = failedStatus();
        break;
    }
    return outcome;
}
