#include "core/pipeline/queuerunner.h"

#include "core/jobs/recognizermemory.h"
#include "core/jobs/workershare.h"
#include "core/pipeline/jobprerequisites.h"
#include "core/pipeline/mediafiles.h"
#include "core/pipeline/mediaqueue.h"
#include "core/transcripts/transcriptformats.h"
#include "platform/filesystem.h"
#include "platform/paths.h"
#include "platform/systemmemory.h"

#include <QFileInfo>

#include <QTimer>

#include <algorithm>
#include <utility>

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
    , m_planner(planner)
    , m_whisperName(paths::fileNameWithoutExtension(whisperExe)) {
    addWorker(pipeline);
}

QueueRunner::~QueueRunner() {
    // The pipelines made here end their children before the workers that follow them go.
    for (std::size_t i = 1; i < m_pool.size(); ++i)
        delete m_pool[i]->pipeline;
}

QueueRunner::Worker& QueueRunner::addWorker(TranscriptionPipeline& pipeline) {
    m_pool.push_back(std::make_unique<Worker>());
    Worker* worker = m_pool.back().get();
    worker->pipeline = &pipeline;
    connect(&pipeline, &TranscriptionPipeline::conversionFinished, this,
            [this, worker](const ConversionResult& result) { conversionEnded(*worker, result); });
    connect(&pipeline, &TranscriptionPipeline::transcriptionPrepared, this,
            [this, worker](const QStringList& notes) {
                if (worker->current)
                    for (const QString& line : notes)
                        say(*worker, Said::Kind::Note, line);
            });
    connect(&pipeline, &TranscriptionPipeline::transcriptionStarting, this,
            [this, worker](const QStringList& notes, const QString& argumentText) {
                transcriptionStarting(*worker, notes, argumentText);
            });
    connect(
        &pipeline, &TranscriptionPipeline::transcriptionFinished, this,
        [this, worker](const TranscriptionResult& result) { transcriptionEnded(*worker, result); });
    connect(&pipeline, &TranscriptionPipeline::progressChanged, this,
            [this, worker](const TranscriptionProgressReport& progress) {
                progressChanged(*worker, progress);
            });
    connect(&pipeline, &TranscriptionPipeline::output, this, [this, worker](const QString& chunk) {
        if (worker->current)
            say(*worker, Said::Kind::Output, chunk);
    });
    return *worker;
}

void QueueRunner::setJobs(int jobs) {
    m_jobsSetting = jobs;
    // A single file split into pieces takes as many side by side.
    m_pool.front()->pipeline->setJobs(jobs);
}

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

    // Decided once for the run: the files started later would count the running ones'
    // recognizers as other programs' load.
    const QueueEntry* first = m_queue.nextWaiting();
    const bool onDevice =
        first && m_planner.jobFor(plan, first->mediaFile).choices.device.has_value();
    // --jobs, else the environment's count (for the window too), else the rule's.
    const int jobs =
        m_jobsSetting > 0 ? m_jobsSetting : qEnvironmentVariableIntValue("VARUNDO_JOBS");
    const workershare::Share share = workershare::forRun(
        m_pool.front()->pipeline->processorsNow(), plan.choices.threads,
        onDevice ? 1 : std::max(0, jobs),
        recognizermemory::limitFor(QFileInfo(plan.choices.modelFile).size(), 0, 0),
        systemmemory::physicalBytes());
    // One graphics device takes one job at a time; no more workers than files (a single file
    // may be split into pieces instead).
    m_workerCount = onDevice ? 1 : std::clamp(m_queue.waitingCount(), 1, share.workers);
    // Files side by side have the processors' share already: none is split in pieces too.
    if (m_workerCount > 1) {
        m_plan.choices.threads = share.threads;
        m_plan.choices.splitLongRecordings = false;
    }
    while (int(m_pool.size()) < m_workerCount)
        addWorker(*m_pool.front()->pipeline->makeSibling(nullptr));
    if (m_workerCount > 1)
        emit note(QStringLiteral("%1 files at a time, %2")
                      .arg(m_workerCount)
                      .arg(workershare::threadsEach(m_plan.choices.threads)));
    fill();
}

bool QueueRunner::anyRunning() const {
    for (const auto& worker : m_pool)
        if (worker->current)
            return true;
    return false;
}

void QueueRunner::stop() {
    if (!anyRunning())
        return;
    m_stopRequested = true;
    for (const auto& worker : m_pool)
        if (worker->current)
            worker->pipeline->stop();
}

void QueueRunner::cancel() {
    if (!m_running)
        return;
    m_cancelRest = true;
    for (const auto& worker : m_pool)
        if (worker->current)
            worker->pipeline->stop();
}

bool QueueRunner::setPaused(bool paused) {
    bool changed = false;
    for (const auto& worker : m_pool)
        if (worker->current && worker->pipeline->setPaused(paused))
            changed = true;
    return changed;
}

bool QueueRunner::isPaused() const {
    for (const auto& worker : m_pool)
        if (worker->current && worker->pipeline->isPaused())
            return true;
    return false;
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

void QueueRunner::say(Worker& worker, Said::Kind kind, const QString& text) {
    if (m_workerCount > 1)
        worker.held.append({kind, text});
    else
        tell({kind, text});
}

void QueueRunner::tell(const Said& said) {
    const QString& text = said.text;
    switch (said.kind) {
    case Said::Kind::LogLine:
        emit logLine(text);
        break;
    case Said::Kind::Note:
        emit note(text);
        break;
    case Said::Kind::Output:
        emit output(text);
        break;
    }
}

void QueueRunner::fill() {
    if (!m_running)
        return;
    if (m_cancelRest) {
        // The rest is skipped, but it is still part of what this run was given.
        while (const QueueEntry* entry = m_queue.nextWaiting()) {
            const int id = entry->id;
            m_runIds << id;
            m_queue.setSkipped(id, QStringLiteral("cancelled"));
            emit fileEnded(id);
        }
    }
    // After Stop, nothing new starts until every running file has ended and the question
    // about the rest is answered.
    for (int i = 0; i < m_workerCount && !m_stopRequested; ++i) {
        Worker& worker = *m_pool[std::size_t(i)];
        // A file that ends at once (skipped, refused) frees its worker for the next.
        while (!worker.current && !m_stopRequested && m_queue.nextWaiting()) {
            startFile(worker);
            if (worker.current)
                break;
        }
    }
    if (!anyRunning() && !m_stopRequested) {
        m_running = false;
        emit finished();
    }
}

void QueueRunner::startFile(Worker& worker) {
    const QueueEntry* entry = m_queue.nextWaiting();
    worker.current = entry->id;
    m_runIds << worker.current;
    const QString mediaFile = entry->mediaFile;
    // The entry itself is still waiting.
    const int position = int(m_runIds.size());
    const int total = position + m_queue.waitingCount() - 1;
    emit fileStarted(worker.current, position, total);
    say(worker, Said::Kind::LogLine,
        QStringLiteral("File %1 of %2: %3")
            .arg(position)
            .arg(total)
            .arg(paths::fileName(mediaFile)));

    // Taken in the order of the run, also for a file that is skipped or fails: its
    // transcripts keep their names, and no later file of the run may take them.
    worker.names = m_names.take(mediaFile);
    // The device is chosen afresh for each file: the jobs before it may have changed its record.
    PlannedJob job = m_planner.jobFor(m_plan, mediaFile, {QString(), worker.names.outputBase});
    if (!job.existing.isEmpty()) {
        using Existing = JobQuestions::Existing;
        const Existing answer = m_questions->existingTranscripts(job.existing);
        // A run cancelled while the question was open (the program is asked to end) starts
        // nothing more, whatever the answer.
        if (m_cancelRest) {
            endFile(worker, State::Skipped, QStringLiteral("cancelled"));
            return;
        }
        if (answer != Existing::Overwrite) {
            const QString reason = QStringLiteral("its transcripts exist already");
            say(worker, Said::Kind::LogLine,
                paths::fileName(mediaFile) + QStringLiteral(": ") + reason);
            endFile(worker, answer == Existing::Skip ? State::Skipped : State::Failed, reason);
            return;
        }
    }
    switch (checkMediaFile(mediaFile, m_plan.choices.outputFolder)) {
    case MediaCheck::NotAFile:
        // A folder here is one without media files (the others stand for their files).
        refuseFile(worker, filesystem::directoryExists(mediaFile)
                               ? mediafiletexts::folderWithoutMedia()
                               : whyNotAMediaFile(mediaFile));
        return;
    case MediaCheck::NameTooLong:
        refuseFile(worker, QStringLiteral("The file name is too long for this system"));
        return;
    case MediaCheck::FolderNotWritable:
        refuseFile(worker, jobtexts::mediaFolderNotWritable());
        return;
    case MediaCheck::FolderFull:
        refuseFile(worker, jobtexts::mediaFolderNotWritable() + QStringLiteral(": ") +
                               jobtexts::diskFull());
        return;
    case MediaCheck::Accepted:
        break;
    }
    // Said also without the recognizer's output: a name the user would look for is not there.
    if (worker.names.namedApart)
        say(worker, Said::Kind::Note,
            runtexts::namedApart(mediaFile,
                                 TranscriptionPipeline::finalBase(
                                     {QString(), paths::outputBase(mediaFile)}, job.choices),
                                 job.finalBase));
    const std::optional<QString> resumeLine =
        worker.pipeline->settleResume(job, [this](const ResumeOffer& offer) {
            const JobQuestions::Resume answer = m_questions->resumeLast(offer);
            return m_cancelRest ? JobQuestions::Resume::NoJob : answer;
        });
    if (!resumeLine) {
        endFile(worker, State::Skipped, QStringLiteral("cancelled"));
        return;
    }
    if (!resumeLine->isEmpty())
        say(worker, Said::Kind::Note, *resumeLine);
    m_queue.setConverting(worker.current);
    worker.pipeline->run(job);
}

void QueueRunner::refuseFile(Worker& worker, const QString& reason) {
    say(worker, Said::Kind::LogLine,
        paths::fileName(m_queue.entry(worker.current)->mediaFile) + QStringLiteral(": ") + reason);
    endFile(worker, State::Failed, reason);
}

void QueueRunner::conversionEnded(Worker& worker, const ConversionResult& result) {
    if (!worker.current || result.converted)
        return;
    if (m_stopRequested || m_cancelRest) {
        endFile(worker, State::Stopped, QString());
        return;
    }
    // What the converter said last tells a broken file from one that is no media at all.
    QString reason = QStringLiteral("Unable to convert that file");
    if (!result.startFailure.isEmpty())
        reason += QStringLiteral(": ") + result.startFailure;
    else if (!result.errorLine.isEmpty())
        reason += QStringLiteral(": ") + result.errorLine;
    say(worker, Said::Kind::LogLine, reason);
    endFile(worker, State::Failed, reason);
}

void QueueRunner::transcriptionStarting(Worker& worker, const QStringList& notes,
                                        const QString& argumentText) {
    if (!worker.current)
        return;
    for (const QString& line : notes)
        say(worker, Said::Kind::Note, line);
    say(worker, Said::Kind::LogLine, m_whisperName + QLatin1Char(' ') + argumentText);
    m_queue.setTranscribing(worker.current, std::nullopt, std::nullopt);
}

void QueueRunner::progressChanged(Worker& worker, const TranscriptionProgressReport& progress) {
    if (worker.current)
        m_queue.setTranscribing(worker.current, progress.percent, progress.remainingMs,
                                progress.paused);
}

void QueueRunner::transcriptionEnded(Worker& worker, const TranscriptionResult& result) {
    if (!worker.current)
        return;
    for (const QString& line : result.logLines())
        say(worker, Said::Kind::LogLine, line);
    for (const QString& line : result.deviceNotes)
        say(worker, Said::Kind::Note, line);
    if (!result.succeeded()) {
        endFile(worker,
                result.outcome == TranscriptionResult::Outcome::Halted ? State::Stopped
                                                                       : State::Failed,
                failureReason(result));
        return;
    }
    endFile(worker, State::Done, QString(), result.transcripts);
}

void QueueRunner::endFile(Worker& worker, State state, const QString& reason,
                          const QStringList& transcripts) {
    const int id = worker.current;
    worker.current = 0;
    // The file's lines in one piece, before the line that says how it ended.
    for (const Said& said : std::exchange(worker.held, {}))
        tell(said);
    if (state == State::Failed)
        m_queue.setFailed(id, reason);
    else if (state == State::Stopped)
        m_queue.setStopped(id);
    else if (state == State::Skipped)
        m_queue.setSkipped(id, reason);
    else
        m_queue.setDone(id, transcripts, worker.names.namedApart);
    emit fileEnded(id);

    if (m_stopRequested && !anyRunning()) {
        m_stopRequested = false;
        if (m_queue.waitingCount() > 0 && !m_cancelRest &&
            !(continueAfterStop && continueAfterStop()))
            m_cancelRest = true;
    }
    // The pipeline lets go of the finished job once its signal has been delivered.
    QTimer::singleShot(0, this, &QueueRunner::fill);
}
