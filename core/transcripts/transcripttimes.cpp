#include "core/transcripts/transcripttimes.h"

#include <QStringList>

namespace transcripttimes {

namespace {

std::optional<qint64> parseNumber(QStringView digits, int maxDigits = 10) {
    if (digits.isEmpty() || digits.size() > maxDigits)
        return std::nullopt;
    qint64 value = 0;
    for (QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        value = value * 10 + (c.unicode() - '0');
    }
    return value;
}

} // namespace

std::optional<qint64> parseClock(QStringView text) {
    text = text.trimmed();
    qsizetype fractionAt = text.lastIndexOf(QLatin1Char(','));
    if (fractionAt < 0)
        fractionAt = text.lastIndexOf(QLatin1Char('.'));
    qint64 fractionMs = 0;
    QStringView clock = text;
    if (fractionAt >= 0) {
        const QStringView fraction = text.mid(fractionAt + 1);
        const std::optional<qint64> value = parseNumber(fraction, 3);
        if (!value)
            return std::nullopt;
        fractionMs = *value;
        for (qsizetype i = fraction.size(); i < 3; ++i)
            fractionMs *= 10;
        clock = text.left(fractionAt);
    }
    const QList<QStringView> parts = clock.split(QLatin1Char(':'));
    if (parts.size() < 2 || parts.size() > 3)
        return std::nullopt;
    qint64 total = 0;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const bool leading = i == 0;
        const std::optional<qint64> value = parseNumber(parts.at(i), leading ? 10 : 2);
        if (!value || (!leading && *value > 59))
            return std::nullopt;
        total = total * 60 + *value;
    }
    return total * 1000 + fractionMs;
}

QString recognizerClock(qint64 ms) {
    return QString::asprintf("%02lld:%02lld:%02lld,%03lld", ms / 3600000, ms / 60000 % 60,
                             ms / 1000 % 60, ms % 1000);
}

QString display(qint64 ms) {
    if (ms < 0)
        return {};
    return QStringLiteral("%1:%2:%3.%4")
        .arg(ms / 3600000)
        .arg((ms / 60000) % 60, 2, 10, QLatin1Char('0'))
        .arg((ms / 1000) % 60, 2, 10, QLatin1Char('0'))
        .arg(ms % 1000, 3, 10, QLatin1Char('0'));
}

QString shortDisplay(qint64 ms) {
    const qint64 seconds = qMax<qint64>(0, ms) / 1000;
    if (seconds >= 3600)
        return QStringLiteral("%1:%2:%3")
            .arg(seconds / 3600)
            .arg((seconds / 60) % 60, 2, 10, QLatin1Char('0'))
            .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace transcripttimes
