#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The voice activity helper and the program talk in lines:
//   varundo --voice-activity-helper MODEL LIBRARY-FOLDER
// reads 16 kHz mono 16-bit little-endian samples on its standard input and, once the model
// is loaded, prints "ready", then one line per window of kVoiceWindowSamples samples, in
// order: the probability that it holds speech ("0.973"). At the end of its input the last,
// shorter window counts as one, filled with silence.
namespace voiceactivity {

// The silero model's window at 16 kHz: 32 ms.
inline constexpr int kWindowSamples = 512;

inline QString helperArgument() {
    return QStringLiteral("--voice-activity-helper");
}

inline QByteArray readyLine() {
    return QByteArrayLiteral("ready");
}
QByteArray probabilityLine(float probability);
// A probability between 0 and 1, or nothing for any other line.
std::optional<float> parseProbabilityLine(const QByteArray& line);

} // namespace voiceactivity
