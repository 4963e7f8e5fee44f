#include "core/jobs/subtitledvideo.h"

#include "platform/filesystem.h"
#include "platform/paths.h"

#include <QRegularExpression>

namespace subtitledvideo {

namespace {

QString extensionOf(const QString& path) {
    const QString name = paths::fileName(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot).toLower();
}

QString escaped(const QString& text, const QString& special) {
    QString result;
    for (const QChar c : text) {
        if (special.contains(c))
            result += QLatin1Char('\\');
        result += c;
    }
    return result;
}

// Complete lines of a stream read in pieces; the rest waits in partial.
QList<QByteArray> completeLines(QByteArray& partial, const QByteArray& bytes) {
    partial += bytes;
    QList<QByteArray> lines;
    qsizetype start = 0;
    for (qsizetype end; (end = partial.indexOf('\n', start)) >= 0; start = end + 1)
        lines << partial.mid(start, end - start).trimmed();
    partial = partial.mid(start).right(64 * 1024);
    return lines;
}

} // namespace

QString outputFor(const QString& transcriptPath, const QString& videoPath) {
    return paths::join(paths::directoryOf(videoPath),
                       paths::fileNameWithoutExtension(transcriptPath) +
                           QStringLiteral("-subtitled") + extensionOf(videoPath));
}

PartialName partialFor(const QString& outputPath) {
    const QString name = paths::fileName(outputPath);
    const QString extension = extensionOf(outputPath);
    return {paths::directoryOf(outputPath),
            name.left(name.size() - extension.size()) + QStringLiteral(".part"), extension};
}

QString sourceFor(const QString& transcriptPath, Mode mode, const QString& outputPath) {
    const QString ass =
        paths::join(paths::directoryOf(transcriptPath),
                    paths::fileNameWithoutExtension(transcriptPath) + QStringLiteral(".ass"));
    const bool takesAss = mode == Mode::BurnIn || extensionOf(outputPath) == QLatin1String(".mkv");
    return takesAss && filesystem::fileExists(ass) ? ass : transcriptPath;
}

QString trackCodec(const QString& outputPath, const QString& subtitleExtension) {
    const QString container = extensionOf(outputPath);
    if (container == QLatin1String(".mp4") || container == QLatin1String(".m4v") ||
        container == QLatin1String(".mov"))
        return QStringLiteral("mov_text");
    if (container == QLatin1String(".mkv"))
        return subtitleExtension.toLower() == QLatin1String(".ass") ? QStringLiteral("ass")
                                                                    : QStringLiteral("srt");
    if (container == QLatin1String(".webm"))
        return QStringLiteral("webvtt");
    return QString();
}

QString filterValue(const QString& subtitlePath) {
    // The option's value first ('\'', ':' and '\\' end or change it), then the filter graph
    // (which also takes '[', ']', ',' and ';' for itself).
    const QString value = escaped(subtitlePath, QStringLiteral("\\':"));
    return escaped(value, QStringLiteral("\\'[],;"));
}

QStringList arguments(Mode mode, const QString& videoPath, const QString& subtitlePath,
                      const QString& partialPath) {
    QStringList args = {QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"),
                        QStringLiteral("-y"), QStringLiteral("-i"), videoPath};
    if (mode == Mode::Track) {
        args << QStringLiteral("-i") << subtitlePath << QStringLiteral("-map")
             << QStringLiteral("0:v") << QStringLiteral("-map") << QStringLiteral("0:a?")
             << QStringLiteral("-map") << QStringLiteral("1:0") << QStringLiteral("-c")
             << QStringLiteral("copy") << QStringLiteral("-c:s")
             << trackCodec(partialPath, extensionOf(subtitlePath));
    } else {
        args << QStringLiteral("-map") << QStringLiteral("0:v:0") << QStringLiteral("-map")
             << QStringLiteral("0:a?") << QStringLiteral("-vf")
             << QStringLiteral("subtitles=filename=") + filterValue(subtitlePath)
             << QStringLiteral("-c:a") << QStringLiteral("copy");
    }
    args << QStringLiteral("-progress") << QStringLiteral("pipe:1") << QStringLiteral("-nostats")
         << partialPath;
    return args;
}

void Progress::feedProgress(const QByteArray& bytes) {
    for (const QByteArray& line : completeLines(m_progressPartial, bytes)) {
        // ffmpeg 5 gives microseconds under both names.
        if (line.startsWith("out_time_us=") || line.startsWith("out_time_ms=")) {
            bool ok = false;
            const qint64 us = line.mid(line.indexOf('=') + 1).toLongLong(&ok);
            if (ok && us >= 0)
                m_doneMs = us / 1000;
        } else if (line == "progress=end") {
            m_ended = true;
        }
    }
}

void Progress::feedLog(const QByteArray& bytes) {
    static const QRegularExpression duration(
        QStringLiteral(R"(Duration: (\d+):(\d\d):(\d\d(?:\.\d+)?))"));
    for (const QByteArray& line : completeLines(m_logPartial, bytes)) {
        if (m_durationMs)
            return;
        const QRegularExpressionMatch match = duration.match(QString::fromUtf8(line));
        if (match.hasMatch())
            m_durationMs =
                (match.captured(1).toLongLong() * 3600 + match.captured(2).toLongLong() * 60) *
                    1000 +
                qRound64(match.captured(3).toDouble() * 1000);
    }
}

std::optional<int> Progress::percent() const {
    if (!m_durationMs || *m_durationMs <= 0)
        return std::nullopt;
    return int(qBound(qint64(0), m_doneMs * 100 / *m_durationMs, qint64(100)));
}

std::optional<qint64> Progress::remainingMs(qint64 elapsedMs) const {
    if (!m_durationMs || m_doneMs <= 0)
        return std::nullopt;
    const qint64 left = qMax<qint64>(0, *m_durationMs - m_doneMs);
    return qint64(double(elapsedMs) * double(left) / double(m_doneMs));
}

} // namespace subtitledvideo
