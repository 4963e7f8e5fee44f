#pragma once

#include "core/transcripts/transcriptentry.h"

#include <QList>
#include <QString>
#include <QStringList>

// The readers of the transcript formats. Each works on the decoded file content and its
// lines, keeps every segment it can read, and says in problems what it skipped or found
// amiss (one short phrase each); it never fails as a whole.
namespace transcriptparsers {

// A line of the content: where it starts and how long it is without its line end.
struct Line {
    qsizetype start = 0;
    qsizetype length = 0;
    qsizetype end() const { return start + length; }
};

struct Result {
    QList<TranscriptEntry> entries;
    QStringList problems;
};

// Lines end at "\n"; a "\r" before it belongs to the line end. A last line without a line
// end counts when it is not empty.
QList<Line> splitLines(const QString& content);

Result parseSrt(const QString& content, const QList<Line>& lines);
Result parseVtt(const QString& content, const QList<Line>& lines);
Result parseTxt(const QString& content, const QList<Line>& lines);
Result parseLrc(const QString& content, const QList<Line>& lines);
Result parseCsv(const QString& content, const QList<Line>& lines);
// The Dialogue events of an ASS file: override blocks ("{\\b1}") are not text, "\\N" breaks
// a line, and karaoke times ("{\\k25}") become the words' times.
Result parseAss(const QString& content, const QList<Line>& lines);

// An ASS event's text as shown, and its words when it holds karaoke times; startMs is the
// event's start, from which the karaoke times count.
QString assShownText(QStringView text, qint64 startMs, QList<TimedWord>* words = nullptr);
// A text as an ASS event holds it.
QString assEncodedText(const QString& text);

// The CSV text field as the recognizer writes it: backslash before '"' and '\'.
QString escapeCsvText(const QString& text);
QString unescapeCsvText(QStringView text);

} // namespace transcriptparsers
