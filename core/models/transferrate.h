#pragma once

#include <QList>
#include <QPair>

// The speed of a transfer over the last few seconds, from samples of time and bytes.
class TransferRate final {
public:
    explicit TransferRate(qint64 windowMs = 5000)
        : m_windowMs(windowMs) {}

    void reset() { m_samples.clear(); }
    void add(qint64 elapsedMs, qint64 bytes);
    // 0 until two samples lie apart in time.
    double bytesPerSecond() const;

private:
    qint64 m_windowMs;
    QList<QPair<qint64, qint64>> m_samples;
};
