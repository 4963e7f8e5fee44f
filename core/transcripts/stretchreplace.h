#pragma once

#include "core/transcripts/timedtext.h"
#include "core/transcripts/transcriptentry.h"

#include <QList>

// Transcribing a stretch of a recording again: the time range to give the recognizer, and
// the segments with those of the stretch replaced by the new ones.
namespace stretchreplace {

struct Range {
    qint64 fromMs = 0;
    qint64 toMs = 0;
};

// How far past the last segment of a recording a stretch that ends it reaches.
inline constexpr qint64 kTailMs = 1000;

// Rows first..last widened to the pauses around them: from the middle of the silence before
// the first (the recording's start for the first row) to the middle of the silence after the
// last (kTailMs past it for the last row), so that no word at the edges is cut.
Range widenedToPauses(const QList<TranscriptEntry>& entries, int first, int last);

// The cues as entries, their lines joined by "\n".
QList<TranscriptEntry> entriesOf(const QList<SubtitleCue>& cues);

// entries with rows first..last replaced by fresh, whose times (and their words' times) are
// shifted by shiftMs, then kept within range: a fresh segment wholly outside it is dropped,
// one that reaches over its edge is cut there. The rows outside the stretch stay as they are.
QList<TranscriptEntry> replaced(const QList<TranscriptEntry>& entries, int first, int last,
                                const QList<TranscriptEntry>& fresh, qint64 shiftMs,
                                const Range& range);

} // namespace stretchreplace
