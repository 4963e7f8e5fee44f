/*
 * Writes a probability as text with three decimals and reads it back, refusing whatever is not a
 * number from 0 to 1.
 */
#include "core/captions/voiceactivitylines.h"

namespace voiceactivity {

QByteArray probabilityLine(float probability) {
    return QByteArray::number(static_cast<double>(probability), 'f', 3);
}

std::optional<float> parseProbabilityLine(const QByteArray& line) {
    bool ok = false;
    const float value = line.trimmed().toFloat(&ok);
    // NaN fails both comparisons, so the negated form refuses it too.
    if (!ok || !(value >= 0.0f && value <= 1.0f))
        return std::nullopt;
    return value;
}

} // namespace voiceactivity
