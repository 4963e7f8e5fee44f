#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <deque>
#include <functional>
#include <vector>

// A stretch of speech to caption: 16 kHz mono samples and where they lie in the recording.
struct SpeechChunk {
    std::vector<qint16> samples;
    qint64 startMs = 0;
    qint64 endMs = 0;
    // Where the speech in it ended (the chunk holds a little silence after it).
    qint64 speechEndMs = 0;
};

// Cuts a stream of 16 kHz mono samples into chunks of speech at its pauses. Which frames are
// speech is decided by an energy gate (a frame of 30 ms is speech when it is loud enough above
// the quietest frames heard so far), or, after cutByVoice(), from outside: the samples fed wait
// until takeVoiceDecision() says, window by window in order, whether they are speech (the
// voice activity model); cutByLoudness() hands what still waits, and all that follows, to the
// gate, which has heard everything (its noise floor is learnt all along). A chunk ends after a
// pause of kPauseMs, or at kMaxChunkMs when nobody pauses; what lies between chunks (silence) is
// never sent. Each chunk keeps a little of the silence before and after its speech, so that the
// recognizer hears the first and the last word whole.
class SpeechChunker final {
public:
    static constexpr int kSampleRate = 16000;
    static constexpr int kFrameSamples = 480; // 30 ms, the energy gate's frame
    static constexpr qint64 kPauseMs = 450;
    static constexpr qint64 kMaxChunkMs = 15000;
    static constexpr qint64 kPaddingMs = 150;
    // Shorter speech is taken for a click or a cough.
    static constexpr qint64 kMinimumSpeechMs = 120;

    using ChunkHandler = std::function<void(SpeechChunk)>;
    explicit SpeechChunker(ChunkHandler onChunk);

    // Before the first samples: their frames are decided from outside.
    void cutByVoice() { m_byVoice = true; }
    // The next windowSamples samples waiting (fewer at the end of what was fed) are speech or
    // not; nothing when none wait or the gate decides.
    void takeVoiceDecision(bool speech, int windowSamples);
    // From now on the energy gate decides, the samples waiting first.
    void cutByLoudness();
    bool cutsByVoice() const { return m_byVoice; }

    // Little-endian 16-bit samples; any length (an odd byte is kept for the next call).
    void feed(const QByteArray& pcm);
    // Ends the stream: a chunk of speech still open is handed on. Samples still waiting for a
    // decision from outside count as a pause.
    void flush();

    // How much of the stream has been fed, and how much of that waits for a decision.
    qint64 positionMs() const;
    qint64 undecidedMs() const;

private:
    void hearByGate(qint16 sample);
    void decideByLoudness();
    void dropOldVerdicts();
    void take(qint64 samples, bool speech);
    void takeFrame(qint64 samples, bool speech);
    bool isSpeech(double level);
    void closeChunk(qint64 endSample);

    ChunkHandler m_onChunk;
    QByteArray m_oddByte;
    // Samples fed whose frame is not decided yet; they follow the m_position samples taken.
    std::vector<qint16> m_undecided;
    bool m_byVoice = false;
    // The gate's verdict on every whole frame of kFrameSamples fed and not yet taken, from
    // frame m_firstVerdict on, and the samples of the frame it has not heard whole.
    std::deque<bool> m_verdicts;
    qint64 m_firstVerdict = 0;
    std::vector<qint16> m_gateFrame;
    // The samples since the start of the open chunk, or the padding kept before one opens.
    std::vector<qint16> m_pending;
    qint64 m_pendingStart = 0; // in samples of the stream
    qint64 m_position = 0;     // samples fed in whole frames
    bool m_inChunk = false;
    qint64 m_speechSamples = 0;
    qint64 m_lastSpeechEnd = 0;
    double m_noiseFloor = -1;
};
