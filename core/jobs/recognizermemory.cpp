/*
 * Computes the memory limit of a recognizer process from the sizes of its model and WAV file,
 * capped by the machine's memory, and recognizes a failed allocation in its error output.
 */
#include "core/jobs/recognizermemory.h"

#include <QStringList>

namespace recognizermemory {

namespace {

constexpr qint64 kFixedBytes = qint64(1) << 30;
constexpr qint64 kPerModelByte = 4;
constexpr qint64 kPerWavByte = 8;
constexpr qint64 kDeviceBytes = qint64(2) << 30;

// Dividing before multiplying keeps the intermediate value small; 16 GiB gives a cap of 12 GiB. An
// unknown size, 0 or less, leaves the limit uncapped.
qint64 capped(qint64 limit, qint64 physicalBytes) {
    return physicalBytes <= 0 ? limit : qMin(limit, physicalBytes / 4 * 3);
}

} // namespace

// A model of 100 MiB and a WAV of 10 MiB give 1024 + 400 + 80 = 1504 MiB. A negative size counts
// as 0.
qint64 limitFor(qint64 modelBytes, qint64 wavBytes, qint64 physicalBytes) {
    return capped(kFixedBytes + kPerModelByte * qMax<qint64>(0, modelBytes) +
                      kPerWavByte * qMax<qint64>(0, wavBytes),
                  physicalBytes);
}

// The 0 leaves the inner limit uncapped, so the device's share is added before the one cap
// applies.
qint64 deviceLimitFor(qint64 modelBytes, qint64 wavBytes, qint64 physicalBytes) {
    return capped(limitFor(modelBytes, wavBytes, 0) + kDeviceBytes, physicalBytes);
}

bool reportsAllocationFailure(const QString& standardError) {
    // std::bad_alloc from new, ggml's own allocator, malloc's errno text, and a thread that
    // could not get its stack.
    static const QStringList markers = {
        QStringLiteral("std::bad_alloc"), QStringLiteral("insufficient memory"),
        QStringLiteral("failed to allocate"), QStringLiteral("Cannot allocate memory"),
        QStringLiteral("Resource temporarily unavailable")};
    for (const QString& marker : markers)
        if (standardError.contains(marker))
            return true;
    return false;
}

QString outOfMemoryText() {
    return QStringLiteral(
        "The transcription program ran out of memory; the model file may be damaged");
}

} // namespace recognizermemory
