#include "core/transcripts/transcriptdocument.h"

#include "core/transcripts/transcriptparsers.h"

#include <QStringDecoder>

namespace {

const QByteArray kUtf8ByteOrderMark = QByteArrayLiteral("\xEF\xBB\xBF");

} // namespace

TranscriptDocument TranscriptDocument::parse(TranscriptFileFormat format, const QByteArray& bytes) {
    TranscriptDocument document;
    document.m_format = format;
    document.m_byteOrderMark = bytes.startsWith(kUtf8ByteOrderMark);
    const QByteArray body = document.m_byteOrderMark ? bytes.mid(3) : bytes;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    document.m_content = decoder.decode(body);
    if (decoder.hasError())
        document.m_problems << QStringLiteral("bytes that are not UTF-8 (shown as \uFFFD)");
    if (document.m_content.contains(QStringLiteral("\r\n")))
        document.m_lineEnd = QStringLiteral("\r\n");

    using namespace transcriptparsers;
    const QList<Line> lines = splitLines(document.m_content);
    Result result;
    switch (format) {
    case TranscriptFileFormat::Srt:
        result = parseSrt(document.m_content, lines);
        break;
    case TranscriptFileFormat::Vtt:
        result = parseVtt(document.m_content, lines);
        break;
    case TranscriptFileFormat::Txt:
        result = parseTxt(document.m_content, lines);
        break;
    case TranscriptFileFormat::Lrc:
        result = parseLrc(document.m_content, lines);
        break;
    case TranscriptFileFormat::Csv:
        result = parseCsv(document.m_content, lines);
        break;
    }
    document.m_entries = std::move(result.entries);
    document.m_problems += result.problems;
    return document;
}

QString TranscriptDocument::encodedText(const QString& text) const {
    switch (m_format) {
    case TranscriptFileFormat::Srt:
    case TranscriptFileFormat::Vtt: {
        // A blank line would end the cue: empty lines inside the text are dropped.
        QStringList lines = text.split(QLatin1Char('\n'));
        lines.removeIf([](const QString& line) { return line.trimmed().isEmpty(); });
        return lines.join(m_lineEnd);
    }
    case TranscriptFileFormat::Txt:
    case TranscriptFileFormat::Lrc:
        // One segment per line.
        return QString(text).replace(QLatin1Char('\n'), QLatin1Char(' '));
    case TranscriptFileFormat::Csv:
        return transcriptparsers::escapeCsvText(
            QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')));
    }
    return text;
}

QByteArray TranscriptDocument::bytesWithTexts(const QStringList& texts) const {
    QString content;
    content.reserve(m_content.size() + m_content.size() / 8);
    qsizetype copied = 0;
    for (qsizetype i = 0; i < m_entries.size() && i < texts.size(); ++i) {
        const TranscriptEntry& entry = m_entries.at(i);
        if (texts.at(i) == entry.text)
            continue;
        content += QStringView(m_content).mid(copied, entry.textStart - copied);
        QString replacement = encodedText(texts.at(i));
        if (entry.textLength == 0 && !replacement.isEmpty())
            replacement = entry.openBefore + replacement + entry.openAfter;
        content += replacement;
        copied = entry.textStart + entry.textLength;
    }
    content += QStringView(m_content).mid(copied);
    QByteArray bytes = m_byteOrderMark ? kUtf8ByteOrderMark : QByteArray();
    bytes += content.toUtf8();
    return bytes;
}
