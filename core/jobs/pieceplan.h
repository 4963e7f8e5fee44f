#pragma once

#include "core/jobs/mediapauses.h"

#include <QList>

// One stretch of a recording that is converted and transcribed on its own.
struct MediaPiece {
    double startSeconds = 0;
    double endSeconds = 0;

    double seconds() const { return endSeconds - startSeconds; }
    bool operator==(const MediaPiece& other) const {
        return startSeconds == other.startSeconds && endSeconds == other.endSeconds;
    }
};

// Where a recording is cut into pieces. A cut goes into a pause, so that no word is split:
// among the pauses that reach into the stretch where the cut may go, the one with the most
// of its length there (the latest of equals), cut at its middle, or at the stretch's edge
// when the pause reaches past it. Where no pause reaches into that stretch (music, noise, a
// pause finder that failed) the cut falls where it would without pauses. The pieces follow
// each other without a gap from 0 to the recording's end.
namespace pieceplan {

// Pieces of at most maxSeconds: each cut lies in the last quarter of what a piece may hold,
// and at the limit without a pause.
QList<MediaPiece> atMost(double recordingSeconds, double maxSeconds,
                         const QList<MediaPause>& pauses);

// count pieces of about even length, for recognizers side by side: each cut lies at the
// middle of the pause nearest to the even cut within a quarter of a share of it (the longer
// of two as near), so no piece is longer than one and a half shares.
QList<MediaPiece> evenly(double recordingSeconds, int count, const QList<MediaPause>& pauses);

} // namespace pieceplan
