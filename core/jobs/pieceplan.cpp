#include "core/jobs/pieceplan.h"

#include <optional>

namespace pieceplan {

namespace {

// The cut inside [from, to] at the pause that fills most of it; none when no pause reaches in.
std::optional<double> cutIn(double from, double to, const QList<MediaPause>& pauses) {
    std::optional<double> cut;
    double best = 0;
    for (const MediaPause& pause : pauses) {
        const double overlap = qMin(to, pause.endSeconds) - qMax(from, pause.startSeconds);
        if (overlap > 0 && overlap >= best) {
            best = overlap;
            cut = qBound(from, pause.middle(), to);
        }
    }
    return cut;
}

// The cut inside [from, to] at the middle of the pause nearest to target (the longer of two
// as near), so that pieces transcribed side by side end at about the same time; none when no
// pause reaches in.
std::optional<double> cutNear(double target, double from, double to,
                              const QList<MediaPause>& pauses) {
    std::optional<double> cut;
    double nearest = 0;
    double longest = 0;
    for (const MediaPause& pause : pauses) {
        const double overlap = qMin(to, pause.endSeconds) - qMax(from, pause.startSeconds);
        if (overlap <= 0)
            continue;
        const double middle = qBound(from, pause.middle(), to);
        const double distance = qAbs(middle - target);
        if (!cut || distance < nearest || (distance == nearest && overlap > longest)) {
            cut = middle;
            nearest = distance;
            longest = overlap;
        }
    }
    return cut;
}

} // namespace

QList<MediaPiece> atMost(double recordingSeconds, double maxSeconds,
                         const QList<MediaPause>& pauses) {
    QList<MediaPiece> pieces;
    if (recordingSeconds <= 0 || maxSeconds <= 0)
        return pieces;
    double start = 0;
    while (recordingSeconds - start > maxSeconds) {
        const double limit = start + maxSeconds;
        const double end = cutIn(limit - maxSeconds / 4, limit, pauses).value_or(limit);
        pieces.append({start, end});
        start = end;
    }
    pieces.append({start, recordingSeconds});
    return pieces;
}

QList<MediaPiece> evenly(double recordingSeconds, int count, const QList<MediaPause>& pauses) {
    QList<MediaPiece> pieces;
    if (recordingSeconds <= 0 || count <= 0)
        return pieces;
    const double share = recordingSeconds / count;
    double start = 0;
    for (int i = 1; i < count; ++i) {
        const double even = share * i;
        const double end = cutNear(even, even - share / 4, even + share / 4, pauses).value_or(even);
        pieces.append({start, end});
        start = end;
    }
    pieces.append({start, recordingSeconds});
    return pieces;
}

} // namespace pieceplan
