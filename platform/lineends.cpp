#include "platform/lineends.h"

QString withNativeLineEnds(const QString& text) {
#ifdef Q_OS_WIN
    QString converted = text;
    converted.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return converted;
#else
    return text;
#endif
}

QStringList splitAtLineEnds(const QString& text) {
#ifdef Q_OS_WIN
    return text.split(QStringLiteral("\r\n"));
#else
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& line : lines)
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    return lines;
#endif
}
