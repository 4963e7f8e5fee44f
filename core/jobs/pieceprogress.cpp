/*
 * Adds up the lengths and the processed seconds of the pieces and derives the whole's percentage
 * and remaining time; a single piece of unknown length leaves both unset.
 */
#include "core/jobs/pieceprogress.h"

#include <algorithm>
#include <cmath>

namespace pieceprogress {

Whole of(const QList<Piece>& pieces, qint64 activeMs) {
    double total = 0;
    double processed = 0;
    for (const Piece& piece : pieces) {
        if (!piece.seconds)
            return {};
        total += *piece.seconds;
        processed +=
            piece.done ? *piece.seconds : std::clamp(piece.processedSeconds, 0.0, *piece.seconds);
    }
    if (total <= 0)
        return {};
    Whole whole;
    whole.percent = int(std::floor(std::min(1.0, processed / total) * 100.0));
    // Two pieces of 100 s with 50 s processed after 10000 ms stand at 25 %, with 10000 * 150 / 50
    // = 30000 ms to go.
    if (processed > 0)
        whole.remainingMs =
            qint64(double(std::max<qint64>(0, activeMs)) * (total - processed) / processed);
    return whole;
}

} // namespace pieceprogress
