#include "core/transcripts/recognizerjson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace recognizerjson {

namespace {

struct Token {
    QString text;
    qint64 fromMs = -1;
    qint64 toMs = -1;
    qint64 dtwMs = -1;
};

bool isCjk(QChar c) {
    const char32_t u = c.unicode();
    return (u >= 0x3040 && u <= 0x30FF) || (u >= 0x3400 && u <= 0x9FFF) ||
           (u >= 0xAC00 && u <= 0xD7AF) || (u >= 0xF900 && u <= 0xFAFF) || c.isHighSurrogate();
}

bool startsWord(const QString& text) {
    return !text.isEmpty() && (text.front().isSpace() || isCjk(text.front()));
}

QList<Token> tokensOf(const QJsonArray& array) {
    QList<Token> tokens;
    for (const QJsonValue& value : array) {
        const QJsonObject object = value.toObject();
        Token token;
        token.text = object.value(QLatin1String("text")).toString();
        if (isControlToken(token.text))
            continue;
        const QJsonObject offsets = object.value(QLatin1String("offsets")).toObject();
        token.fromMs = offsets.value(QLatin1String("from")).toInteger(-1);
        token.toMs = offsets.value(QLatin1String("to")).toInteger(-1);
        const double dtw = object.value(QLatin1String("t_dtw")).toDouble(-1);
        token.dtwMs = dtw < 0 ? -1 : qint64(dtw * 10);
        tokens << token;
    }
    return tokens;
}

bool dtwUsable(const QList<Token>& tokens, const TimedSegment& segment) {
    qint64 last = segment.startMs;
    for (const Token& token : tokens) {
        if (token.dtwMs < last || token.dtwMs > segment.endMs)
            return false;
        last = token.dtwMs;
    }
    return !tokens.isEmpty() && tokens.last().dtwMs > tokens.first().dtwMs;
}

QList<TimedWord> wordsOf(const QList<Token>& tokens, const TimedSegment& segment, bool dtw) {
    const bool byDtw = dtw && dtwUsable(tokens, segment);
    QList<TimedWord> words;
    for (const Token& token : tokens) {
        if (words.isEmpty() || startsWord(token.text)) {
            TimedWord word;
            word.startMs = byDtw ? token.dtwMs : token.fromMs;
            word.endMs = byDtw ? token.dtwMs : token.toMs;
            word.text = token.text;
            words << word;
            continue;
        }
        words.last().text += token.text;
        if (!byDtw)
            words.last().endMs = token.toMs;
    }
    if (byDtw)
        for (qsizetype i = 0; i < words.size(); ++i)
            words[i].endMs = i + 1 < words.size() ? words.at(i + 1).startMs : segment.endMs;
    for (TimedWord& word : words) {
        word.startMs = qBound(segment.startMs, word.startMs, segment.endMs);
        word.endMs = qBound(word.startMs, word.endMs, segment.endMs);
    }
    return words;
}

} // namespace

bool isControlToken(const QString& text) {
    return text.startsWith(QLatin1String("[_")) || text.startsWith(QLatin1String("<|"));
}

RecognizedTranscript parse(const QByteArray& json, bool dtw) {
    RecognizedTranscript transcript;
    const QJsonDocument document = QJsonDocument::fromJson(json);
    if (!document.isObject())
        return transcript;
    const QJsonObject root = document.object();
    transcript.valid = root.contains(QLatin1String("transcription"));
    transcript.language =
        root.value(QLatin1String("result")).toObject().value(QLatin1String("language")).toString();
    for (const QJsonValue& value : root.value(QLatin1String("transcription")).toArray()) {
        const QJsonObject object = value.toObject();
        TimedSegment segment;
        const QJsonObject offsets = object.value(QLatin1String("offsets")).toObject();
        segment.startMs = offsets.value(QLatin1String("from")).toInteger();
        segment.endMs = offsets.value(QLatin1String("to")).toInteger();
        segment.text = object.value(QLatin1String("text")).toString();
        segment.speaker = object.value(QLatin1String("speaker")).toString();
        segment.words =
            wordsOf(tokensOf(object.value(QLatin1String("tokens")).toArray()), segment, dtw);
        transcript.segments << segment;
    }
    return transcript;
}

QString language(const QByteArray& json) {
    return parse(json).language;
}

} // namespace recognizerjson
