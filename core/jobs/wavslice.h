#pragma once

#include <QString>

// Writes the part of a PCM WAV file that starts at startSeconds and lasts at most seconds
// into a new WAV file of the same format; a shorter file gives all it has from there. The
// start is rounded down to a whole frame. Returns the seconds written, or a negative number
// when the source has no readable header or the copy cannot be written.
double writeWavSlice(const QString& source, const QString& destination, double startSeconds,
                     double seconds);

// Where a slice of this length taken from a file of that length starts: centred, so that
// an introduction or a closing silence weighs as little as the rest of the file.
double centredSliceStart(double fileSeconds, double sliceSeconds);
