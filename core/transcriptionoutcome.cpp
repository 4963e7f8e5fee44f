#include "core/transcriptionoutcome.h"

#include "core/recognizermemory.h"
#include "platform/filesystem.h"
#include "platform/paths.h"

#include <QFile>
#include <QFileInfo>

namespace {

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
    for (const TranscriptFormat& format : kTranscriptFormats) {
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

QStringList TranscriptionResult::logLines() const {
    using namespace outcometexts;
    switch (outcome) {
    case Outcome::Ready:
        return {transcribed()};
    case Outcome::MissingTranscripts:
        return problems + QStringList{incomplete()};
    case Outcome::Halted:
        return {QString(), halted()};
    case Outcome::Errors:
        return {errors(), errorLine, QString(), utf8Note()};
    case Outcome::ExitCode:
        return {QStringLiteral("The transcription program ended with exit code %1").arg(exitCode)};
    case Outcome::Crashed:
        return {QStringLiteral("The transcription program ended abnormally (%1)").arg(exitCode)};
    case Outcome::OutOfMemory:
        return {recognizermemory::outOfMemoryText()};
    case Outcome::FailedToStart:
        break;
    }
    return {};
}

QString TranscriptionResult::statusText() const {
    using namespace outcometexts;
    switch (outcome) {
    case Outcome::Ready:
        return ready();
    case Outcome::MissingTranscripts:
        return incompleteStatus();
    case Outcome::Halted:
        return haltedStatus();
    case Outcome::Errors:
        return errorsStatus();
    case Outcome::ExitCode:
    case Outcome::Crashed:
    case Outcome::OutOfMemory:
    case Outcome::FailedToStart:
        break;
    }
    return failedStatus();
}

TranscriptionResult concludeTranscription(int status, bool crashed, const QString& errorLine,
                                          const TranscriptFormats& formats, const QString& tempBase,
                                          const QString& finalBase, bool outOfMemory) {
    using Outcome = TranscriptionResult::Outcome;
    TranscriptionResult result;
    result.exitCode = status;
    if (outOfMemory) {
        result.outcome = Outcome::OutOfMemory;
        return result;
    }
    if (crashed) {
        result.outcome = Outcome::Crashed;
        return result;
    }
    switch (status) {
    case 0:
        result.problems = placeTranscripts(formats, tempBase, finalBase);
        result.outcome = result.problems.isEmpty() ? Outcome::Ready : Outcome::MissingTranscripts;
        break;
    case 2:
        result.outcome = Outcome::Halted;
        break;
    case 3:
        result.outcome = Outcome::Errors;
        result.errorLine = errorLine;
        break;
    default:
        result.outcome = Outcome::ExitCode;
        break;
    }
    return result;
}
