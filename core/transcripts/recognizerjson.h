#pragma once

#include "core/transcripts/timedtext.h"

#include <QByteArray>
#include <QList>
#include <QString>

// The recognizer's full JSON transcript (-ojf): its segments with their tokens, made into
// words, and the language it transcribed (the one it detected, with "auto").
struct RecognizedTranscript {
    QString language;
    QList<TimedSegment> segments;
    bool valid = false; // the content was such a file
};

namespace recognizerjson {

// Words start at a token that begins with a blank or a CJK character; punctuation and word
// pieces join the word before. Control tokens ("[_BEG_]", "[_TT_50]", "<|endoftext|>") are
// no words. With dtw, a segment whose tokens carry dynamic-time-warping times that lie in
// the segment and do not go back is timed by them, each word from its first token's time to
// the next word's; otherwise by the tokens' own times.
RecognizedTranscript parse(const QByteArray& json, bool dtw = false);

// Whether a token is one of the recognizer's control tokens ("[_BEG_]", "[_TT_50]",
// "<|endoftext|>"), which are no words and no part of a segment's text.
bool isControlToken(const QString& text);

// The language the recognizer's JSON names, and the whole file with it replaced or added,
// for a JSON without tokens too; empty language when there is none.
QString language(const QByteArray& json);

} // namespace recognizerjson
