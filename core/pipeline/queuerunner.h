#pragma once

#include "core/pipeline/mediaqueue.h"
#include "core/pipeline/transcriptionpipeline.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

// Runs the waiting files of a queue one after the other through one pipeline, each with the
// choices given at the start: converted just before its turn, transcribed, its WAV removed
// after it. A file that fails does not stop the queue; files added while it runs join it.
// The questions are the caller's, asked through the two functions below.
class QueueRunner final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QueueRunner)
public:
    // What becomes of a file whose transcripts exist already.
    enum class Existing { Overwrite, Skip, Fail };

    // Asked when a file's transcripts exist (their paths given); without it such a file fails.
    std::function<Existing(const QStringList& existing)> existingTranscripts;
    // Asked when Stop has ended a file while others wait; false skips the rest.
    std::function<bool()> continueAfterStop;

    QueueRunner(MediaQueue& queue, TranscriptionPipeline& pipeline, const QString& whisperExe,
                QObject* parent = nullptr);
    ~QueueRunner() override;

    // The transcripts that exist already for a media file with these choices.
    static QStringList existingTranscriptsOf(const QString& mediaFile,
                                             const TranscriptionChoices& choices);

    void start(const TranscriptionChoices& choices);
    // Ends the current file as Stop does; continueAfterStop decides about the rest.
    void stop();
    // Ends the current file and skips the rest.
    void cancel();
    bool isRunning() const { return m_running; }

    // "3 of 5 files transcribed, 1 failed, 1 skipped" for this run.
    QString summary() const;
    bool allSucceeded() const;

signals:
    // position counts from 1; total is what the run holds now, files added later included.
    void fileStarted(int id, int position, int total);
    // A line for the log: the header of a file, the recognizer's arguments, the outcome.
    void logLine(const QString& line);
    // What the recognizer prints, chunk by chunk.
    void output(const QString& chunk);
    void fileEnded(int id);
    void finished();

private:
    void next();
    // Ends the current file in a finished state (done, failed or skipped).
    void endFile(QueueEntry::State state, const QString& reason,
                 const QStringList& transcripts = {});
    void conversionEnded(const ConversionResult& result);
    void transcriptionEnded(const TranscriptionResult& result);
    void progressChanged(const TranscriptionProgressReport& progress);

    MediaQueue& m_queue;
    TranscriptionPipeline& m_pipeline;
    QString m_whisperName;
    TranscriptionChoices m_choices;
    QList<int> m_runIds;
    int m_current = 0; // the id of the running entry; 0 between files
    bool m_running = false;
    bool m_stopRequested = false;
    bool m_cancelRest = false;
};
