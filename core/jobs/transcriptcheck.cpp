#include "core/jobs/transcriptcheck.h"

#include <QRegularExpression>

namespace transcriptcheck {

namespace {

// A partial line longer than this is no segment line worth waiting for.
constexpr qsizetype kMaxPartialLine = 64 * 1024;

// The longest run of letters and digits in the last word of the text: enough to tell a
// transcript cut short, and unaffected by how the formats break lines or escape quotes.
QByteArray lastWord(const QString& text) {
    const QStringList words =
        text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    if (words.isEmpty())
        return QByteArray();
    const QString last = words.last() + QLatin1Char(' ');
    QString longest;
    QString run;
    for (const QChar c : last) {
        if (c.isLetterOrNumber()) {
            run += c;
            continue;
        }
        if (run.size() > longest.size())
            longest = run;
        run.clear();
    }
    return longest.toUtf8();
}

} // namespace

void LastSegmentText::feed(const QByteArray& bytes) {
    QByteArray text = m_partialLine + bytes;
    qsizetype start = 0;
    for (qsizetype end; (end = text.indexOf('\n', start)) >= 0; start = end + 1)
        scanLine(text.mid(start, end - start));
    m_partialLine = text.mid(start).right(kMaxPartialLine);
}

void LastSegmentText::scanLine(const QByteArray& line) {
    static const QRegularExpression segment(QStringLiteral(
        R"(^\[\d+:\d\d:\d\d\.\d\d\d --> \d+:\d\d:\d\d\.\d\d\d\]\s*(?:\(speaker [^)]*\)\s*)?(.*)$)"));
    const QRegularExpressionMatch match = segment.match(QString::fromUtf8(line));
    if (!match.hasMatch())
        return;
    const QString text = match.captured(1).trimmed();
    if (!text.isEmpty())
        m_text = text;
}

QString whyIncomplete(const QString& extension, const QByteArray& content,
                      const QString& lastSegmentText) {
    if (extension == QLatin1String(".vtt") && !content.startsWith("WEBVTT") &&
        !content.startsWith("\xEF\xBB\xBFWEBVTT"))
        return QStringLiteral("it has no WEBVTT header");
    const QByteArray word = lastWord(lastSegmentText);
    if (word.isEmpty())
        return QString();
    if (content.trimmed().isEmpty() ||
        (extension == QLatin1String(".vtt") && content.trimmed() == "WEBVTT"))
        return QStringLiteral("it is empty, although the recognizer printed text");
    if (!content.contains(word))
        return QStringLiteral("it ends before the last text the recognizer printed");
    return QString();
}

} // namespace transcriptcheck
