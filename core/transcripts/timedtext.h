#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// A word as the recognizer timed it. The text keeps the blank the recognizer put before it
// (" Hello", but "," or "世" with none), so that words join back into the segment's text.
struct TimedWord {
    qint64 startMs = 0;
    qint64 endMs = 0;
    QString text;
};

// One segment of the recognizer's transcript, with its words when it timed them.
struct TimedSegment {
    qint64 startMs = 0;
    qint64 endMs = 0;
    QString text;
    QString speaker; // diarization's "0", "1" or "?"; empty without it
    QList<TimedWord> words;
};

// A subtitle as the program writes it: its lines, and the words they hold.
struct SubtitleCue {
    qint64 startMs = 0;
    qint64 endMs = 0;
    QString speaker;
    QStringList lines;
    QList<TimedWord> words;

    QString text() const { return lines.join(QLatin1Char('\n')); }
};
