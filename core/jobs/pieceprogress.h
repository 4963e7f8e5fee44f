#pragma once

#include <QList>
#include <QtGlobal>

#include <optional>

// How far a recording transcribed in pieces side by side has got: what the pieces' recognizers
// have done together, over the recording's length.
namespace pieceprogress {

struct Piece {
    std::optional<double> seconds; // the piece's length; unknown: so is the whole's progress
    double processedSeconds = 0;   // the end of the last segment its recognizer printed
    // Ended well: all of it is done, also a stretch after its last segment that held no speech.
    bool done = false;
};

struct Whole {
    std::optional<int> percent;
    std::optional<qint64> remainingMs; // nothing until some of it is done
};

// activeMs: how long the pieces have run side by side, less the time paused. Each piece counts
// at most its length, so the whole never passes 100 % and, as each piece only gains, never
// goes back.
Whole of(const QList<Piece>& pieces, qint64 activeMs);

} // namespace pieceprogress
