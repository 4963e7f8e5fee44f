#include "core/jobs/transcriptionprogress.h"

#include <QRegularExpression>
#include <QString>

#include <cmath>

namespace {

// A partial line longer than this holds no timestamp worth waiting for.
constexpr qsizetype kMaxPartialLine = 512;

double seconds(const QRegularExpressionMatch& match, int first) {
    return match.captured(first).toInt() * 3600.0 + match.captured(first + 1).toInt() * 60.0 +
           match.captured(first + 2).toInt() + match.captured(first + 3).toInt() / 1000.0;
}

} // namespace

void TranscriptionProgress::begin(std::optional<double> totalSeconds, qint64 startMs,
                                  double fromSeconds, double shiftSeconds) {
    m_total = totalSeconds;
    m_shift = shiftSeconds;
    m_startMs = startMs;
    m_processed = fromSeconds;
    m_from = fromSeconds;
    m_pausedAtMs.reset();
    m_partialLine.clear();
}

void TranscriptionProgress::feed(const QByteArray& bytes) {
    QByteArray text = m_partialLine + bytes;
    const qsizetype lastBreak = text.lastIndexOf('\n');
    if (lastBreak < 0) {
        m_partialLine = text.right(kMaxPartialLine);
        return;
    }
    m_partialLine = text.mid(lastBreak + 1).right(kMaxPartialLine);
    text.truncate(lastBreak);
    scan(text);
}

void TranscriptionProgress::scan(const QByteArray& text) {
    static const QRegularExpression segment(
        QStringLiteral(R"(\[(\d+):(\d\d):(\d\d)\.(\d\d\d) --> (\d+):(\d\d):(\d\d)\.(\d\d\d)\])"));
    auto matches = segment.globalMatch(QString::fromUtf8(text));
    while (matches.hasNext())
        m_processed = qMax(m_processed, m_shift + seconds(matches.next(), 5));
}

void TranscriptionProgress::pause(qint64 nowMs) {
    if (!m_pausedAtMs)
        m_pausedAtMs = nowMs;
}

void TranscriptionProgress::resume(qint64 nowMs) {
    if (m_pausedAtMs)
        m_startMs += nowMs - *m_pausedAtMs;
    m_pausedAtMs.reset();
}

std::optional<int> TranscriptionProgress::percent() const {
    if (!known())
        return std::nullopt;
    return int(std::floor(qMin(1.0, m_processed / *m_total) * 100.0));
}

std::optional<qint64> TranscriptionProgress::remainingMs(qint64 nowMs) const {
    if (!known() || m_processed <= m_from)
        return std::nullopt;
    const double elapsed = double(activeMs(nowMs));
    const double left = qMax(0.0, *m_total - m_processed);
    return qint64(elapsed * left / (m_processed - m_from));
}
