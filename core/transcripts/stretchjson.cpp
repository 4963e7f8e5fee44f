#include "core/transcripts/stretchjson.h"

#include "core/transcripts/recognizerjson.h"
#include "core/transcripts/transcripttimes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <limits>

namespace stretchjson {

namespace {

using stretchreplace::Range;

enum class Side { Before, Inside, After };

constexpr qint64 kEarliest = std::numeric_limits<qint64>::min() / 2;
constexpr qint64 kLatest = std::numeric_limits<qint64>::max() / 2;

struct Times {
    qint64 fromMs = 0;
    qint64 toMs = 0;
};

Times timesOf(const QJsonObject& entry) {
    const QJsonObject offsets = entry.value(QLatin1String("offsets")).toObject();
    return {offsets.value(QLatin1String("from")).toInteger(),
            offsets.value(QLatin1String("to")).toInteger()};
}

// Where the range puts a stretch of time: by its middle.
Side sideOf(const Times& times, const Range& range) {
    const qint64 middle = (times.fromMs + times.toMs) / 2;
    return middle < range.fromMs ? Side::Before : middle >= range.toMs ? Side::After : Side::Inside;
}

// A segment or a token moved by shiftMs and kept within lowMs..highMs: its offsets, its
// clock times where it has them, and its dynamic-time-warping time (in hundredths of a
// second; -1 for none).
QJsonObject retimed(QJsonObject entry, qint64 shiftMs, qint64 lowMs, qint64 highMs) {
    const Times times = timesOf(entry);
    const qint64 fromMs = std::clamp(times.fromMs + shiftMs, lowMs, highMs);
    const qint64 toMs = std::clamp(times.toMs + shiftMs, fromMs, highMs);
    entry.insert(QStringLiteral("offsets"),
                 QJsonObject{{QStringLiteral("from"), fromMs}, {QStringLiteral("to"), toMs}});
    if (entry.contains(QLatin1String("timestamps")))
        entry.insert(QStringLiteral("timestamps"),
                     QJsonObject{{QStringLiteral("from"), transcripttimes::recognizerClock(fromMs)},
                                 {QStringLiteral("to"), transcripttimes::recognizerClock(toMs)}});
    if (const qint64 dtw = entry.value(QLatin1String("t_dtw")).toInteger(-1); dtw >= 0)
        entry.insert(QStringLiteral("t_dtw"), dtw + shiftMs / 10);
    return entry;
}

QJsonObject shifted(QJsonObject segment, qint64 shiftMs) {
    QJsonArray tokens;
    for (const QJsonValue& token : segment.value(QLatin1String("tokens")).toArray())
        tokens.append(retimed(token.toObject(), shiftMs, kEarliest, kLatest));
    if (segment.contains(QLatin1String("tokens")))
        segment.insert(QStringLiteral("tokens"), tokens);
    return retimed(segment, shiftMs, kEarliest, kLatest);
}

// The part of a segment on one side of the range: its tokens whose middle lies there, the
// text they spell, and its times kept to that side; nothing when no word of it lies there.
std::optional<QJsonObject> partOf(const QJsonObject& segment, Side side, const Range& range) {
    const qint64 lowMs = side == Side::Before   ? kEarliest
                         : side == Side::Inside ? range.fromMs
                                                : range.toMs;
    const qint64 highMs = side == Side::Before   ? range.fromMs
                          : side == Side::Inside ? range.toMs
                                                 : kLatest;
    QJsonArray tokens;
    QString text;
    bool hasWord = false;
    for (const QJsonValue& value : segment.value(QLatin1String("tokens")).toArray()) {
        const QJsonObject token = value.toObject();
        if (sideOf(timesOf(token), range) != side)
            continue;
        tokens.append(retimed(token, 0, lowMs, highMs));
        const QString tokenText = token.value(QLatin1String("text")).toString();
        if (!recognizerjson::isControlToken(tokenText)) {
            text += tokenText;
            hasWord = true;
        }
    }
    if (!hasWord)
        return std::nullopt;
    QJsonObject part = retimed(segment, 0, lowMs, highMs);
    part.insert(QStringLiteral("tokens"), tokens);
    part.insert(QStringLiteral("text"), text);
    return part;
}

bool isTranscript(const QJsonDocument& document) {
    return document.isObject() && document.object().value(QLatin1String("transcription")).isArray();
}

QList<TranscriptEntry> within(const QList<TranscriptEntry>& rows, const Range& range) {
    QList<TranscriptEntry> inRange;
    for (const TranscriptEntry& row : rows)
        if (row.startMs >= range.fromMs && row.endMs <= range.toMs)
            inRange << row;
    return inRange;
}

// Whether the rows within range are, time for time, those of expected.
bool holds(const QList<TranscriptEntry>& rows, const Range& range,
           const QList<TranscriptEntry>& expected) {
    const QList<TranscriptEntry> inRange = within(rows, range);
    return std::equal(inRange.begin(), inRange.end(), expected.begin(), expected.end(),
                      [](const TranscriptEntry& a, const TranscriptEntry& b) {
                          return a.startMs == b.startMs && a.endMs == b.endMs;
                      });
}

} // namespace

std::optional<QByteArray> spliced(const QByteArray& json, const QByteArray& stretchJson,
                                  qint64 shiftMs, const Range& range) {
    const QJsonDocument document = QJsonDocument::fromJson(json);
    const QJsonDocument stretch = QJsonDocument::fromJson(stretchJson);
    if (!isTranscript(document) || !isTranscript(stretch))
        return std::nullopt;
    QJsonObject root = document.object();
    const QJsonArray old = root.value(QLatin1String("transcription")).toArray();
    // A JSON written without tokens (-oj) gets none.
    bool withTokens = old.isEmpty();
    QJsonArray before;
    QJsonArray after;
    for (const QJsonValue& value : old) {
        const QJsonObject segment = value.toObject();
        const bool hasTokens = segment.contains(QLatin1String("tokens"));
        withTokens = withTokens || hasTokens;
        const Times times = timesOf(segment);
        if (times.toMs <= range.fromMs) {
            before.append(segment);
        } else if (times.fromMs >= range.toMs) {
            after.append(segment);
        } else if (times.fromMs < range.fromMs || times.toMs > range.toMs) {
            if (!hasTokens)
                return std::nullopt;
            if (const std::optional<QJsonObject> part = partOf(segment, Side::Before, range))
                before.append(*part);
            if (const std::optional<QJsonObject> part = partOf(segment, Side::After, range))
                after.append(*part);
        }
    }
    QJsonArray transcription = before;
    for (const QJsonValue& value :
         stretch.object().value(QLatin1String("transcription")).toArray()) {
        const QJsonObject segment = shifted(value.toObject(), shiftMs);
        const Times times = timesOf(segment);
        std::optional<QJsonObject> inside;
        if (times.fromMs >= range.fromMs && times.toMs <= range.toMs)
            inside = segment;
        else if (times.toMs > range.fromMs && times.fromMs < range.toMs)
            inside = partOf(segment, Side::Inside, range);
        if (!inside)
            continue;
        if (!withTokens)
            inside->remove(QLatin1String("tokens"));
        transcription.append(*inside);
    }
    for (const QJsonValue& value : after)
        transcription.append(value);
    root.insert(QStringLiteral("transcription"), transcription);
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

std::optional<QByteArray> following(const QByteArray& json, const QList<StretchEdit>& edits,
                                    const QList<TranscriptEntry>& saved,
                                    const QList<TranscriptEntry>& segments) {
    QByteArray result = json;
    bool followed = false;
    for (qsizetype i = 0; i < edits.size(); ++i) {
        const StretchEdit& edit = edits[i];
        if (!holds(segments, edit.range, edit.rows)) {
            const bool takenBack = holds(segments, edit.range, within(saved, edit.range));
            const bool covered =
                std::any_of(edits.begin() + i + 1, edits.end(), [&edit](const StretchEdit& later) {
                    return later.range.fromMs <= edit.range.fromMs &&
                           later.range.toMs >= edit.range.toMs;
                });
            if (takenBack || covered)
                continue;
            return std::nullopt;
        }
        const std::optional<QByteArray> next = spliced(result, edit.json, edit.shiftMs, edit.range);
        if (!next)
            return std::nullopt;
        result = *next;
        followed = true;
    }
    if (!followed)
        return std::nullopt;
    return result;
}

} // namespace stretchjson
