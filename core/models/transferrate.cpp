#include "core/models/transferrate.h"

void TransferRate::add(qint64 elapsedMs, qint64 bytes) {
    m_samples.append({elapsedMs, bytes});
    // Keep one sample older than the window, so the window is always spanned.
    while (m_samples.size() > 2 && m_samples.at(1).first <= elapsedMs - m_windowMs)
        m_samples.removeFirst();
}

double TransferRate::bytesPerSecond() const {
    if (m_samples.size() < 2)
        return 0;
    const qint64 ms = m_samples.last().first - m_samples.first().first;
    const qint64 bytes = m_samples.last().second - m_samples.first().second;
    return ms > 0 && bytes > 0 ? double(bytes) * 1000.0 / double(ms) : 0;
}
