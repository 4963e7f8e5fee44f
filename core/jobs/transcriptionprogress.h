#pragma once

#include <QByteArray>

#include <optional>

// Follows the recognizer's segment lines "[hh:mm:ss.mmm --> hh:mm:ss.mmm]  text" against the
// length of the audio. The end of the last segment seen is how far it has got, never more.
class TranscriptionProgress final {
public:
    // fromSeconds: where a resumed run starts; the pace counts only what this run did.
    // shiftSeconds: where the audio the recognizer reads starts in the recording (a piece of
    // a long one); its times count from there.
    void begin(std::optional<double> totalSeconds, qint64 startMs, double fromSeconds = 0,
               double shiftSeconds = 0);
    // Time spent paused does not count towards the pace.
    void pause(qint64 nowMs);
    void resume(qint64 nowMs);
    // Feed standard output as it comes; lines may be cut anywhere between two calls.
    void feed(const QByteArray& bytes);

    bool known() const { return m_total.has_value() && *m_total > 0; }
    std::optional<double> totalSeconds() const { return m_total; }
    double processedSeconds() const { return m_processed; }
    // How long the run has gone since begin(), less the time paused.
    qint64 activeMs(qint64 nowMs) const { return m_pausedAtMs.value_or(nowMs) - m_startMs; }
    // 0 to 100, or nothing when the length of the audio is unknown.
    std::optional<int> percent() const;
    // The time left, estimated from the pace so far; nothing until a segment has been seen.
    std::optional<qint64> remainingMs(qint64 nowMs) const;

private:
    void scan(const QByteArray& text);

    std::optional<double> m_total;
    qint64 m_startMs = 0;
    double m_processed = 0;
    double m_from = 0;
    double m_shift = 0;
    std::optional<qint64> m_pausedAtMs;
    QByteArray m_partialLine;
};
