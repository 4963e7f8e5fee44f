#pragma once

#include "core/jobs/temporaryname.h"
#include "core/jobs/transcriptionjob.h"
#include "core/models/speedrecords.h"
#include "platform/processorinfo.h"
#include "platform/processrunner.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>

// One model a speed check runs.
struct SpeedCheckModel {
    QString name;      // "Small", "Large-v3-turbo", or a custom model's file name
    QString modelFile; // full path
    QString options;   // the model's own options, as a job gives them
};

// What a speed check transcribes, and with what.
struct SpeedCheckRequest {
    QString whisperExe;
    // The audio: a converted WAV (the loaded file's, or the speech sample), of which a slice
    // of at most kSliceSeconds, from its middle, is transcribed.
    QString wavFile;
    // The file the estimates are for; 0: none (the speech sample).
    double mediaSeconds = 0;
    QString languageCode;
    int threads = 0; // the user's thread setting; 0: the automatic rule, as for a job
    // What a job with the user's settings adds to the recognizer's arguments and
    // environment (the settings window's options, the graphics device).
    QStringList additionalArguments;
    QList<QPair<QString, QString>> environment;
    std::optional<GpuDevice> device;
    QList<SpeedCheckModel> models;
    QString temporaryDirectory; // empty: the system's
};

// How one model did.
struct SpeedCheckResult {
    SpeedCheckModel model;
    bool succeeded = false;
    QString failure; // why not, in a few words
    SpeedRecord record;
    double mediaSeconds = 0;
};

// Transcribes the same slice with each model in turn, the way a job runs the recognizer
// (TranscriptionJob, the job's thread rule, its memory limit), timing each run from start to
// end, model loading included. No transcript is written anywhere: the runs ask for none and
// their raw logs go to temporary names. stop() ends the running recognizer and skips the
// models after it; destroying the check ends it too.
class SpeedCheck final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SpeedCheck)
public:
    static constexpr double kSliceSeconds = 30;

    explicit SpeedCheck(ProcessRunnerFactory runnerFactory = {}, QObject* parent = nullptr);
    ~SpeedCheck() override;

    // False, with the reason in failure(), when the slice cannot be written.
    bool start(const SpeedCheckRequest& request);
    void stop();
    bool isRunning() const { return m_running; }
    const QString& failure() const { return m_failure; }
    const QList<SpeedCheckResult>& results() const { return m_results; }
    double sliceSeconds() const { return m_sliceSeconds; }

signals:
    void modelStarted(int index, int count, const QString& argumentText);
    void output(const QString& chunk);
    void modelFinished(const SpeedCheckResult& result);
    // stopped: ended by stop(), the remaining models not run.
    void finished(bool stopped);

private:
    void runNext();
    void jobFinished(const TranscriptionResult& result);

    ProcessRunnerFactory m_runnerFactory;
    SpeedCheckRequest m_request;
    TemporaryName m_slice;
    TranscriptionJob* m_job = nullptr;
    QElapsedTimer m_clock;
    ProcessorTimes m_loadMark;
    QList<SpeedCheckResult> m_results;
    QString m_failure;
    double m_sliceSeconds = 0;
    int m_next = 0;
    int m_threads = 0;
    bool m_running = false;
    bool m_stopped = false;
};

// The speech sample built into the program (30 s of English made with espeak-ng), for a
// check without a file; empty when the build had no espeak-ng.
QString speechSampleWav();

// The table the command line prints: a line per model with its speed and, for a file, the
// estimated time for it.
QString speedCheckTable(const QList<SpeedCheckResult>& results);
