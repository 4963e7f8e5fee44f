#pragma once

#include "core/speakers/speakerfinding.h"
#include "core/speakers/speakerturn.h"
#include "platform/processrunner.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>

// What one run of the speaker helper is given.
struct SpeakerRequest {
    QString helperProgram; // the program itself, which is its own speaker helper
    QString wavFile;
    SpeakerFinding finding;
    int threads = 1;
    qint64 memoryLimit = 0; // bytes; 0: none
};

// How a run of the speaker helper ended.
struct SpeakerResult {
    enum class Outcome { Found, Halted, Failed };
    Outcome outcome = Outcome::Failed;
    QList<SpeakerTurn> turns;
    int speakers = 0;
    QString failure; // Failed: why, as a sentence for the log
};

// Finds the speakers of a WAV file in a helper process (the program with its hidden option),
// so that a crash or a runaway of the native engine ends the helper and not the program. It
// runs under a memory limit, reads the helper's lines as they come (progress, turns, the
// count) and ends with one result; a helper that refuses (it says why on standard error),
// crashes or ends without its count has failed.
class SpeakerJob final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SpeakerJob)
public:
    static constexpr int kStoppedStatus = 2;

    explicit SpeakerJob(SpeakerRequest request, ProcessRunnerFactory runnerFactory = {},
                        QObject* parent = nullptr);
    ~SpeakerJob() override;

    // The helper's arguments after the program.
    QStringList arguments() const;
    void start();
    // Ends a running helper; finished() reports Halted.
    void stop();
    // Stops the running helper where it is, or lets it go on; false when nothing changed.
    bool setPaused(bool paused);
    bool isRunning() const { return m_running; }

    // The most data memory the helper may take: the recognizer's rule, with the two models
    // as its model.
    static qint64 memoryLimitFor(const SpeakerModels& models, const QString& wavFile);

signals:
    void progressChanged(int done, int total);
    void finished(const SpeakerResult& result);

private:
    void readOutput();
    void readErrors();
    void conclude(SpeakerResult result);
    // The helper's end as a sentence.
    QString failureOf(int exitCode, bool crashed) const;

    SpeakerRequest m_request;
    ProcessRunnerFactory m_runnerFactory;
    std::unique_ptr<ProcessRunner> m_runner;
    QByteArray m_pendingOutput;
    QString m_errors; // the helper's standard error, its last lines
    QList<SpeakerTurn> m_turns;
    int m_speakers = -1;
    bool m_running = false;
    bool m_stopped = false;
};
