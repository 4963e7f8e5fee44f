/*
 * Runs one transcription from its request to its result: speakers are found first when asked for,
 * then the recognizer runs as a child process, with further recognizers beside it for the
 * recording's earlier pieces. Its output streams go to the raw log, the journal, the progress and
 * the watches for errors while it runs. Each recognizer's end leads to endRun, which waits until
 * none is left, joins the pieces and has the transcripts placed; conclude then settles the
 * journal, gives the temporary name back and emits finished. The flags m_running, m_stopRequested
 * and m_piecesStopped and the held m_pendingEnd tie these callbacks together, so their order
 * matters.
 */
#include "core/jobs/transcriptionjob.h"

#include "core/jobs/pieceprogress.h"
#include "core/jobs/recognizermemory.h"
#include "core/jobs/subtitlefiles.h"
#include "core/jobs/wavinfo.h"
#include "core/speakers/speakerjoin.h"
#include "platform/filesave.h"
#include "platform/filesystem.h"
#include "platform/paths.h"
#include "platform/systemmemory.h"

#include <QDateTime>
#include <QFileInfo>

namespace {

// Longer than any allocation report the recognizer prints.
constexpr qsizetype kErrorTailSize = 64;

} // namespace

TranscriptionJob::TranscriptionJob(TranscriptionRequest request, ProcessRunnerFactory runnerFactory,
                                   QObject* parent)
    : QObject(parent)
    , m_request(std::move(request))
    , m_runnerFactory(std::move(runnerFactory)) {}

TranscriptionJob::~TranscriptionJob() {
    // The children go first, so that nothing writes under the names given back.
    m_speakerJob.reset();
    m_runner.reset();
    // An open journal means that conclude never ran, since it closes the journal. The file is kept
    // for a later run, unless it holds no segment.
    if (m_journal.isOpen())
        settleJournal(true); // the program ends while the run goes on
}

// Tells conclude whether the journal is worth keeping, that is, whether a later run could go on
// from the segments heard so far. The switch names the outcomes without a default, so a new one
// has to be sorted in here; until then it counts as not resumable.
bool TranscriptionJob::resumable(TranscriptionResult::Outcome outcome) {
    using Outcome = TranscriptionResult::Outcome;
    switch (outcome) {
    case Outcome::Halted:
    case Outcome::Crashed:
    case Outcome::OutOfMemory:
    case Outcome::ExitCode:
    case Outcome::FailedToStart:
    case Outcome::DeviceFailed:
        return true;
    case Outcome::Ready:
    case Outcome::Errors:             // the recognizer said why; it would say it again
    case Outcome::MissingTranscripts: // the run was complete; only its placing failed
    case Outcome::SpeakersFailed:     // the recognizer never ran
        break;
    }
    return false;
}

// Closes the journal, then deletes its file or leaves it. Even with keep the file is read back and
// deleted when it holds no segments, as there is nothing to go on from; a file that cannot be read
// as a journal is left alone.
void TranscriptionJob::settleJournal(bool keep) {
    m_journal.close();
    if (m_request.journalFile.isEmpty())
        return;
    if (!keep) {
        TranscriptJournal::remove(m_request.journalFile);
        return;
    }
    const std::optional<JournalContents> journal = TranscriptJournal::read(m_request.journalFile);
    if (journal && journal->segments.isEmpty())
        TranscriptJournal::remove(m_request.journalFile);
}

// The log's place beside the finished transcripts. While the run goes on, the log is written under
// the temporary name instead.
QString TranscriptionJob::rawLogFile() const {
    return m_request.finalBase + rawLogExtension();
}

// Numbered from one: index 0 gives ".piece1". With ".json" added this must match the suffixes
// prepare() registers, or the piece's JSON would outlive the job.
QString TranscriptionJob::pieceBase(qsizetype index) const {
    return temporaryBase() + QStringLiteral(".piece%1").arg(index + 1);
}

// The total counts the piece this job's own recognizer takes as well: with two earlier pieces,
// index 0 is "Piece 1 of 3".
QString TranscriptionJob::pieceName(qsizetype index) const {
    return QStringLiteral("Piece %1 of %2").arg(index + 1).arg(m_request.earlierPieces.size() + 1);
}

// Reserves the temporary name the recognizer writes under and returns the command line with that
// name in it. It may be called before start(), which then keeps the name, so the text shown is the
// command that runs.
QString TranscriptionJob::prepare() {
    QStringList suffixes = transcriptExtensions() << rawLogExtension();
    // The full JSON each earlier piece's recognizer writes goes with the job's names.
    for (qsizetype i = 0; i < m_request.earlierPieces.size(); ++i)
        suffixes << QStringLiteral(".piece%1.json").arg(i + 1);
    // The user's media file is passed along so that no name is taken whose transcript, log or
    // piece file would be that very file.
    m_outputName.take(m_request.temporaryDirectory, suffixes, m_request.mediaFile);
    m_request.arguments.outputBase = m_outputName.name();
    return m_request.arguments.text();
}

void TranscriptionJob::start() {
    if (m_request.arguments.outputBase.isEmpty())
        prepare();
    if (m_request.speakers.finding.enabled)
        findSpeakers();
    else
        startRecognizer();
}

void TranscriptionJob::findSpeakers() {
    m_speakerJob = std::make_unique<SpeakerJob>(m_request.speakers, m_runnerFactory);
    connect(m_speakerJob.get(), &SpeakerJob::progressChanged, this, [this](int done, int total) {
        // Whole percent, rounded down: 3 of 8 gives 300 / 8 = 37. A total of zero counts as no
        // progress rather than a division by zero.
        m_speakerPercent = total > 0 ? done * 100 / total : 0;
        emit progressChanged(progress());
    });
    connect(m_speakerJob.get(), &SpeakerJob::finished, this, &TranscriptionJob::speakersFound);
    emit output(speakertexts::finding());
    m_speakerPercent = 0;
    m_speakerJob->start();
    // Asked again because the finder may have ended before start() returned; its progress must not
    // be reported after its end.
    if (m_speakerJob && m_speakerJob->isRunning())
        emit progressChanged(progress());
}

void TranscriptionJob::speakersFound(const SpeakerResult& found) {
    // From here on progress() reports the recognizer; while a value is set it reports the speaker
    // finder alone.
    m_speakerPercent.reset();
    switch (found.outcome) {
    case SpeakerResult::Outcome::Found:
        emit output(speakertexts::found(found.speakers));
        if (!found.turns.isEmpty())
            emit output(speakerjoin::turnLines(found.turns));
        // The turns travel in the subtitle options, which are used when the recognizer's JSON is
        // read and when the subtitles are written, so they must be set before the recognizer
        // starts.
        m_request.subtitles.turns = found.turns;
        startRecognizer();
        return;
    case SpeakerResult::Outcome::Halted: {
        TranscriptionResult result;
        result.outcome = TranscriptionResult::Outcome::Halted;
        // No process of the recognizer ran, so the status is filled in by hand, the same one a
        // stopped recognizer is given.
        result.exitCode = kStoppedStatus;
        conclude(result);
        return;
    }
    case SpeakerResult::Outcome::Failed: {
        TranscriptionResult result;
        result.outcome = TranscriptionResult::Outcome::SpeakersFailed;
        result.speakerFailure = found.failure;
        conclude(result);
        return;
    }
    }
}

// Clears what an earlier run left, in files and in the watches, opens the log and the journal,
// then connects and starts the recognizer and the pieces. The clearing has to come before the
// start, as output and failures may arrive from then on.
void TranscriptionJob::startRecognizer() { // Transcripts left under this name by an earlier run
                                           // must not pass for new ones.
    for (const QString& extension : transcriptExtensions())
        filesystem::deleteFile(temporaryBase() + extension);
    // Unbuffered: a write that fails (a full disk) says so at once.
    m_rawLog = std::make_unique<QFile>(temporaryBase() + rawLogExtension());
    m_rawLogFailure.clear();
    // A log that cannot be opened does not stop the run: the reason is kept for the result, and
    // the output is still shown and journaled.
    if (!m_rawLog->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        m_rawLogFailure = m_rawLog->errorString();
        m_rawLog.reset();
    }

    m_errorWatch = ErrorWatch();
    m_deviceWatch = DeviceWatch();
    m_errorTail.clear();
    m_allocationFailed = false;
    m_lastSegment = transcriptcheck::LastSegmentText();
    m_detectedLanguage = DetectedLanguage();
    m_piece = PieceTranscript();
    // A piece one after the other counts against the whole recording.
    const std::optional<double> duration = m_request.recordingSeconds
                                               ? m_request.recordingSeconds
                                               : wavDurationSeconds(m_request.arguments.wavFile);
    // The shift counts for the progress only when the length of the whole recording is known. With
    // a shift of 600000 ms and an offset of 5000 ms the progress begins with 605.0 and 600.0
    // seconds; without that length the shift is 0 and the values are 5.0 and 0.0.
    const qint64 shiftMs = m_request.recordingSeconds ? m_request.shiftMs : 0;
    m_progress.begin(duration, QDateTime::currentMSecsSinceEpoch(),
                     (shiftMs + m_request.arguments.offsetMs) / 1000.0, shiftMs / 1000.0);
    m_paused = false;
    if (!m_request.journalFile.isEmpty()) {
        JournalHeader header = m_request.journalHeader;
        // Whole milliseconds, 12.5 seconds giving 12500, and -1 where the length is unknown.
        header.durationMs = duration ? qint64(*duration * 1000) : -1;
        header.pieceStartMs = shiftMs;
        // The earlier segments are handed over at the creation, so that a run resumed twice does
        // not lose what the first one heard.
        m_journal.create(m_request.journalFile, header, m_request.earlierSegments);
        m_journal.setShift(shiftMs);
    }
    m_runner = m_runnerFactory ? m_runnerFactory() : createProcessRunner();
    ProcessRunner* runner = m_runner.get();
    // A broken model makes the recognizer abort with a backtrace on standard output, which
    // would land in the transcript's raw log.
    runner->setEnvironmentValue(QStringLiteral("GGML_NO_BACKTRACE"), QStringLiteral("1"));
    // A damaged model can make the recognizer grow until the machine swaps.
    runner->setMemoryLimit(memoryLimit());
    for (const auto& [name, value] : m_request.environment)
        runner->setEnvironmentValue(name, value);
    connect(runner, &ProcessRunner::readyRead, this, [this](ProcessRunner::Channel channel) {
        if (channel == ProcessRunner::Channel::StandardOutput)
            drainStandardOutput();
        else
            drainStandardError();
    });
    // Both channels are drained before anything is judged: the last segment, an error line or an
    // allocation report may still lie unread when the process ends.
    connect(runner, &ProcessRunner::finished, this, [this, runner] {
        drainStandardOutput();
        drainStandardError();
        m_running = false;
        const bool errorReported = !errorLine().isEmpty();
        RecognizerEnd end;
        // A reported error outranks the exit code and the crash, because drainStandardError ends
        // the process itself on such a line and the code would then say nothing of the cause.
        end.status = errorReported ? kErrorStatus : runner->exitCode();
        end.crashed = !errorReported && runner->crashed();
        // An allocation report alone is not enough: a recognizer that reported one but ended with
        // status 0 has recovered, and one that was stopped ended for another reason.
        end.outOfMemory =
            m_allocationFailed && end.status != kStoppedStatus && (end.crashed || end.status != 0);
        end.errorLine = errorLine();
        end.lastSegmentText = m_lastSegment.text();
        if (m_rawLog && !m_rawLog->flush())
            m_rawLogFailure = m_rawLog->errorString();
        m_rawLog.reset();
        end.rawLogFailure = m_rawLogFailure;
        if (m_request.device) {
            m_deviceWatch.finish();
            end.deviceLabel = m_request.device->label();
            // A crash counts towards a device failure only when memory does not explain it
            // already.
            end.deviceFailure = m_deviceWatch.failure(end.crashed && !end.outOfMemory);
            end.deviceFailureLine = m_deviceWatch.failureLine();
        }
        endRun(end);
    });
    connect(runner, &ProcessRunner::failedToStart, this, [this](const QString& message) {
        m_running = false;
        TranscriptionResult result;
        result.outcome = TranscriptionResult::Outcome::FailedToStart;
        result.startFailure = message;
        conclude(result);
    });
    // Set before the start, so that a failure reported from inside start() is not overwritten; the
    // check of m_running further down then sees it and sends no progress.
    m_running = true;
    m_stopRequested = false;
    m_piecesStopped = false;
    m_pieceFailure.clear();
    m_pendingEnd.reset();
    runner->start(m_request.whisperExe, m_request.arguments.list(), ProcessRunner::Pipes::Separate);
    startPieces();
    if (m_running)
        emit progressChanged(progress());
}

// Starts a recognizer for each earlier piece, beside the job's own. Their ends come in any order:
// a failure stops the whole run, and the last end lets a waiting endRun go on.
void TranscriptionJob::startPieces() {
    m_pieces.clear();
    for (qsizetype i = 0; i < m_request.earlierPieces.size(); ++i) {
        const TranscriptionRequest::Piece& piece = m_request.earlierPieces.at(i);
        // The same options, no transcript of its own: its segments come on standard output,
        // and its words in the full JSON when the job needs them.
        WhisperArguments arguments = m_request.arguments;
        arguments.formats = TranscriptFormats();
        arguments.wavFile = piece.wavFile;
        arguments.outputBase = pieceBase(i);
        // A JSON left under the name by an earlier run must not pass for this one's.
        filesystem::deleteFile(arguments.outputBase + QStringLiteral(".json"));
        auto recognizer = std::make_unique<PieceRecognizer>(m_runnerFactory, this);
        connect(recognizer.get(), &PieceRecognizer::progressed, this, [this] {
            if (!m_piecesStopped)
                emit progressChanged(progress());
        });
        connect(recognizer.get(), &PieceRecognizer::finished, this,
                [this, i, ended = recognizer.get()] {
                    // A piece that failed by itself: the transcript cannot be whole. What its
                    // recognizer said goes to the log, which shows only the last piece's as it
                    // comes.
                    if (!ended->succeeded() && !m_piecesStopped && m_pieceFailure.isEmpty()) {
                        // Only the first failure is kept. It is stored before stopAll, which makes
                        // the other pieces end as well; those ends are the result of the stop and
                        // must not count as failures of their own.
                        m_pieceFailure = ended->failure();
                        emit output(ended->errorReport(pieceName(i)));
                        stopAll(kErrorStatus);
                    }
                    // The job's own recognizer has ended already and waited for the pieces. endRun
                    // looks again and goes on waiting if another piece still runs.
                    if (m_pendingEnd)
                        endRun(*m_pendingEnd);
                    else if (!m_piecesStopped)
                        emit progressChanged(progress());
                });
        // The limit is worked out for each piece from its own audio file, not from the one the
        // job's recognizer reads.
        recognizer->start(m_request.whisperExe, arguments.list(),
                          recognizermemory::limitFor(QFileInfo(arguments.modelFile).size(),
                                                     QFileInfo(piece.wavFile).size(),
                                                     systemmemory::physicalBytes()),
                          m_request.environment, wavDurationSeconds(piece.wavFile));
        m_pieces.push_back(std::move(recognizer));
    }
}

// Comes once when the job's own recognizer ends and again at a piece's end while that one waits.
// With pieces 1 and 2 still running the end is put into m_pendingEnd; piece 1's end finds piece 2
// running, and piece 2's end goes through. The end is taken by value, since m_pendingEnd is reset
// and the status changed on the way.
void TranscriptionJob::endRun(RecognizerEnd end) {
    // A failed or stopped last piece makes the others' work useless, so they are stopped at once,
    // but their ends are still awaited before the result is given.
    if ((end.status != 0 || end.crashed) && !m_piecesStopped) {
        m_piecesStopped = true;
        for (const auto& piece : m_pieces)
            piece->stop(kStoppedStatus);
    }
    for (const auto& piece : m_pieces)
        if (piece->isRunning()) {
            m_pendingEnd = end;
            if (!m_piecesStopped)
                emit progressChanged(progress()); // the last piece counts whole now
            return;
        }
    m_pendingEnd.reset();
    // Stopped while earlier pieces still ran: their part of the transcript is missing.
    if (m_stopRequested && end.status == 0 && !m_pieces.empty())
        end.status = kStoppedStatus;
    // The piece's failure takes the place of however the own recognizer ended, which stopAll may
    // have cut off. A stop asked for meanwhile goes first and stays a stop.
    if (!m_pieceFailure.isEmpty() && !m_stopRequested) {
        end.status = kErrorStatus;
        end.crashed = false;
        end.outOfMemory = false;
        end.errorLine = m_pieceFailure;
    }
    if (end.status == 0 && !end.crashed && !m_pieces.empty()) {
        if (const QString missing = takePieces(); !missing.isEmpty()) {
            // Without a piece's words the subtitles would lose its stretch.
            end.status = kErrorStatus;
            end.outOfMemory = false;
            end.errorLine = missing;
        } else
            rewriteRawLog();
    }
    const bool complete = end.status == 0 && !end.crashed && !end.outOfMemory;
    // A piece that is not the last places no transcripts: its segments and files go into m_piece,
    // for the run that joins them.
    if (complete && !m_request.lastPiece) {
        keepPiece();
        TranscriptionResult result;
        result.outcome = TranscriptionResult::Outcome::Ready;
        conclude(result);
        return;
    }
    if (complete)
        for (const QString& problem : subtitlefiles::write(temporaryBase(), m_request.subtitles,
                                                           earlierTimed(), m_request.shiftMs))
            show(problem);
    if (end.status == 0 && !end.crashed)
        joinEarlierParts();
    // This must come before conclude, which gives the temporary name back and deletes the files
    // under it.
    TranscriptionResult result =
        concludeTranscription(end, m_request.arguments.formats, temporaryBase(),
                              m_request.finalBase, m_request.documents);
    result.detectedLanguage = m_detectedLanguage.code();
    conclude(result);
}

// Gathers the ended pieces into the request's earlier segments, in the order of the pieces, as if
// they came from a run before this one. Returns what is missing, or an empty text when every piece
// was taken.
QString TranscriptionJob::takePieces() {
    m_request.earlierSegments.clear();
    m_request.earlierTimed.clear();
    m_request.finishedPieces.clear();
    const bool words = m_request.arguments.fullJson;
    for (std::size_t i = 0; i < m_pieces.size(); ++i) {
        PieceTranscript piece;
        piece.startMs = m_request.earlierPieces.at(qsizetype(i)).startMs;
        piece.output = m_pieces[i]->standardOutput();
        // Each recognizer counts from the start of its own audio: a segment printed at 5000 ms in
        // a piece that starts at 600000 ms becomes 605000 ms.
        piece.segments =
            transcriptjoin::shifted(transcriptjoin::printedSegments(piece.output), piece.startMs);
        if (words) {
            const QString base = pieceBase(qsizetype(i));
            QFile json(base + QStringLiteral(".json"));
            if (!json.open(QIODevice::ReadOnly))
                return pieceName(qsizetype(i)) +
                       QStringLiteral(": its recognizer wrote no JSON with the words' times");
            const QByteArray content = json.readAll();
            const std::optional<QList<TimedSegment>> timed =
                subtitlefiles::read(base, m_request.subtitles, piece.startMs);
            if (!timed)
                return pieceName(qsizetype(i)) +
                       QStringLiteral(": its recognizer's JSON could not be read");
            piece.timed = *timed;
            // Joined with the others where the job writes the recognizer's own JSON.
            if (m_request.arguments.formats.json)
                piece.files.append({QStringLiteral(".json"), QString::fromUtf8(content)});
        } else {
            piece.timed =
                transcriptjoin::timedSegments(piece.segments, m_request.arguments.diarize);
        }
        m_request.earlierSegments += piece.segments;
        m_request.earlierTimed += piece.timed;
        m_request.finishedPieces << piece;
    }
    return QString();
}

// Makes one log of all pieces. The file holds only the last piece's output with its own times, so
// its segments are shifted and set after the earlier ones, which takePieces has shifted already.
// Only lines known as printed segments are carried over.
void TranscriptionJob::rewriteRawLog() {
    const QString name = temporaryBase() + rawLogExtension();
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        return;
    QList<PrintedSegment> segments = m_request.earlierSegments;
    for (PrintedSegment segment : transcriptjoin::printedSegments(file.readAll())) {
        segment.startMs += m_request.shiftMs;
        segment.endMs += m_request.shiftMs;
        segments << segment;
    }
    file.close();
    QByteArray joined;
    for (const PrintedSegment& segment : segments)
        joined += transcriptjoin::printedLine(segment);
    FileSave save(name);
    if (!save.open() || !save.write(joined) || !save.commit())
        m_rawLogFailure = QStringLiteral("the pieces' output could not be joined");
}

// Only the rule differs between a device and the processor; both work from the sizes of the model
// and the audio and from the machine's memory.
qint64 TranscriptionJob::memoryLimit() const {
    const auto limit =
        m_request.device ? recognizermemory::deviceLimitFor : recognizermemory::limitFor;
    return limit(QFileInfo(m_request.arguments.modelFile).size(),
                 QFileInfo(m_request.arguments.wavFile).size(), systemmemory::physicalBytes());
}

// The flag tells endRun a stop from a piece's failure, which goes through stopAll too but leaves
// it unset. A failing device also ends the run this way, from show().
void TranscriptionJob::stop() {
    m_stopRequested = true;
    stopAll(kStoppedStatus);
}

void TranscriptionJob::stopAll(int status) {
    if (m_speakerJob && m_speakerJob->isRunning())
        m_speakerJob->stop();
    if (m_runner && m_running)
        m_runner->terminate(status);
    // Set before the pieces are stopped, so that their ends are not taken for failures.
    m_piecesStopped = true;
    for (const auto& piece : m_pieces)
        piece->stop(status);
}

// Returns true only when the state changed. A refusal by the speaker finder or the own recognizer
// leaves m_paused as it was, and the pieces are not touched.
bool TranscriptionJob::setPaused(bool paused) {
    if (paused == m_paused)
        return false;
    // Before the recognizer, the speaker finder runs.
    if (m_speakerJob && m_speakerJob->isRunning()) {
        if (!m_speakerJob->setPaused(paused))
            return false;
        m_paused = paused;
        emit progressChanged(progress());
        return true;
    }
    // The earlier pieces may still run once the last has ended.
    bool piecesRun = false;
    for (const auto& piece : m_pieces)
        piecesRun = piecesRun || piece->isRunning();
    if (!m_runner || (!m_running && !piecesRun))
        return false;
    // Skipped when the own recognizer has ended and only earlier pieces are left to pause.
    if (m_running && !(paused ? m_runner->pause() : m_runner->resume()))
        return false;
    for (const auto& piece : m_pieces)
        piece->setPaused(paused);
    m_paused = paused;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (paused)
        m_progress.pause(now);
    else
        m_progress.resume(now);
    emit progressChanged(progress());
    return true;
}

// Segments with their own timing are preferred. Where there are none, they are made from the
// printed segments, which know only when each segment begins and ends.
QList<TimedSegment> TranscriptionJob::earlierTimed() const {
    if (!m_request.earlierTimed.isEmpty())
        return m_request.earlierTimed;
    return transcriptjoin::timedSegments(m_request.earlierSegments, m_request.arguments.diarize);
}

// Moves the piece's results from the disk into m_piece. The segments are shifted to the whole
// recording, while the files' texts keep the piece's own times; startMs goes with them, so that
// joinEarlierParts can shift them later.
void TranscriptionJob::keepPiece() {
    const qint64 shiftMs = m_request.shiftMs;
    m_piece.segments =
        transcriptjoin::shifted(transcriptjoin::printedSegments(m_piece.output), shiftMs);
    // Without the full JSON, or when it cannot be read, the printed segments' times have to do.
    const std::optional<QList<TimedSegment>> timed =
        m_request.arguments.fullJson
            ? subtitlefiles::read(temporaryBase(), m_request.subtitles, shiftMs)
            : std::nullopt;
    m_piece.timed =
        timed ? *timed
              : transcriptjoin::timedSegments(m_piece.segments, m_request.arguments.diarize);
    m_piece.startMs = shiftMs;
    for (const TranscriptFormat& format : kTranscriptFormats) {
        QFile file(temporaryBase() + QLatin1String(format.extension));
        if (m_request.arguments.asksFor(format) && file.open(QIODevice::ReadOnly))
            m_piece.files.append(
                {QLatin1String(format.extension), QString::fromUtf8(file.readAll())});
    }
    // Deleted only after they were read. The release would not do it for a name that could not be
    // reserved.
    const QStringList extensions = transcriptExtensions() << rawLogExtension();
    for (const QString& extension : extensions)
        filesystem::deleteFile(temporaryBase() + extension);
}

namespace {

// A file replaced by new contents as a whole; a part alone must not pass for the whole.
void rewrite(const QString& fileName, const QByteArray& contents) {
    FileSave save(fileName);
    if (!save.open() || !save.write(contents) || !save.commit())
        filesystem::deleteFile(fileName);
}

} // namespace

// Puts the earlier part before the recognizer's own output, first in the raw log, then in each
// transcript format it wrote. It must run before the transcripts are placed, as it changes the
// files under the temporary name.
void TranscriptionJob::joinEarlierParts() {
    const qint64 shiftMs = m_request.shiftMs;
    if (!m_request.earlierOutput.isEmpty()) {
        QFile rawLog(temporaryBase() + rawLogExtension());
        if (rawLog.open(QIODevice::ReadOnly)) {
            const QByteArray own = rawLog.readAll();
            rawLog.close();
            rewrite(rawLog.fileName(), m_request.earlierOutput + own);
        }
    }
    // With nothing earlier and no shift the recognizer's times are right as they stand.
    if (m_request.earlierSegments.isEmpty() && shiftMs == 0)
        return;
    for (const TranscriptFormat& format : kTranscriptFormats) {
        // What the program writes from the words was made from the whole already.
        if (!m_request.arguments.asksFor(format) || (m_request.subtitles.formats.*format.requested))
            continue;
        const QString extension = QLatin1String(format.extension);
        QFile file(temporaryBase() + extension);
        // A transcript the recognizer did not write stays missing, and is reported so.
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString own = QString::fromUtf8(file.readAll());
        file.close();
        QList<transcriptjoin::Part> parts;
        // A resumed run's earlier part is known by its segments alone; a piece by its files.
        qsizetype resumed = m_request.earlierSegments.size();
        for (const PieceTranscript& piece : m_request.finishedPieces)
            resumed -= piece.segments.size();
        parts.append({transcriptjoin::render(extension, m_request.earlierSegments.first(resumed),
                                             m_request.arguments.diarize),
                      0});
        for (const PieceTranscript& piece : m_request.finishedPieces) {
            const auto written =
                std::find_if(piece.files.begin(), piece.files.end(),
                             [&extension](const auto& file) { return file.first == extension; });
            // A file the piece's recognizer wrote counts from the piece's start and is shifted by
            // it. A text rendered from the segments has the recording's times already, so its
            // shift is 0; shifting it again would put it too late.
            if (written != piece.files.end())
                parts.append({written->second, piece.startMs});
            else
                parts.append(
                    {transcriptjoin::render(extension, piece.segments, m_request.arguments.diarize),
                     0});
        }
        parts.append({own, shiftMs});
        rewrite(file.fileName(), transcriptjoin::join(extension, parts).toUtf8());
    }
}

// Reports the speaker finder while it runs, then all pieces together when there are any, else the
// one recognizer. The remaining time is left out as long as no percentage is known.
TranscriptionProgressReport TranscriptionJob::progress() const {
    TranscriptionProgressReport report;
    if (m_speakerPercent) {
        report.percent = m_speakerPercent;
        report.paused = m_paused;
        return report;
    }
    report.paused = m_paused;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (!m_pieces.empty()) {
        // The whole recording, over all pieces side by side.
        QList<pieceprogress::Piece> pieces;
        for (const auto& piece : m_pieces)
            pieces << piece->progress();
        // A waiting end counts as done only if it was a good one; a failed recognizer keeps the
        // share it reached.
        const bool ownDone = m_pendingEnd && m_pendingEnd->status == 0 && !m_pendingEnd->crashed;
        pieces.append({m_progress.totalSeconds(), m_progress.processedSeconds(), ownDone});
        const pieceprogress::Whole whole = pieceprogress::of(pieces, m_progress.activeMs(now));
        report.percent = whole.percent;
        report.remainingMs = whole.remainingMs;
        return report;
    }
    report.percent = m_progress.percent();
    if (report.percent)
        report.remainingMs = m_progress.remainingMs(now);
    return report;
}

// The one way to the finished signal. The journal is settled and the temporary name released
// first, so a receiver finds the files in their final state; whatever is needed from under that
// name must have been taken before.
void TranscriptionJob::conclude(TranscriptionResult result) {
    result.folder = paths::directoryOf(m_request.finalBase);
    m_rawLog.reset();
    m_paused = false;
    // A piece that ended well is not the job's end: the journal holds it for the next.
    settleJournal(resumable(result.outcome) || (!m_request.lastPiece && result.succeeded()));
    m_outputName.release();
    emit finished(result);
}

// An empty result means that nothing is waiting now, which ends the loops of the two drains; it
// does not mean that the process has ended.
QByteArray TranscriptionJob::nextChunk(ProcessRunner::Channel channel) {
    const qint64 available = m_runner->bytesAvailable(channel);
    return available > 0 ? m_runner->read(channel, qMin(available, kChunkSize)) : QByteArray();
}

void TranscriptionJob::drainStandardOutput() {
    for (QByteArray chunk;
         !(chunk = nextChunk(ProcessRunner::Channel::StandardOutput)).isEmpty();) {
        // A short write ends the logging for this run, since a log with a gap would pass for a
        // whole one. The reason is kept, and the output still goes to the other receivers.
        if (m_rawLog && m_rawLog->write(chunk) != chunk.size()) {
            m_rawLogFailure = m_rawLog->errorString();
            m_rawLog.reset();
        }
        m_journal.append(chunk);
        // Kept in memory for keepPiece, which reads the segments from it; the last piece has no
        // use for it.
        if (!m_request.lastPiece)
            m_piece.output += chunk;
        m_progress.feed(chunk);
        m_lastSegment.feed(chunk);
        emit standardOutput(chunk);
        show(chunkText(chunk));
        emit progressChanged(progress());
    }
}

void TranscriptionJob::drainStandardError() {
    for (QByteArray chunk; !(chunk = nextChunk(ProcessRunner::Channel::StandardError)).isEmpty();) {
        const QString text = chunkText(chunk);
        show(text);
        m_detectedLanguage.feed(text);
        m_errorTail += text;
        // A report may be cut between two chunks, so the end of the text before is searched
        // together with the new text. With 64 characters kept and 100 new ones, 164 are searched,
        // and only then is the tail cut to 64 again. Once found, the report stays noted.
        m_allocationFailed =
            m_allocationFailed || recognizermemory::reportsAllocationFailure(m_errorTail);
        m_errorTail = m_errorTail.right(kErrorTailSize);
        // The recognizer is ended here instead of being left to go on after an error; the handler
        // of its end then finds the reported line and gives it as the reason.
        if (m_errorWatch.inspect(text))
            m_runner->terminate(kErrorStatus);
    }
}

// Passes text on to the log and lets the device watch see it. The text goes out before a stop, so
// that the line which caused it can be read.
void TranscriptionJob::show(const QString& text) {
    emit output(text);
    // The recognizer would go on on the processor: the user asked for the device.
    if (m_request.device && m_deviceWatch.inspect(text))
        stop();
}
