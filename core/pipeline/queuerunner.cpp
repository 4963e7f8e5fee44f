#include "core/pipeline/queuerunner.h"

#include "core/pipeline/jobprerequisites.h"
#include "core/pipeline/mediafiles.h"
#include "core/pipeline/mediaqueue.h"
#include "core/transcripts/transcriptformats.h"
#include "platform/filesystem.h"
#include "platform/paths.h"

#include <QTimer>

namespace {

using State = QueueEntry::State;

QString stoppedReason() {
    return QStringLiteral("stopped");
}

// The outcome of a failed transcription in one line.
QString failureReason(const TranscriptionResult& result) {
    using Outcome = TranscriptionResult::Outcome;
    switch (result.outcome) {
    case Outcome::Halted:
        return stoppedReason();
    case Outcome::Errors:
        return result.errorLine.isEmpty() ? result.statusText() : result.errorLine;
    case Outcome::MissingTranscripts:
        return result.problems.isEmpty() ? result.statusText()
                                         : result.problems.join(QStringLiteral("; "));
    case Outcome::FailedToStart:
        return result.startFailure;
    default:
        break;
    }
    const QStringList lines = result.logLines();
    return lines.isEmpty() ? result.statusText() : lines.first();
}

} // namespace

QueueRunner::QueueRunner(MediaQueue& queue, TranscriptionPipeline& pipeline,
                         const JobPlanner& planner, const QString& whisperExe, QObject* parent)
    : QObject(parent)
    , m_queue(queue)
    , m_pipeline(pipeline)
    , m_planner(planner)
    , m_whisperName(paths::fileNameWithoutExtension(whisperExe)) {
    connect(&pipeline, &TranscriptionPipeline::conversionFinished, this,
            &QueueRunner::conversionEnded);
    connect(&pipeline, &TranscriptionPipeline::transcriptionPrepared, this,
            [this](const QStringList& notes) {
                if (m_current)
                    for (const QString& line : notes)
                        emit note(line);
            });
    connect(&pipeline, &TranscriptionPipeline::transcriptionStarting, this,
            &QueueRunner::transcriptionStarting);
    connect(&pipeline, &TranscriptionPipeline::transcriptionFinished, this,
            &QueueRunner::transcriptionEnded);
    connect(&pipeline, &TranscriptionPipeline::progressChanged, this,
            &QueueRunner::progressChanged);
    connect(&pipeline, &TranscriptionPipeline::output, this, [this](const QString& chunk) {
        if (m_current)
            emit output(chunk);
    });
}

QueueRunner::~QueueRunner() = default;

int QueueRunner::filesWithTranscripts(const QStringList& mediaFiles, const JobPlan& plan) {
    RunOutputNames names(plan.choices.outputFolder);
    int count = 0;
    for (const QString& file : mediaFiles)
        count += TranscriptionPipeline::existingTranscripts(
                     {QString(), names.take(file).outputBase}, plan.choices)
                         .isEmpty()
                     ? 0
                     : 1;
    return count;
}

void QueueRunner::start(const JobPlan& plan, JobQuestions& questions) {
    if (m_running)
        return;
    m_plan = plan;
    m_questions = &questions;
    m_names = RunOutputNames(plan.choices.outputFolder);
    m_runIds.clear();
    m_running = true;
    m_stopRequested = false;
    m_cancelRest = false;
    next();
}

void QueueRunner::stop() {
    if (!m_current)
        return;
    m_stopRequested = true;
    m_pipeline.stop();
}

void QueueRunner::cancel() {
    if (!m_running)
        return;
    m_cancelRest = true;
    if (m_current)
        m_pipeline.stop();
}

QString QueueRunner::summary() const {
    return m_queue.summary(m_runIds);
}

bool QueueRunner::allSucceeded() const {
    for (const int id : m_runIds) {
        const QueueEntry* entry = m_queue.entry(id);
        if (entry && entry->state != QueueEntry::State::Done &&
            entry->state != QueueEntry::State::Skipped)
            return false;
    }
    return true;
}

void QueueRunner::next() {
    const QueueEntry* entry = m_queue.nextWaiting();
    if (entry && m_cancelRest) {
        // The rest is skipped, but it is still part of what this run was given.
        while ((entry = m_queue.nextWaiting())) {
            const int id = entry->id;
            m_runIds << id;
            m_queue.setSkipped(id, QStringLiteral("cancelled"));
            emit fileEnded(id);
        }
    }
    if (!entry) {
        m_running = false;
        emit finished();
        return;
    }
    m_current = entry->id;
    m_runIds << m_current;
    const QString mediaFile = entry->mediaFile;
    // The entry itself is still waiting.
    const int position = int(m_runIds.size());
    const int total = position + m_queue.waitingCount() - 1;
    emit fileStarted(m_current, position, total);
    emit logLine(QStringLiteral("File %1 of %2: %3")
                     .arg(position)
                     .arg(total)
                     .arg(paths::fileName(mediaFile)));

    // Taken in the order of the run, also for a file that is skipped or fails: its
    // transcripts keep their names, and no later file of the run may take them.
    m_currentNames = m_names.take(mediaFile);
    // The device is chosen afresh for each file: the jobs before it may have changed its record.
    PlannedJob job =
        m_planner.jobFor(m_plan, mediaFile, {QString(), m_currentNames.outputBase});
    if (!job.existing.isEmpty()) {
        using Existing = JobQuestions::Existing;
        const Existing answer = m_questions->existingTranscripts(job.existing);
        if (answer != Existing::Overwrite) {
            const QString reason = QStringLiteral("its transcripts exist already");
            emit logLine(paths::fileName(mediaFile) + QStringLiteral(": ") + reason);
            endFile(answer == Existing::Skip ? State::Skipped : State::Failed, reason);
            return;
        }
    }
    switch (checkMediaFile(mediaFile, m_plan.choices.outputFolder)) {
    case MediaCheck::NotAFile:
        // A folder here is one without media files (the others stand for their files).
        refuseFile(filesystem::directoryExists(mediaFile) ? mediafiletexts::folderWithoutMedia()
                                                          : whyNotAMediaFile(mediaFile));
        return;
    case MediaCheck::NameTooLong:
        refuseFile(QStringLiteral("The file name is too long for this system"));
        return;
    case MediaCheck::FolderNotWritable:
        refuseFile(jobtexts::mediaFolderNotWritable());
        return;
    case MediaCheck::FolderFull:
        refuseFile(jobtexts::mediaFolderNotWritable() + QStringLiteral(": ") +
                   jobtexts::diskFull());
        return;
    case MediaCheck::Accepted:
        break;
    }
    // Said also without the recognizer's output: a name the user would look for is not there.
    if (m_currentNames.namedApart)
        emit note(runtexts::namedApart(mediaFile,
                                       TranscriptionPipeline::finalBase(
                                           {QString(), paths::outputBase(mediaFile)}, job.choices),
                                       job.finalBase));
    const QString resumeLine = m_pipeline.settleResume(
        job, [this](const ResumeOffer& offer) { return m_questions->resumeLast(offer); });
    if (!resumeLine.isEmpty())
        emit note(resumeLine);
    m_queue.setConverting(m_current);
    m_pipeline.run(job);
}

void QueueRunner::refuseFile(const QString& reason) {
    emit logLine(paths::fileName(m_queue.entry(m_current)->mediaFile) + QStringLiteral(": ") +
                 reason);
    endFile(State::Failed, reason);
}

void QueueRunner::conversionEnded(const ConversionResult& result) {
    if (!m_current)
        return;
    if (!result.converted) {
        if (m_stopRequested || m_cancelRest) {
            endFile(State::Stopped, QString());
            return;
        }
        // What the converter said last tells a broken file from one that is no media at all.
        QString reason = QStringLiteral("Unable to convert that file");
        if (!result.startFailure.isEmpty())
            reason += QStringLiteral(": ") + result.startFailure;
        else if (!result.errorLine.isEmpty())
            reason += QStringLiteral(": ") + result.errorLine;
        emit logLine(reason);
        endFile(State::Failed, reason);
    }
}

void QueueRunner::transcriptionStarting(const QStringList& notes, const QString& argumentText) {
    if (!m_current)
        return;
    for (const QString& line : notes)
        emit note(line);
    emit logLine(m_whisperName + QLatin1Char(' ') + argumentText);
    m_queue.setTranscribing(m_current, std::nullopt, std::nullopt);
}

void QueueRunner::progressChanged(const TranscriptionProgressReport& progress) {
    if (m_current)
        m_queue.setTranscribing(m_current, progress.percent, progress.remainingMs,
                                progress.paused);
}

void QueueRunner::transcriptionEnded(const TranscriptionResult& result) {
    if (!m_current)
        return;
    for (const QString& line : result.logLines())
        emit logLine(line);
    for (const QString& line : result.deviceNotes)
        emit note(line);
    if (!result.succeeded()) {
        endFile(result.outcome == TranscriptionResult::Outcome::Halted ? State::Stopped
                                                                       : State::Failed,
                failureReason(result));
        return;
    }
    endFile(State::Done, QString(), result.transcripts);
}

void QueueRunner::endFile(State state, const QString& reason, const QStringList& transcripts) {
    const int id = m_current;
    m_current = 0;
    if (state == State::Failed)
        m_queue.setFailed(id, reason);
    else if (state == State::Stopped)
        m_queue.setStopped(id);
    else if (state == State::Skipped)
        m_queue.setSkipped(id, reason);
    else
        m_queue.setDone(id, transcripts, m_currentNames.namedApart);
    emit fileEnded(id);

    if (m_stopRequested) {
        m_stopRequested = false;
        if (m_queue.waitingCount() > 0 && !m_cancelRest &&
            !(continueAfterStop && continueAfterStop()))
            m_cancelRest = true;
    }
    // The pipeline lets go of the finished job once its signal has been delivered.
    QTimer::singleShot(0, this, &QueueRunner::next);
}
