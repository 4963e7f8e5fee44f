#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace transcripttimes {

// "hh:mm:ss,mmm", "hh:mm:ss.mmm" or "mm:ss.mmm" (hours of any length, one to three digits
// of fraction) in milliseconds; nothing when the text is not such a time.
std::optional<qint64> parseClock(QStringView text);

// "00:01:02,345": how the recognizer's JSON writes a time (hours of two digits or more).
QString recognizerClock(qint64 ms);

// "0:01:02.345": how the viewer shows a time.
QString display(qint64 ms);

// "1:02" or "1:02:03": elapsed and total time of the player.
QString shortDisplay(qint64 ms);

} // namespace transcripttimes
