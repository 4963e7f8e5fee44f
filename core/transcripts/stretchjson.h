#pragma once

#include "core/transcripts/stretchreplace.h"
#include "core/transcripts/transcriptentry.h"

#include <QByteArray>
#include <QList>

#include <optional>

// The recognizer's JSON transcript of a whole recording (-oj, or -ojf with its tokens)
// brought along when stretches of the recording were transcribed again.
namespace stretchjson {

// json with its segments and tokens that lie in range replaced by those of the stretch's own
// full JSON (timed from the stretch's start), shifted by shiftMs and kept within range; the
// rest of the file (model, parameters, language) stays. A segment that reaches over an edge
// of the range is cut there by its tokens, each going to the side where its middle lies.
// Nothing when that cannot be done: either is no such JSON, or a segment of json without
// tokens reaches over an edge.
std::optional<QByteArray> spliced(const QByteArray& json, const QByteArray& stretchJson,
                                  qint64 shiftMs, const stretchreplace::Range& range);

// One stretch transcribed again: where it lies, the recognizer's full JSON of it, and the
// rows it put in the place of the old ones.
struct StretchEdit {
    stretchreplace::Range range;
    qint64 shiftMs = 0;
    QByteArray json;
    QList<TranscriptEntry> rows;
};

// json with the stretches spliced in, in the order they were made, for segments (the rows to
// save) read from a file that held saved. A stretch whose rows segments no longer hold is
// left out when it was taken back (its range holds the saved rows again) or a later stretch
// covers it; nothing when the JSON cannot follow segments (a stretch's rows changed
// otherwise, a splice cannot be made, or no stretch is held at all).
std::optional<QByteArray> following(const QByteArray& json, const QList<StretchEdit>& edits,
                                    const QList<TranscriptEntry>& saved,
                                    const QList<TranscriptEntry>& segments);

} // namespace stretchjson
