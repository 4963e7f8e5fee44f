#pragma once

#include "core/transcripts/timedtext.h"

#include <QList>
#include <QString>

// How subtitles are cut into cues and lines. The defaults follow common broadcast subtitle
// guidelines: 42 characters a line, two lines, about 20 characters a second.
struct SubtitleRules {
    bool enabled = true; // off: the recognizer's own segments, one cue each
    int lineChars = 42;
    int lines = 2;
    int maxCharsPerSecond = 20;
    int minDurationMs = 1000;
    int maxDurationMs = 7000;
    int minGapMs = 80;

    bool operator==(const SubtitleRules& other) const;
    bool operator!=(const SubtitleRules& other) const { return !(*this == other); }
};

namespace subtitlerules {

// A silence between two words at least this long always ends a cue.
inline constexpr qint64 kSplittingPauseMs = 1000;
// A silence at least this long is a good place to break, as a comma is.
inline constexpr qint64 kBreakingPauseMs = 250;

// Characters as a reader counts them: one per code point, so a CJK character counts one.
qsizetype characterCount(const QString& text);

// The segments' words as a stream of cues that keep the rules: a cue ends at a speaker
// change, at a long pause and at a sentence end with a pause after it, and a cue that holds more
// than the lines can take or lasts longer than the maximum is split, at a sentence end first, then
// at a comma or a pause, never inside a word. Times are then stretched towards the minimum duration
// and the reading speed into the silence around the cue, and kept the minimum gap apart. A segment
// without words is taken word by word, its times shared out by characters.
QList<SubtitleCue> cues(const QList<TimedSegment>& segments, const SubtitleRules& rules);

// The recognizer's segments as cues, one each, their lines as they are.
QList<SubtitleCue> segmentCues(const QList<TimedSegment>& segments);

// Words on at most rules.lines lines of at most rules.lineChars characters where they fit,
// broken at punctuation or pauses where that keeps the lines near the same length.
QStringList breakLines(const QList<TimedWord>& words, const SubtitleRules& rules);

} // namespace subtitlerules
