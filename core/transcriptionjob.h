#pragma once

#include "core/childoutput.h"
#include "platform/processrunner.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class QIODevice;

// Runs the recognizer once and watches it: every chunk it prints (at most kChunkSize bytes)
// becomes one log entry, standard output is also copied byte for byte to the raw log, and
// the first error report on standard error ends the child.
class TranscriptionJob final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TranscriptionJob)
public:
    // The codes the job asks for when it ends the child itself.
    static constexpr int kStoppedStatus = 2;
    static constexpr int kErrorStatus = 3;

    explicit TranscriptionJob(QObject* parent = nullptr);
    ~TranscriptionJob() override;

    // rawLog may be null: the job then runs without a raw log.
    void start(const QString& whisperExe, const QStringList& arguments, QIODevice* rawLog);
    // Ends a running child with status 2.
    void stop();
    bool isRunning() const;
    const QString& errorLine() const { return m_errorWatch.errorLine(); }

signals:
    void output(const QString& chunk);
    void standardOutput(const QByteArray& bytes);
    // The run status: the exit code, or 3 when an error line was recorded. crashed is true
    // when the child died of a signal nobody asked for.
    void finished(int status, bool crashed);
    void failedToStart(const QString& message);

private:
    // The next chunk waiting on a pipe, at most kChunkSize bytes; empty when none waits.
    QByteArray nextChunk(ProcessRunner::Channel channel);
    void drainStandardOutput();
    void drainStandardError();

    std::unique_ptr<ProcessRunner> m_runner;
    QIODevice* m_rawLog = nullptr;
    ErrorWatch m_errorWatch;
    bool m_running = false;
};
