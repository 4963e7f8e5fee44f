#include "core/jobs/wavslice.h"

#include "core/jobs/wavinfo.h"

#include <QFile>
#include <QtEndian>

namespace {

void putLe32(QByteArray& bytes, int offset, quint32 value) {
    qToLittleEndian<quint32>(value, bytes.data() + offset);
}

} // namespace

double writeWavSlice(const QString& source, const QString& destination, double startSeconds,
                     double seconds) {
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return -1;
    const std::optional<WavLayout> layout = readWavLayout(in);
    if (!layout || layout->blockAlign == 0)
        return -1;
    // The header up to the samples is kept as it is, with its two sizes set anew.
    in.seek(0);
    QByteArray header = in.read(layout->dataOffset);
    const qint64 frame = layout->blockAlign;
    const qint64 first = qBound<qint64>(0, qint64(startSeconds * layout->byteRate) / frame * frame,
                                        layout->dataSize);
    const qint64 size =
        qMin(layout->dataSize - first, qint64(seconds * layout->byteRate) / frame * frame);
    if (header.size() != layout->dataOffset || !in.seek(layout->dataOffset + first))
        return -1;
    putLe32(header, 4, quint32(header.size() - 8 + size));
    putLe32(header, int(layout->dataOffset) - 4, quint32(size));

    QFile out(destination);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(header) != header.size())
        return -1;
    constexpr qint64 kBlock = 1 << 20;
    for (qint64 left = size; left > 0;) {
        const QByteArray block = in.read(qMin(left, kBlock));
        if (block.isEmpty() || out.write(block) != block.size())
            return -1;
        left -= block.size();
    }
    return out.flush() ? double(size) / layout->byteRate : -1;
}

double centredSliceStart(double fileSeconds, double sliceSeconds) {
    return qMax(0.0, (fileSeconds - sliceSeconds) / 2);
}
