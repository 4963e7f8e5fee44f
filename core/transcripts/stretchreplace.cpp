#include "core/transcripts/stretchreplace.h"

#include <algorithm>

namespace stretchreplace {

Range widenedToPauses(const QList<TranscriptEntry>& entries, int first, int last) {
    Range range;
    if (entries.isEmpty() || first < 0 || last < first || last >= entries.size())
        return range;
    const TranscriptEntry& start = entries.at(first);
    const TranscriptEntry& end = entries.at(last);
    const qint64 startMs = std::max<qint64>(0, start.startMs);
    const qint64 endMs = std::max(startMs, end.endMs);
    range.fromMs = first > 0 ? std::min(startMs, (entries.at(first - 1).endMs + startMs) / 2) : 0;
    range.toMs = last + 1 < entries.size()
                     ? std::max(endMs, (endMs + entries.at(last + 1).startMs) / 2)
                     : endMs + kTailMs;
    return range;
}

QList<TranscriptEntry> entriesOf(const QList<SubtitleCue>& cues) {
    QList<TranscriptEntry> entries;
    for (const SubtitleCue& cue : cues) {
        TranscriptEntry entry;
        entry.startMs = cue.startMs;
        entry.endMs = cue.endMs;
        entry.speaker = cue.speaker;
        entry.text = cue.text();
        entry.words = cue.words;
        entries << entry;
    }
    return entries;
}

QList<TranscriptEntry> replaced(const QList<TranscriptEntry>& entries, int first, int last,
                                const QList<TranscriptEntry>& fresh, qint64 shiftMs,
                                const Range& range) {
    QList<TranscriptEntry> out = entries.mid(0, first);
    for (TranscriptEntry entry : fresh) {
        entry.startMs += shiftMs;
        entry.endMs += shiftMs;
        if (entry.endMs <= range.fromMs || entry.startMs >= range.toMs)
            continue;
        entry.startMs = std::max(entry.startMs, range.fromMs);
        entry.endMs = std::min(entry.endMs, range.toMs);
        for (TimedWord& word : entry.words) {
            word.startMs = std::clamp(word.startMs + shiftMs, entry.startMs, entry.endMs);
            word.endMs = std::clamp(word.endMs + shiftMs, word.startMs, entry.endMs);
        }
        // The file's layout of the old rows does not hold a new one.
        entry.textStart = 0;
        entry.textLength = 0;
        out << entry;
    }
    out << entries.mid(last + 1);
    return out;
}

} // namespace stretchreplace
