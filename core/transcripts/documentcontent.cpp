#include "core/transcripts/documentcontent.h"

namespace {

bool isNumber(const QString& text) {
    if (text.isEmpty())
        return false;
    for (const QChar c : text)
        if (!c.isDigit())
            return false;
    return true;
}

// One line of text; control characters, which XML cannot hold, are dropped.
QString joinedText(const QString& text) {
    QString kept;
    kept.reserve(text.size());
    for (const QChar c : text)
        if (c.isSpace() || c.category() != QChar::Other_Control)
            kept += c;
    return kept.simplified();
}

} // namespace

QString DocumentContent::lead(const DocumentParagraph& paragraph) const {
    QString lead;
    if (options.withTimes && paragraph.startMs >= 0)
        lead +=
            QLatin1Char('[') + documentcontent::timeText(paragraph.startMs) + QStringLiteral("] ");
    if (!paragraph.speaker.isEmpty())
        lead += paragraph.speaker + QStringLiteral(": ");
    return lead;
}

namespace documentcontent {

QString speakerName(const QString& label) {
    return isNumber(label) ? QStringLiteral("Speaker %1").arg(label) : label;
}

QString timeText(qint64 ms) {
    const qint64 seconds = qMax<qint64>(0, ms) / 1000;
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

DocumentContent build(const QString& title, const QList<TranscriptEntry>& entries,
                      const QStringList& texts, const DocumentOptions& options) {
    DocumentContent content;
    content.title = title;
    content.options = options;
    qint64 lastEnd = TranscriptEntry::kNoTime;
    QString lastSpeaker;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const TranscriptEntry& entry = entries.at(i);
        const QString text = joinedText(i < texts.size() ? texts.at(i) : entry.text);
        if (text.isEmpty())
            continue;
        const QString speaker = options.withSpeakers ? speakerName(entry.speaker) : QString();
        const bool pause =
            lastEnd >= 0 && entry.startMs >= 0 && entry.startMs - lastEnd >= kPauseMs;
        // A segment that diarization did not label continues the turn it is in.
        const bool newSpeaker = !speaker.isEmpty() && speaker != lastSpeaker;
        if (content.paragraphs.isEmpty() || pause || newSpeaker) {
            DocumentParagraph paragraph;
            paragraph.startMs = entry.startMs;
            paragraph.speaker = speaker.isEmpty() ? lastSpeaker : speaker;
            paragraph.text = text;
            content.paragraphs << paragraph;
        } else {
            content.paragraphs.last().text += QLatin1Char(' ') + text;
        }
        if (!speaker.isEmpty())
            lastSpeaker = speaker;
        if (entry.endMs >= 0)
            lastEnd = entry.endMs;
    }
    return content;
}

} // namespace documentcontent
