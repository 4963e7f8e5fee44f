#pragma once

#include <QString>
#include <QStringList>

namespace filefilter {

// Turns a filter of '|'-separated description and pattern pairs, patterns separated by ';',
// into name filters for a file dialog: "GGML whisper model|*.bin|Any file|*.*" gives
// "GGML whisper model (*.bin)" and "Any file (*.*)". A description without patterns is
// dropped.
QStringList toNameFilters(const QString& filter);

} // namespace filefilter
