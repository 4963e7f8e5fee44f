#include "core/jobs/subtitlefiles.h"

#include "core/transcripts/recognizerjson.h"
#include "platform/filesystem.h"

#include <QFile>
#include <QSaveFile>

TranscriptFormats SubtitleJob::programFormats(const TranscriptFormats& requested,
                                              const SubtitleRules& rules) {
    TranscriptFormats formats;
    formats.srt = requested.srt && rules.enabled;
    formats.vtt = requested.vtt && rules.enabled;
    formats.ass = requested.ass;
    formats.karaoke = requested.karaoke;
    return formats;
}

namespace subtitlefiles {

QStringList write(const QString& tempBase, const SubtitleJob& job) {
    if (!job.formats.any())
        return {};
    const QString jsonFile = tempBase + QStringLiteral(".json");
    QFile json(jsonFile);
    if (!json.open(QIODevice::ReadOnly))
        return {QStringLiteral("The recognizer wrote no JSON to make the subtitles from")};
    const RecognizedTranscript transcript = recognizerjson::parse(json.readAll(), job.dtw);
    json.close();
    if (!job.keepJson)
        filesystem::deleteFile(jsonFile);
    if (!transcript.valid)
        return {QStringLiteral("The recognizer's JSON could not be read")};
    const QList<SubtitleCue> cues = subtitlerules::cues(transcript.segments, job.rules);
    QStringList problems;
    for (const TranscriptFormat& format : kTranscriptFormats) {
        if (!(job.formats.*format.requested) || !format.write)
            continue;
        QSaveFile file(tempBase + QLatin1String(format.extension));
        if (!file.open(QIODevice::WriteOnly) || file.write(format.write(cues)) < 0 ||
            !file.commit())
            problems << QStringLiteral("The %1 transcript could not be written: %2")
                            .arg(QLatin1String(format.label), file.errorString());
    }
    return problems;
}

} // namespace subtitlefiles
