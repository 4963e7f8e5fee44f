#include "core/transcripts/transcriptjoin.h"

#include <QRegularExpression>

namespace transcriptjoin {

namespace {

// whisper-cli's to_timestamp: hours of two digits or more.
QString clock(qint64 ms, QChar separator) {
    return QString::asprintf("%02lld:%02lld:%02lld%c%03lld", ms / 3600000, ms / 60000 % 60,
                             ms / 1000 % 60, separator.toLatin1(), ms % 1000);
}

// LRC counts minutes without bound, and hundredths.
QString lyricsClock(qint64 ms) {
    return QString::asprintf("%02lld:%02lld.%02lld", ms / 60000, ms / 1000 % 60, ms % 1000 / 10);
}

qint64 clockMs(const QRegularExpressionMatch& match, int first) {
    return ((match.captured(first).toLongLong() * 60 + match.captured(first + 1).toLongLong()) *
                60 +
            match.captured(first + 2).toLongLong()) *
               1000 +
           match.captured(first + 3).toLongLong();
}

const QRegularExpression& printedLinePattern() {
    static const QRegularExpression pattern(
        QStringLiteral("^\\[(\\d{2,}):(\\d\\d):(\\d\\d)\\.(\\d{3}) --> "
                       "(\\d{2,}):(\\d\\d):(\\d\\d)\\.(\\d{3})\\]  (.*)$"));
    return pattern;
}

// The label the recognizer puts before a segment's text when it tells speakers apart.
struct Labelled {
    QString speaker; // "0", "1" or "?"; empty without a label
    QString text;
};

Labelled splitLabel(const QString& text, bool speakerLabels) {
    static const QRegularExpression label(QStringLiteral("^\\(speaker ([^)]*)\\)"));
    if (speakerLabels) {
        const QRegularExpressionMatch match = label.match(text);
        if (match.hasMatch())
            return {match.captured(1), text.mid(match.capturedLength())};
    }
    return {QString(), text};
}

QString escapedForJson(QString text) {
    return text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
        .replace(QLatin1Char('"'), QStringLiteral("\\\""));
}

QString jsonEntry(const PrintedSegment& segment, bool speakerLabels) {
    const Labelled labelled = splitLabel(segment.text, speakerLabels);
    QString entry =
        QStringLiteral("\t\t{\n\t\t\t\"timestamps\": {\n\t\t\t\t\"from\": \"%1\",\n"
                       "\t\t\t\t\"to\": \"%2\"\n\t\t\t},\n\t\t\t\"offsets\": {\n"
                       "\t\t\t\t\"from\": %3,\n\t\t\t\t\"to\": %4\n\t\t\t},\n")
            .arg(clock(segment.startMs, QLatin1Char(',')), clock(segment.endMs, QLatin1Char(',')))
            .arg(segment.startMs)
            .arg(segment.endMs);
    entry +=
        QStringLiteral("\t\t\t\"text\": \"") + escapedForJson(labelled.text) + QLatin1Char('"');
    if (speakerLabels)
        entry += QStringLiteral(",\n\t\t\t\"speaker\": \"") + labelled.speaker + QLatin1Char('"');
    return entry + QStringLiteral("\n\t\t}");
}

QString renderEntry(const QString& extension, int index, const PrintedSegment& segment,
                    bool speakerLabels) {
    const Labelled labelled = splitLabel(segment.text, speakerLabels);
    if (extension == QLatin1String(".srt"))
        return QString::number(index + 1) + QLatin1Char('\n') +
               clock(segment.startMs, QLatin1Char(',')) + QStringLiteral(" --> ") +
               clock(segment.endMs, QLatin1Char(',')) + QLatin1Char('\n') + segment.text +
               QStringLiteral("\n\n");
    if (extension == QLatin1String(".vtt"))
        return clock(segment.startMs, QLatin1Char('.')) + QStringLiteral(" --> ") +
               clock(segment.endMs, QLatin1Char('.')) + QLatin1Char('\n') +
               (speakerLabels ? QStringLiteral("<v Speaker") + labelled.speaker + QLatin1Char('>') +
                                    labelled.text
                              : segment.text) +
               QStringLiteral("\n\n");
    if (extension == QLatin1String(".csv"))
        return QString::number(segment.startMs) + QLatin1Char(',') +
               QString::number(segment.endMs) + QLatin1Char(',') +
               (speakerLabels ? labelled.speaker + QLatin1Char(',') : QString()) +
               QLatin1Char('"') +
               QString(labelled.text).replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
               QStringLiteral("\"\n");
    if (extension == QLatin1String(".lrc"))
        return QLatin1Char('[') + lyricsClock(segment.startMs) + QLatin1Char(']') + segment.text +
               QLatin1Char('\n');
    return segment.text + QLatin1Char('\n'); // .txt
}

// A transcript cut into what comes before its segments, the segments and what follows.
struct Layout {
    QString header;
    QStringList entries;
    QString footer;
};

QStringList linesOf(const QString& text) {
    QStringList lines;
    qsizetype start = 0;
    while (start < text.size()) {
        const qsizetype end = text.indexOf(QLatin1Char('\n'), start);
        const qsizetype next = end < 0 ? text.size() : end + 1;
        lines << text.mid(start, next - start);
        start = next;
    }
    return lines;
}

bool startsSrtEntry(const QStringList& lines, qsizetype i) {
    static const QRegularExpression number(QStringLiteral("^\\d+\\n?$"));
    return i + 1 < lines.size() && number.match(lines[i]).hasMatch() &&
           lines[i + 1].contains(QStringLiteral(" --> "));
}

bool startsEntry(const QString& extension, const QStringList& lines, qsizetype i) {
    static const QRegularExpression vttTime(QStringLiteral("^\\d{2,}:\\d\\d:\\d\\d\\.\\d{3} --> "));
    static const QRegularExpression lrcTime(QStringLiteral("^\\[\\d+:\\d\\d\\.\\d\\d\\]"));
    if (extension == QLatin1String(".srt"))
        return startsSrtEntry(lines, i);
    if (extension == QLatin1String(".vtt"))
        return vttTime.match(lines[i]).hasMatch();
    if (extension == QLatin1String(".lrc"))
        return lrcTime.match(lines[i]).hasMatch();
    if (extension == QLatin1String(".json"))
        return lines[i] == QLatin1String("\t\t{\n");
    if (extension == QLatin1String(".csv"))
        return i > 0;
    return true; // .txt: every line is a segment
}

Layout layoutOf(const QString& extension, const QString& text) {
    Layout layout;
    QStringList lines = linesOf(text);
    if (extension == QLatin1String(".json")) {
        // The array of segments ends at the last line "\t]".
        for (qsizetype i = lines.size() - 1; i >= 0; --i) {
            if (lines[i].startsWith(QLatin1String("\t]"))) {
                layout.footer = lines.mid(i).join(QString());
                lines = lines.mid(0, i);
                break;
            }
        }
    }
    qsizetype i = 0;
    for (; i < lines.size() && !startsEntry(extension, lines, i); ++i)
        layout.header += lines[i];
    for (; i < lines.size(); ++i) {
        if (startsEntry(extension, lines, i) || layout.entries.isEmpty())
            layout.entries << QString();
        layout.entries.last() += lines[i];
    }
    if (extension == QLatin1String(".json"))
        for (QString& entry : layout.entries) {
            // The separator between two objects is the array's, not the entry's.
            while (entry.endsWith(QLatin1Char('\n')) || entry.endsWith(QLatin1Char(',')))
                entry.chop(1);
        }
    return layout;
}

QString shiftClocks(const QString& line, qint64 shiftMs, const QRegularExpression& pattern,
                    QChar separator) {
    QString shifted;
    qsizetype last = 0;
    for (const QRegularExpressionMatch& match : pattern.globalMatch(line)) {
        shifted += line.mid(last, match.capturedStart() - last);
        shifted += clock(clockMs(match, 1) + shiftMs, separator);
        last = match.capturedEnd();
    }
    return shifted + line.mid(last);
}

QString shiftEntry(const QString& extension, const QString& entry, qint64 shiftMs) {
    if (shiftMs == 0 || extension == QLatin1String(".txt"))
        return entry;
    static const QRegularExpression srtClock(
        QStringLiteral("(\\d{2,}):(\\d\\d):(\\d\\d),(\\d{3})"));
    static const QRegularExpression vttClock(
        QStringLiteral("(\\d{2,}):(\\d\\d):(\\d\\d)\\.(\\d{3})"));
    static const QRegularExpression csvTimes(QStringLiteral("^(\\d+),(\\d+),"));
    static const QRegularExpression lrcClock(QStringLiteral("^\\[(\\d+):(\\d\\d)\\.(\\d\\d)\\]"));
    static const QRegularExpression jsonClock(
        QStringLiteral("^(\\t+\"(?:from|to)\": \")(\\d{2,}):(\\d\\d):(\\d\\d),(\\d{3})\""));
    static const QRegularExpression jsonOffset(
        QStringLiteral("^(\\t+\"(?:from|to)\": )(\\d+)(,?\\n?)$"));
    // A token's time by warping, in centiseconds; -1 where there is none.
    static const QRegularExpression jsonWarped(QStringLiteral("^(\\t+\"t_dtw\": )(\\d+)(,?\\n?)$"));
    QStringList lines = linesOf(entry);
    if (extension == QLatin1String(".srt") && lines.size() > 1) {
        lines[1] = shiftClocks(lines[1], shiftMs, srtClock, QLatin1Char(','));
    } else if (extension == QLatin1String(".vtt") && !lines.isEmpty()) {
        lines[0] = shiftClocks(lines[0], shiftMs, vttClock, QLatin1Char('.'));
    } else if (extension == QLatin1String(".csv") && !lines.isEmpty()) {
        const QRegularExpressionMatch match = csvTimes.match(lines[0]);
        if (match.hasMatch())
            lines[0] = QString::number(match.captured(1).toLongLong() + shiftMs) +
                       QLatin1Char(',') +
                       QString::number(match.captured(2).toLongLong() + shiftMs) +
                       QLatin1Char(',') + lines[0].mid(match.capturedEnd());
    } else if (extension == QLatin1String(".lrc") && !lines.isEmpty()) {
        const QRegularExpressionMatch match = lrcClock.match(lines[0]);
        if (match.hasMatch()) {
            const qint64 ms =
                (match.captured(1).toLongLong() * 60 + match.captured(2).toLongLong()) * 1000 +
                match.captured(3).toLongLong() * 10;
            lines[0] = QLatin1Char('[') + lyricsClock(ms + shiftMs) + QLatin1Char(']') +
                       lines[0].mid(match.capturedEnd());
        }
    } else if (extension == QLatin1String(".json")) {
        for (QString& line : lines) {
            if (const QRegularExpressionMatch match = jsonClock.match(line); match.hasMatch())
                line = match.captured(1) + clock(clockMs(match, 2) + shiftMs, QLatin1Char(',')) +
                       QLatin1Char('"') + line.mid(match.capturedEnd());
            else if (const QRegularExpressionMatch offset = jsonOffset.match(line);
                     offset.hasMatch())
                line = offset.captured(1) +
                       QString::number(offset.captured(2).toLongLong() + shiftMs) +
                       offset.captured(3);
            else if (const QRegularExpressionMatch warped = jsonWarped.match(line);
                     warped.hasMatch())
                line = warped.captured(1) +
                       QString::number(warped.captured(2).toLongLong() + qRound64(shiftMs / 10.0)) +
                       warped.captured(3);
        }
    }
    return lines.join(QString());
}

QString renumbered(const QString& entry, int number) {
    const qsizetype end = entry.indexOf(QLatin1Char('\n'));
    return QString::number(number) + (end < 0 ? QString() : entry.mid(end));
}

} // namespace

QList<PrintedSegment> printedSegments(const QByteArray& standardOutput) {
    QList<PrintedSegment> segments;
    const QString text = QString::fromUtf8(standardOutput);
    for (const QString& line : linesOf(text)) {
        if (!line.endsWith(QLatin1Char('\n')))
            break; // cut short: the run ended while printing it
        QString content = line.chopped(1);
        if (content.endsWith(QLatin1Char('\r')))
            content.chop(1);
        const QRegularExpressionMatch match = printedLinePattern().match(content);
        if (match.hasMatch())
            segments.append({clockMs(match, 1), clockMs(match, 5), match.captured(9)});
    }
    return segments;
}

QList<TimedSegment> timedSegments(const QList<PrintedSegment>& segments, bool speakerLabels) {
    QList<TimedSegment> timed;
    for (const PrintedSegment& segment : segments) {
        const Labelled labelled = splitLabel(segment.text, speakerLabels);
        timed.append({segment.startMs, segment.endMs, labelled.text, labelled.speaker, {}});
    }
    return timed;
}

QList<PrintedSegment> shifted(QList<PrintedSegment> segments, qint64 shiftMs) {
    for (PrintedSegment& segment : segments) {
        segment.startMs += shiftMs;
        segment.endMs += shiftMs;
    }
    return segments;
}

QByteArray printedLine(const PrintedSegment& segment) {
    return (QLatin1Char('[') + clock(segment.startMs, QLatin1Char('.')) + QStringLiteral(" --> ") +
            clock(segment.endMs, QLatin1Char('.')) + QStringLiteral("]  ") + segment.text +
            QLatin1Char('\n'))
        .toUtf8();
}

QString render(const QString& extension, const QList<PrintedSegment>& segments,
               bool speakerLabels) {
    if (extension == QLatin1String(".json")) {
        QStringList entries;
        for (const PrintedSegment& segment : segments)
            entries << jsonEntry(segment, speakerLabels);
        return QStringLiteral("{\n\t\"transcription\": [\n") +
               (entries.isEmpty() ? QString()
                                  : entries.join(QStringLiteral(",\n")) + QLatin1Char('\n')) +
               QStringLiteral("\t]\n}\n");
    }
    QString text;
    if (extension == QLatin1String(".vtt"))
        text = QStringLiteral("WEBVTT\n\n");
    else if (extension == QLatin1String(".csv"))
        text = speakerLabels ? QStringLiteral("start,end,speaker,text\n")
                             : QStringLiteral("start,end,text\n");
    else if (extension == QLatin1String(".lrc"))
        text = QStringLiteral("[by:whisper.cpp]\n");
    for (int i = 0; i < segments.size(); ++i)
        text += renderEntry(extension, i, segments[i], speakerLabels);
    return text;
}

QString join(const QString& extension, const QList<Part>& parts) {
    if (parts.isEmpty())
        return QString();
    QStringList entries;
    for (const Part& part : parts)
        for (const QString& entry : layoutOf(extension, part.text).entries)
            entries << shiftEntry(extension, entry, part.shiftMs);
    const Layout frame = layoutOf(extension, parts.last().text);
    if (extension == QLatin1String(".srt"))
        for (int i = 0; i < entries.size(); ++i)
            entries[i] = renumbered(entries[i], i + 1);
    if (extension == QLatin1String(".json"))
        return frame.header +
               (entries.isEmpty() ? QString()
                                  : entries.join(QStringLiteral(",\n")) + QLatin1Char('\n')) +
               frame.footer;
    return frame.header + entries.join(QString()) + frame.footer;
}

} // namespace transcriptjoin
