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
