#include "core/captions/speechchunker.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr qint64 samplesFor(qint64 ms) {
    return ms * SpeechChunker::kSampleRate / 1000;
}
constexpr qint64 msFor(qint64 samples) {
    return samples * 1000 / SpeechChunker::kSampleRate;
}

// The mean square of a frame, scaled to full scale 1.
double frameLevel(const qint16* frame) {
    double sum = 0;
    for (int i = 0; i < SpeechChunker::kFrameSamples; ++i) {
        const double v = frame[i] / 32768.0;
        sum += v * v;
    }
    return sum / SpeechChunker::kFrameSamples;
}

// Speech is at least this loud (about -45 dBFS) and at least this many times the noise floor
// (about 12 dB above it).
constexpr double kQuietestSpeech = 3.2e-5;
constexpr double kAboveFloor = 16.0;

} // namespace

SpeechChunker::SpeechChunker(ChunkHandler onChunk)
    : m_onChunk(std::move(onChunk)) {
    m_gateFrame.reserve(kFrameSamples);
}

qint64 SpeechChunker::positionMs() const {
    return msFor(m_position + static_cast<qint64>(m_undecided.size()));
}

qint64 SpeechChunker::undecidedMs() const {
    return msFor(static_cast<qint64>(m_undecided.size()));
}

void SpeechChunker::feed(const QByteArray& pcm) {
    QByteArray bytes = m_oddByte + pcm;
    m_oddByte.clear();
    if (bytes.size() % 2 != 0) {
        m_oddByte = bytes.right(1);
        bytes.chop(1);
    }
    const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2) {
        const auto sample = static_cast<qint16>(data[i] | (data[i + 1] << 8));
        m_undecided.push_back(sample);
        hearByGate(sample);
    }
    if (!m_byVoice)
        decideByLoudness();
}

void SpeechChunker::hearByGate(qint16 sample) {
    m_gateFrame.push_back(sample);
    if (m_gateFrame.size() < kFrameSamples)
        return;
    m_verdicts.push_back(isSpeech(frameLevel(m_gateFrame.data())));
    m_gateFrame.clear();
}

void SpeechChunker::decideByLoudness() {
    // A whole frame of the gate has a verdict; the first one may have been taken in part
    // already, by the voice activity model's windows.
    while (!m_undecided.empty()) {
        const qint64 frame = m_position / kFrameSamples;
        const auto verdict = static_cast<std::size_t>(frame - m_firstVerdict);
        if (verdict >= m_verdicts.size())
            return;
        const qint64 rest = (frame + 1) * kFrameSamples - m_position;
        take(std::min(rest, static_cast<qint64>(m_undecided.size())), m_verdicts[verdict]);
    }
}

void SpeechChunker::dropOldVerdicts() {
    while (!m_verdicts.empty() && (m_firstVerdict + 1) * kFrameSamples <= m_position) {
        m_verdicts.pop_front();
        ++m_firstVerdict;
    }
}

// The first undecided samples are (or are not) speech.
void SpeechChunker::take(qint64 samples, bool speech) {
    m_pending.insert(m_pending.end(), m_undecided.begin(), m_undecided.begin() + samples);
    m_undecided.erase(m_undecided.begin(), m_undecided.begin() + samples);
    takeFrame(samples, speech);
    dropOldVerdicts();
}

void SpeechChunker::takeVoiceDecision(bool speech, int windowSamples) {
    if (!m_byVoice || m_undecided.empty() || windowSamples <= 0)
        return;
    take(std::min(static_cast<qint64>(m_undecided.size()), static_cast<qint64>(windowSamples)),
         speech);
}

void SpeechChunker::cutByLoudness() {
    m_byVoice = false;
    decideByLoudness();
}

bool SpeechChunker::isSpeech(double level) {
    // The floor follows quieter frames quickly and louder ones slowly: quiet ones that are no
    // speech in a few seconds, speech itself only over a minute or more, so that a phrase
    // does not lift it while a noise that never stops (a fan) becomes the floor.
    if (m_noiseFloor < 0)
        m_noiseFloor = level;
    const bool speech = level >= kQuietestSpeech && level >= kAboveFloor * m_noiseFloor;
    if (level < m_noiseFloor)
        m_noiseFloor = 0.7 * m_noiseFloor + 0.3 * level;
    else
        m_noiseFloor += (speech ? 0.00003 : 0.005) * (level - m_noiseFloor);
    return speech;
}

// The frame's samples have just been appended to m_pending.
void SpeechChunker::takeFrame(qint64 samples, bool speech) {
    m_position += samples;

    if (!m_inChunk) {
        if (speech) {
            m_inChunk = true;
            m_speechSamples = samples;
            m_lastSpeechEnd = m_position;
        } else {
            // Keep only the padding that goes in front of the next chunk.
            const auto keep = static_cast<std::size_t>(samplesFor(kPaddingMs));
            if (m_pending.size() > keep) {
                const auto drop = m_pending.size() - keep;
                m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<qint64>(drop));
                m_pendingStart += static_cast<qint64>(drop);
            }
        }
        return;
    }

    if (speech) {
        m_speechSamples += samples;
        m_lastSpeechEnd = m_position;
    }
    if (m_position - m_lastSpeechEnd >= samplesFor(kPauseMs))
        closeChunk(std::min(m_position, m_lastSpeechEnd + samplesFor(kPaddingMs)));
    // Cut before the next frame of this length would make the chunk too long.
    else if (m_position - m_pendingStart + samples > samplesFor(kMaxChunkMs))
        closeChunk(m_position);
}

void SpeechChunker::closeChunk(qint64 endSample) {
    const auto length = static_cast<std::size_t>(endSample - m_pendingStart);
    if (m_speechSamples >= samplesFor(kMinimumSpeechMs)) {
        SpeechChunk chunk;
        chunk.samples.assign(m_pending.begin(), m_pending.begin() + static_cast<qint64>(length));
        chunk.startMs = msFor(m_pendingStart);
        chunk.endMs = msFor(endSample);
        chunk.speechEndMs = msFor(std::min(m_lastSpeechEnd, endSample));
        m_onChunk(std::move(chunk));
    }
    m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<qint64>(length));
    m_pendingStart = endSample;
    m_inChunk = false;
    m_speechSamples = 0;
}

void SpeechChunker::flush() {
    if (!m_undecided.empty()) {
        // Without the model, the rest is the gate's last frame, judged filled with silence.
        bool speech = false;
        if (!m_byVoice) {
            std::vector<qint16> frame = m_gateFrame;
            frame.resize(kFrameSamples, 0);
            speech = isSpeech(frameLevel(frame.data()));
        }
        take(static_cast<qint64>(m_undecided.size()), speech);
    }
    m_gateFrame.clear();
    if (m_inChunk)
        closeChunk(std::min(m_position, m_lastSpeechEnd + samplesFor(kPaddingMs)));
}
