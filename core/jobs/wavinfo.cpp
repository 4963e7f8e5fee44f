#include "core/jobs/wavinfo.h"

#include <QFile>
#include <QtEndian>

namespace {

quint32 le32(const char* bytes) {
    return qFromLittleEndian<quint32>(bytes);
}

quint16 le16(const char* bytes) {
    return qFromLittleEndian<quint16>(bytes);
}

} // namespace

std::optional<WavLayout> readWavLayout(QFile& file) {
    const QByteArray header = file.read(12);
    if (header.size() < 12 || !header.startsWith("RIFF") || header.mid(8, 4) != "WAVE")
        return std::nullopt;
    WavLayout layout;
    // A data size the writer could not fill in (a stream) is taken from the file's length.
    while (!file.atEnd()) {
        const QByteArray chunk = file.read(8);
        if (chunk.size() < 8)
            return std::nullopt;
        const quint32 size = le32(chunk.constData() + 4);
        if (chunk.startsWith("fmt ")) {
            const QByteArray format = file.read(size);
            if (format.size() < 14)
                return std::nullopt;
            layout.channels = le16(format.constData() + 2);
            layout.byteRate = le32(format.constData() + 8);
            layout.blockAlign = le16(format.constData() + 12);
            if (size % 2)
                file.read(1);
        } else if (chunk.startsWith("data")) {
            if (layout.byteRate == 0)
                return std::nullopt;
            layout.dataOffset = file.pos();
            layout.dataSize = qMin<qint64>(size, file.size() - layout.dataOffset);
            return layout;
        } else if (!file.seek(file.pos() + size + (size % 2))) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

std::optional<double> wavDurationSeconds(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const std::optional<WavLayout> layout = readWavLayout(file);
    if (!layout)
        return std::nullopt;
    return double(layout->dataSize) / layout->byteRate;
}
