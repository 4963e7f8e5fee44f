#include "core/transcripts/transcriptmedia.h"

#include "core/models/languages.h"
#include "core/transcripts/transcriptfileformat.h"
#include "platform/paths.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace {

// The media extensions of the open dialog first, then others people often load.
const char* const kMediaExtensions[] = {"wav", "mp3",  "m4a",  "webm", "mp4", "mpeg4", "m4v",
                                        "ogg", "opus", "flac", "aac",  "mkv", "mov",   "avi"};

QStringList mediaBases(const QString& transcriptBase) {
    QStringList bases;
    const qsizetype dash = transcriptBase.lastIndexOf(QLatin1Char('-'));
    if (dash > 0) {
        const QString code = transcriptBase.mid(dash + 1);
        for (const Language& language : kLanguages)
            if (language.code == code)
                bases << transcriptBase.left(dash);
    }
    bases << transcriptBase;
    return bases;
}

bool isTranscriptOrLog(const QString& fileName) {
    for (const TranscriptFileInfo& info : kTranscriptFiles)
        if (fileName.endsWith(QLatin1String(info.suffix), Qt::CaseInsensitive))
            return true;
    return fileName.endsWith(QLatin1String(".json"), Qt::CaseInsensitive);
}

int preference(const QString& extension) {
    int rank = 0;
    for (const char* known : kMediaExtensions) {
        if (extension.compare(QLatin1String(known), Qt::CaseInsensitive) == 0)
            return rank;
        ++rank;
    }
    return rank;
}

} // namespace

QString findMediaForTranscript(const QString& transcriptPath) {
    const QFileInfo transcript(transcriptPath);
    const QString name = transcript.fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString transcriptBase = dot < 0 ? name : name.left(dot);
    const QStringList files = transcript.dir().entryList(QDir::Files | QDir::Readable);
    for (const QString& base : mediaBases(transcriptBase)) {
        QString best;
        int bestRank = 0;
        for (const QString& file : files) {
            if (!file.startsWith(base + QLatin1Char('.')) || isTranscriptOrLog(file))
                continue;
            const QString extension = file.mid(base.size() + 1);
            if (extension.contains(QLatin1Char('.')))
                continue;
            const int rank = preference(extension);
            if (best.isEmpty() || rank < bestRank) {
                best = file;
                bestRank = rank;
            }
        }
        if (!best.isEmpty())
            return paths::join(QDir::toNativeSeparators(transcript.absolutePath()), best);
    }
    return {};
}
