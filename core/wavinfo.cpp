#include "core/wavinfo.h"

#include <QFile>
#include <QtEndian>

namespace {

quint32 le32(const char* bytes) {
    return qFromLittleEndian<quint32>(bytes);
}

} // namespace

std::optional<double> wavDurationSeconds(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray header = file.read(12);
    if (header.size() < 12 || !header.startsWith("RIFF") || header.mid(8, 4) != "WAVE")
        return std::nullopt;
    quint32 byteRate = 0;
    // Walk the chunks up to "data"; its size over the byte rate is the duration. A size the
    // writer could not fill in (a stream) is taken from the file's length.
    while (!file.atEnd()) {
        const QByteArray chunk = file.read(8);
        if (chunk.size() < 8)
            return std::nullopt;
        const quint32 size = le32(chunk.constData() + 4);
        if (chunk.startsWith("fmt ")) {
            const QByteArray format = file.read(size);
            if (format.size() < 12)
                return std::nullopt;
            byteRate = le32(format.constData() + 8);
            if (size % 2)
                file.read(1);
        } else if (chunk.startsWith("data")) {
            if (byteRate == 0)
                return std::nullopt;
            const qint64 remaining = file.size() - file.pos();
            const qint64 dataSize = qMin<qint64>(size, remaining);
            return double(dataSize) / byteRate;
        } else if (!file.seek(file.pos() + size + (size % 2))) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}
