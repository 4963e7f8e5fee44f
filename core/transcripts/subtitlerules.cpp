#include "core/transcripts/subtitlerules.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>

bool SubtitleRules::operator==(const SubtitleRules& other) const {
    return enabled == other.enabled && lineChars == other.lineChars && lines == other.lines &&
           maxCharsPerSecond == other.maxCharsPerSecond && minDurationMs == other.minDurationMs &&
           maxDurationMs == other.maxDurationMs && minGapMs == other.minGapMs;
}

namespace subtitlerules {

namespace {

using Words = QList<TimedWord>;

// How good a place for a break the end of a word is.
enum Priority { Plain = 0, Pause = 1, Comma = 2, SentenceEnd = 3 };

QString trailingPunctuationOf(const QString& text) {
    // Closing quotes and brackets stand after the mark that ends the sentence.
    static const QRegularExpression closing(QStringLiteral("[\"'\\)\\]»”’」』]+$"));
    QString t = text.trimmed();
    t.remove(closing);
    return t.right(1);
}

Priority punctuationAfter(const TimedWord& word) {
    const QString last = trailingPunctuationOf(word.text);
    if (last.isEmpty())
        return Plain;
    if (QStringLiteral(".!?…。！？").contains(last))
        return SentenceEnd;
    if (QStringLiteral(",;:、，；：-–—").contains(last))
        return Comma;
    return Plain;
}

// The priority of a break between words.at(k - 1) and words.at(k).
Priority breakPriority(const Words& words, qsizetype k) {
    const Priority punctuation = punctuationAfter(words.at(k - 1));
    if (punctuation != Plain)
        return punctuation;
    return words.at(k).startMs - words.at(k - 1).endMs >= kBreakingPauseMs ? Pause : Plain;
}

QString joined(const Words& words, qsizetype from, qsizetype to) {
    QString text;
    for (qsizetype i = from; i < to; ++i)
        text += words.at(i).text;
    return text.trimmed();
}

qsizetype length(const Words& words, qsizetype from, qsizetype to) {
    return characterCount(joined(words, from, to));
}

// The lines a greedy fill needs: as few as any way of breaking them needs.
int linesNeeded(const Words& words, int lineChars) {
    int lines = 0;
    for (qsizetype from = 0; from < words.size(); ++lines) {
        qsizetype to = from + 1;
        while (to < words.size() && length(words, from, to + 1) <= lineChars)
            ++to;
        from = to;
    }
    return lines;
}

qint64 durationOf(const Words& words) {
    return words.isEmpty() ? 0 : words.last().endMs - words.first().startMs;
}

bool fits(const Words& words, const SubtitleRules& rules) {
    return words.size() <= 1 || (durationOf(words) <= rules.maxDurationMs &&
                                 linesNeeded(words, rules.lineChars) <= rules.lines);
}

// Splits words that do not fit at the best place: the strongest break, near where the
// cues it takes would be of one size.
void splitInto(const Words& words, const SubtitleRules& rules, QList<Words>& out) {
    if (fits(words, rules)) {
        if (!words.isEmpty())
            out << words;
        return;
    }
    const qsizetype total = std::max<qsizetype>(1, length(words, 0, words.size()));
    const qint64 capacity = qint64(rules.lineChars) * rules.lines;
    const qint64 byChars = (total + capacity - 1) / std::max<qint64>(1, capacity);
    const qint64 byTime =
        (durationOf(words) + rules.maxDurationMs - 1) / std::max<qint64>(1, rules.maxDurationMs);
    const double target = 1.0 / double(std::max<qint64>(2, std::max(byChars, byTime)));
    qsizetype best = 1;
    double bestScore = -std::numeric_limits<double>::infinity();
    for (qsizetype k = 1; k < words.size(); ++k) {
        const double share = double(length(words, 0, k)) / double(total);
        const double score = breakPriority(words, k) - 2.0 * std::abs(share - target);
        if (score > bestScore) {
            bestScore = score;
            best = k;
        }
    }
    splitInto(words.mid(0, best), rules, out);
    splitInto(words.mid(best), rules, out);
}

// A segment without words: its text word by word, the time shared out by characters.
Words wordsOf(const TimedSegment& segment) {
    if (!segment.words.isEmpty())
        return segment.words;
    static const QRegularExpression word(QStringLiteral("\\s*\\S+"));
    Words words;
    const qsizetype total = std::max<qsizetype>(1, characterCount(segment.text));
    const qint64 span = segment.endMs - segment.startMs;
    qsizetype done = 0;
    for (auto it = word.globalMatch(segment.text); it.hasNext();) {
        const QString text = it.next().captured();
        const qsizetype count = characterCount(text);
        TimedWord w;
        w.startMs = segment.startMs + span * done / total;
        done += count;
        w.endMs = segment.startMs + span * done / total;
        w.text = text;
        words << w;
    }
    return words;
}

// The cue's times stretched towards the minimum duration and the reading speed, first into
// the silence after it, then into the silence before it.
void stretch(QList<SubtitleCue>& cues, const SubtitleRules& rules) {
    for (qsizetype i = 0; i < cues.size(); ++i) {
        SubtitleCue& cue = cues[i];
        const qint64 latestEnd = i + 1 < cues.size() ? cues.at(i + 1).startMs - rules.minGapMs
                                                     : std::numeric_limits<qint64>::max();
        const qint64 earliestStart = i > 0 ? cues.at(i - 1).endMs + rules.minGapMs : 0;
        const qint64 chars = characterCount(cue.lines.join(QString()));
        qint64 wanted = std::max<qint64>(rules.minDurationMs,
                                         rules.maxCharsPerSecond > 0
                                             ? (chars * 1000 + rules.maxCharsPerSecond - 1) /
                                                   rules.maxCharsPerSecond
                                             : 0);
        wanted = std::min<qint64>(wanted, rules.maxDurationMs);
        if (cue.endMs - cue.startMs < wanted)
            cue.endMs = std::max(cue.endMs, std::min(latestEnd, cue.startMs + wanted));
        if (cue.endMs - cue.startMs < wanted)
            cue.startMs = std::min(cue.startMs, std::max(earliestStart, cue.endMs - wanted));
        // Words spoken for longer than a cue may last.
        cue.endMs = std::min(cue.endMs, cue.startMs + rules.maxDurationMs);
        // The gap to the next cue, which its own words may not leave.
        if (i + 1 < cues.size())
            cue.endMs = std::max(cue.startMs + 1, std::min(cue.endMs, latestEnd));
    }
}

} // namespace

qsizetype characterCount(const QString& text) {
    qsizetype count = 0;
    for (const QChar c : text)
        if (!c.isLowSurrogate())
            ++count;
    return count;
}

QStringList breakLines(const Words& words, const SubtitleRules& rules) {
    const qsizetype n = words.size();
    if (n == 0)
        return {};
    const qsizetype total = length(words, 0, n);
    if (total <= rules.lineChars || rules.lines <= 1)
        return {joined(words, 0, n)};
    const int k = std::min<int>(std::max(2, linesNeeded(words, rules.lineChars)),
                                std::max<int>(2, rules.lines));
    const double target = double(total) / k;
    // cost[j][i]: the best way to put the first i words on j lines; a line over the limit
    // costs far more than an unbalanced one, a break at punctuation or a pause less.
    constexpr double kInfinite = std::numeric_limits<double>::infinity();
    QList<QList<double>> cost(k + 1, QList<double>(n + 1, kInfinite));
    QList<QList<qsizetype>> from(k + 1, QList<qsizetype>(n + 1, 0));
    cost[0][0] = 0;
    for (int j = 1; j <= k; ++j)
        for (qsizetype i = 1; i <= n; ++i)
            for (qsizetype s = j - 1; s < i; ++s) {
                if (cost[j - 1][s] == kInfinite)
                    continue;
                const qsizetype len = length(words, s, i);
                double c = std::abs(double(len) - target);
                if (len > rules.lineChars && i - s > 1)
                    c += 1000.0 * double(len - rules.lineChars);
                if (i < n)
                    c -= 8.0 * breakPriority(words, i);
                if (cost[j - 1][s] + c < cost[j][i]) {
                    cost[j][i] = cost[j - 1][s] + c;
                    from[j][i] = s;
                }
            }
    QStringList lines;
    for (qsizetype i = n, j = k; j > 0; --j) {
        const qsizetype s = from[j][i];
        lines.prepend(joined(words, s, i));
        i = s;
    }
    lines.removeAll(QString());
    return lines;
}

QList<SubtitleCue> cues(const QList<TimedSegment>& segments, const SubtitleRules& rules) {
    if (!rules.enabled)
        return segmentCues(segments);
    // Runs of words that no cue may span: one speaker, no long pause.
    struct Run {
        QString speaker;
        Words words;
    };
    QList<Run> runs;
    for (const TimedSegment& segment : segments)
        for (const TimedWord& word : wordsOf(segment)) {
            if (word.text.trimmed().isEmpty())
                continue;
            const qint64 pause = runs.isEmpty() ? 0 : word.startMs - runs.last().words.last().endMs;
            const bool sentenceEnded =
                !runs.isEmpty() && punctuationAfter(runs.last().words.last()) == SentenceEnd;
            if (runs.isEmpty() || segment.speaker != runs.last().speaker ||
                pause >= kSplittingPauseMs || (sentenceEnded && pause >= kBreakingPauseMs))
                runs << Run{segment.speaker, {}};
            runs.last().words << word;
        }
    QList<SubtitleCue> out;
    for (const Run& run : runs) {
        QList<Words> pieces;
        splitInto(run.words, rules, pieces);
        for (const Words& piece : pieces) {
            SubtitleCue cue;
            cue.startMs = piece.first().startMs;
            cue.endMs = std::max(piece.first().startMs, piece.last().endMs);
            cue.speaker = run.speaker;
            cue.lines = breakLines(piece, rules);
            cue.words = piece;
            out << cue;
        }
    }
    stretch(out, rules);
    return out;
}

QList<SubtitleCue> segmentCues(const QList<TimedSegment>& segments) {
    QList<SubtitleCue> out;
    for (const TimedSegment& segment : segments) {
        SubtitleCue cue;
        cue.startMs = segment.startMs;
        cue.endMs = segment.endMs;
        cue.speaker = segment.speaker;
        cue.lines = segment.text.trimmed().split(QLatin1Char('\n'));
        cue.words = segment.words;
        out << cue;
    }
    return out;
}

} // namespace subtitlerules
