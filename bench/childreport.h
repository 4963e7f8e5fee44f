#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

// What a fresh copy of the driver tells its parent: key=value lines on standard output.
void printValue(const char* key, const QString& value);
void printValue(const char* key, qint64 value);
void printValue(const char* key, double value);
QMap<QString, QString> parseValues(const QByteArray& output);
