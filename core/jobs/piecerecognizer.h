#pragma once

#include "core/jobs/childoutput.h"
#include "core/jobs/pieceprogress.h"
#include "core/jobs/transcriptionprogress.h"
#include "platform/processrunner.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// The recognizer over one piece of a recording that is transcribed in pieces side by side:
// what it prints on standard output (its segments) is kept for the job that joins the pieces,
// and so is the end of its standard error, for the log should it fail. The first error report
// on standard error ends it, as it ends a whole job.
class PieceRecognizer final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PieceRecognizer)
public:
    PieceRecognizer(ProcessRunnerFactory runnerFactory, QObject* parent = nullptr);
    ~PieceRecognizer() override;

    // seconds: the length of the piece's WAV, which its progress counts against.
    void start(const QString& whisperExe, const QStringList& arguments, qint64 memoryLimit,
               const QList<QPair<QString, QString>>& environment, std::optional<double> seconds);
    void stop(int exitCode);
    bool setPaused(bool paused);
    bool isRunning() const { return m_running; }

    // Once it has ended: whether it ended by itself with status 0, else why not in one line.
    bool succeeded() const { return m_succeeded; }
    QString failure() const;
    const QByteArray& standardOutput() const { return m_standardOutput; }
    // What it said on standard error, each line after "name: "; its failure alone when it
    // said nothing.
    QString errorReport(const QString& name) const;
    pieceprogress::Piece progress() const;

signals:
    // It printed on standard output: its progress may have changed.
    void progressed();
    void finished();

private:
    void drain(ProcessRunner::Channel channel);

    ProcessRunnerFactory m_runnerFactory;
    std::unique_ptr<ProcessRunner> m_runner;
    ErrorWatch m_errorWatch;
    QByteArray m_standardOutput;
    QByteArray m_standardError; // its end
    TranscriptionProgress m_progress;
    bool m_running = false;
    bool m_succeeded = false;
    int m_exitCode = 0;
    bool m_crashed = false;
};
