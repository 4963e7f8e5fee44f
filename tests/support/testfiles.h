#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTest>
#include <QtEndian>

namespace testfiles {

inline QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

inline void write(const QString& path, const QByteArray& content) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

// The header of a 16-bit PCM WAV file whose data chunk claims dataBytes.
inline QByteArray wavHeader(quint32 sampleRate, quint16 channels, quint32 dataBytes) {
    QByteArray header;
    const auto u32 = [&](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        header.append(b, 4);
    };
    const auto u16 = [&](quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        header.append(b, 2);
    };
    header.append("RIFF");
    u32(36 + dataBytes);
    header.append("WAVEfmt ");
    u32(16);
    u16(1);
    u16(channels);
    u32(sampleRate);
    u32(sampleRate * channels * 2);
    u16(quint16(channels * 2));
    u16(16);
    header.append("data");
    u32(dataBytes);
    return header;
}

} // namespace testfiles
