#include "core/jobs/wavchannels.h"

#include "core/jobs/wavinfo.h"

#include <QFile>

#include <cstring>

namespace {

constexpr qint64 kBlockFrames = 16384;

} // namespace

std::optional<bool> wavChannelsIdentical(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const std::optional<WavLayout> layout = readWavLayout(file);
    if (!layout || layout->channels != 2 || layout->blockAlign == 0 || layout->blockAlign % 2)
        return std::nullopt;
    const int frameBytes = layout->blockAlign;
    const int sampleBytes = frameBytes / 2;
    QByteArray block(static_cast<qsizetype>(kBlockFrames * frameBytes), Qt::Uninitialized);
    for (qint64 left = layout->dataSize - layout->dataSize % frameBytes; left > 0;) {
        const qint64 wanted = qMin<qint64>(left, block.size());
        const qint64 got = file.read(block.data(), wanted);
        if (got <= 0)
            return std::nullopt;
        // A short read of a growing or damaged file ends at the last whole frame.
        for (qint64 pos = 0; pos + frameBytes <= got; pos += frameBytes) {
            const char* frame = block.constData() + pos;
            if (std::memcmp(frame, frame + sampleBytes, static_cast<size_t>(sampleBytes)) != 0)
                return false;
        }
        left -= got;
        if (got % frameBytes)
            break;
    }
    return true;
}
