#pragma once

#include "core/pipeline/jobplanner.h"
#include "core/pipeline/jobquestions.h"
#include "core/pipeline/mediaqueue.h"
#include "core/pipeline/runoutputnames.h"
#include "core/pipeline/transcriptionpipeline.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

// Runs the waiting files of a queue one after the other through the pipeline's sequence,
// each with the plan given at the start and the device the planner chooses at its turn:
// converted just before its turn, transcribed, its WAV removed after it. A file that fails
// does not stop the queue; files added while it runs join it. The question about existing
// transcripts is asked through the caller's JobQuestions before a file is converted.
class QueueRunner final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QueueRunner)
public:
    // Asked when Stop has ended a file while others wait; false skips the rest.
    std::function<bool()> continueAfterStop;

    QueueRunner(MediaQueue& queue, TranscriptionPipeline& pipeline, const JobPlanner& planner,
                const QString& whisperExe, QObject* parent = nullptr);
    ~QueueRunner() override;

    // How many of these files, run in this order with the plan's choices, have transcripts
    // that exist already (under the names the run gives them).
    static int filesWithTranscripts(const QStringList& mediaFiles, const JobPlan& plan);

    // questions must outlive the run.
    void start(const JobPlan& plan, JobQuestions& questions);
    // Ends the current file as Stop does; continueAfterStop decides about the rest.
    void stop();
    // Ends the current file and skips the rest.
    void cancel();
    bool isRunning() const { return m_running; }
    // Pauses the current file's recognizer, or lets it go on.
    bool setPaused(bool paused) { return m_current && m_pipeline.setPaused(paused); }
    bool isPaused() const { return m_current && m_pipeline.isPaused(); }

    // "3 of 5 files transcribed, 1 failed, 1 skipped" for this run.
    QString summary() const;
    bool allSucceeded() const;

signals:
    // position counts from 1; total is what the run holds now, files added later included.
    void fileStarted(int id, int position, int total);
    // A line for the log: the header of a file, the recognizer's arguments, the outcome.
    void logLine(const QString& line);
    // A note for the log that the user should see also without it: a mono recording for
    // diarization, the device a job runs on or why not, a device dropped.
    void note(const QString& line);
    // What the recognizer prints, chunk by chunk.
    void output(const QString& chunk);
    void fileEnded(int id);
    void finished();

private:
    void next();
    // Ends the current file in a finished state (done, failed, stopped or skipped).
    void endFile(QueueEntry::State state, const QString& reason,
                 const QStringList& transcripts = {});
    // Ends the current file that could not be taken, with the reason in the log as well.
    void refuseFile(const QString& reason);
    void conversionEnded(const ConversionResult& result);
    void transcriptionStarting(const QStringList& notes, const QString& argumentText);
    void transcriptionEnded(const TranscriptionResult& result);
    void progressChanged(const TranscriptionProgressReport& progress);

    MediaQueue& m_queue;
    TranscriptionPipeline& m_pipeline;
    const JobPlanner& m_planner;
    QString m_whisperName;
    JobPlan m_plan;
    JobQuestions* m_questions = nullptr;
    RunOutputNames m_names;
    RunOutputNames::Names m_currentNames;
    QList<int> m_runIds;
    int m_current = 0; // the id of the running entry; 0 between files
    bool m_running = false;
    bool m_stopRequested = false;
    bool m_cancelRest = false;
};
