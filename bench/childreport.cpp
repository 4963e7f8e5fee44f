/*
 * Writes and reads the line format between a benchmark child and its parent; a value must not
 * contain a line break, or parseValues loses the rest of it.
 */
#include "childreport.h"

#include <QList>

#include <cstdio>

void printValue(const char* key, const QString& value) {
    std::printf("%s=%s\n", key, value.toUtf8().constData());
    std::fflush(stdout);
}

void printValue(const char* key, qint64 value) {
    printValue(key, QString::number(value));
}

void printValue(const char* key, double value) {
    printValue(key, QString::number(value, 'f', 6));
}

QMap<QString, QString> parseValues(const QByteArray& output) {
    QMap<QString, QString> values;
    for (const QByteArray& line : output.split('\n')) {
        const qsizetype equals = line.indexOf('=');
        // Lines without a key are skipped, and only the first equals sign separates: "a=b=c" gives
        // the key a and the value "b=c".
        if (equals > 0)
            values.insert(QString::fromUtf8(line.left(equals)),
                          QString::fromUtf8(line.mid(equals + 1)));
    }
    return values;
}
