#pragma once

#include "platform/processrunner.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

// What the voice activity helper is started with.
struct VoiceActivitySetup {
    QString helperProgram; // the program itself, which is its own helper
    QString modelFile;     // the silero model (ggml-silero-v6.2.0.bin)
    QString libraryFolder; // where whisper.cpp's library lies: the recognizer's folder
};

// Tells speech from pauses with the silero model, in the voice activity helper (a child
// under the recognizer's rules: through the process runner, the recognizer's memory limit,
// ended by stop() or when this object goes). Every sample fed goes to the helper; for each
// window of voiceactivity::kWindowSamples it answers, in order, windowDecided() says whether
// it is speech: speech begins at a probability of kSpeechStarts and ends below kSpeechEnds,
// as silero's own cutting does. A helper that cannot start, ends early, answers nonsense or
// does not end after finish() fails once, with the reason.
class VoiceActivitySource final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VoiceActivitySource)
public:
    static constexpr float kSpeechStarts = 0.5f;
    static constexpr float kSpeechEnds = 0.35f;
    // After finish(), the helper has this long to answer the rest and end.
    static constexpr int kEndTimeoutMs = 5000;

    VoiceActivitySource(VoiceActivitySetup setup, ProcessRunnerFactory runnerFactory,
                        QObject* parent = nullptr);
    ~VoiceActivitySource() override;

    void start();
    void feed(const QByteArray& pcm);
    // No more samples: the helper decides the rest (the last, shorter window too) and
    // ended() follows.
    void finish();
    void stop();
    bool isReady() const { return m_ready; }
    const VoiceActivitySetup& setup() const { return m_setup; }
    qint64 memoryLimit() const;

signals:
    void windowDecided(bool speech);
    // The helper decided everything it was fed and ended after finish().
    void ended();
    void failed(const QString& reason);

private:
    void readOutput();
    void onChildFinished();
    void fail(const QString& reason);

    VoiceActivitySetup m_setup;
    ProcessRunnerFactory m_runnerFactory;
    std::unique_ptr<ProcessRunner> m_runner;
    QTimer m_endTimer;
    QByteArray m_partialLine;
    QByteArray m_errorTail;
    bool m_ready = false;
    bool m_speech = false;
    bool m_finishing = false;
    bool m_stopping = false;
    bool m_failed = false;
};
