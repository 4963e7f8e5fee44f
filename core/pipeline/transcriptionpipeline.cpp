#include "core/pipeline/transcriptionpipeline.h"

#include "core/devices/devicejob.h"
#include "core/jobs/durationtext.h"
#include "core/jobs/pieceplan.h"
#include "core/jobs/recognizermemory.h"
#include "core/jobs/threadrule.h"
#include "core/jobs/wavinfo.h"
#include "core/jobs/wavslice.h"
#include "core/jobs/workershare.h"
#include "core/pipeline/jobprerequisites.h"
#include "core/pipeline/jobquestions.h"
#include "core/transcripts/transcripttimes.h"
#include "platform/fileproblem.h"
#include "platform/filesystem.h"
#include "platform/paths.h"
#include "platform/processorinfo.h"
#include "platform/systemmemory.h"

#include <QFileInfo>

#include <algorithm>

#include <QCoreApplication>

QString notUtf8Name() {
    return QStringLiteral("its name is not valid UTF-8, which this program cannot open; rename "
                          "the file");
}

QString whyNotAMediaFile(const QString& mediaFile) {
    using filesystem::FileProblem;
    switch (filesystem::fileProblem(mediaFile)) {
    case FileProblem::None:
        break;
    case FileProblem::Missing:
        // Qt reads file names as UTF-8; bytes that are not become replacement characters.
        if (mediaFile.contains(QChar::ReplacementCharacter))
            return notUtf8Name();
        return QStringLiteral("it does not exist");
    case FileProblem::Folder:
        return QStringLiteral("it is a folder");
    case FileProblem::NotRegular:
        return QStringLiteral("it is not a regular file (a FIFO, a device or a socket)");
    case FileProblem::DanglingLink:
        return QStringLiteral("it is a link to a file that does not exist");
    case FileProblem::NameTooLong:
        return QStringLiteral("the file name is too long for this system");
    }
    return QString();
}

MediaCheck checkMediaFile(const QString& mediaFile, const QString& outputFolder) {
    if (!filesystem::fileExists(mediaFile))
        return filesystem::fileProblem(mediaFile) == filesystem::FileProblem::NameTooLong
                   ? MediaCheck::NameTooLong
                   : MediaCheck::NotAFile;
    const QString folder = paths::directoryOf(mediaFile);
    if (outputFolder.isEmpty() && !filesystem::isDirectoryWritable(folder))
        return filesystem::isDirectoryFull(folder) ? MediaCheck::FolderFull
                                                   : MediaCheck::FolderNotWritable;
    return MediaCheck::Accepted;
}

TranscriptionPipeline::TranscriptionPipeline(const QString& ffmpegExe, const QString& whisperExe,
                                             ProcessRunnerFactory runnerFactory, QObject* parent)
    : QObject(parent)
    , m_ffmpegExe(ffmpegExe)
    , m_whisperExe(whisperExe)
    , m_runnerFactory(std::move(runnerFactory))
    , m_speakerHelper(QCoreApplication::applicationFilePath())
    , m_loadMark(processorinfo::times()) {
    TranscriptJournal::removeStale(QString());
}

void TranscriptionPipeline::setTemporaryDirectory(const QString& directory) {
    m_temporaryDirectory = directory;
    TranscriptJournal::removeStale(directory);
}

TranscriptionPipeline* TranscriptionPipeline::makeSibling(QObject* parent) const {
    auto* sibling = new TranscriptionPipeline(m_ffmpegExe, m_whisperExe, m_runnerFactory, parent);
    sibling->m_temporaryDirectory = m_temporaryDirectory;
    sibling->m_documentMaker = m_documentMaker;
    sibling->m_deviceRecord = m_deviceRecord;
    sibling->m_speakerHelper = m_speakerHelper;
    sibling->m_wavLimit = m_wavLimit;
    sibling->m_leastPieceSeconds = m_leastPieceSeconds;
    return sibling;
}

TranscriptionPipeline::~TranscriptionPipeline() {
    // The recognizer reads the WAV: it ends first.
    delete m_transcription;
    delete m_pieceConversion;
    delete m_pieceSearch;
    delete m_ownConversion;
    delete m_conversion;
}

TranscriptionPipeline::Stage TranscriptionPipeline::stage() const {
    if (m_transcription)
        return m_transcriptionStarted || (m_pieced && m_pieced->started) ? Stage::Transcribing
                                                                         : Stage::Prepared;
    // A job in pieces one after the other transcribes from its search for pauses on, and
    // between two pieces: it can be stopped there.
    if (m_pieced)
        return Stage::Transcribing;
    // A job's own conversion counts until the job goes on or ends, the search for pauses too.
    if ((m_conversion && m_conversion->isRunning()) || m_ownConversion || m_pauseFinder)
        return Stage::Converting;
    return Stage::Idle;
}

void TranscriptionPipeline::updateStage() {
    const Stage now = stage();
    if (now == m_shownStage)
        return;
    m_shownStage = now;
    emit stageChanged(now);
}

void TranscriptionPipeline::convert(const QString& mediaFile) {
    releaseMedia();
    m_loadMark = processorinfo::times();
    m_conversion = new ConversionJob(m_ffmpegExe, mediaFile, m_runnerFactory, this);
    m_conversion->setWavLimit(m_wavLimit);
    m_loadedResult = ConversionResult();
    connect(m_conversion, &ConversionJob::finished, this, &TranscriptionPipeline::conversionEnded);
    m_conversion->prepare(m_temporaryDirectory);
    m_conversion->start();
    updateStage();
}

void TranscriptionPipeline::releaseMedia() {
    delete m_conversion;
    m_conversion = nullptr;
}

QString TranscriptionPipeline::mediaFile() const {
    return m_conversion ? m_conversion->mediaFile() : QString();
}

ConvertedMedia TranscriptionPipeline::media() const {
    if (!m_conversion)
        return {};
    return {m_conversion->wavFile(), paths::outputBase(m_conversion->mediaFile())};
}

void TranscriptionPipeline::conversionEnded(const ConversionResult& result) {
    m_loadedResult = result;
    updateStage();
    emit conversionFinished(result);
}

QString TranscriptionPipeline::finalBase(const ConvertedMedia& media,
                                         const TranscriptionChoices& choices) {
    const QString base = choices.outputFolder.isEmpty()
                             ? media.outputBase
                             : paths::join(choices.outputFolder, paths::fileName(media.outputBase));
    return base + QLatin1Char('-') + choices.languageCode;
}

QStringList TranscriptionPipeline::existingTranscripts(const ConvertedMedia& media,
                                                       const TranscriptionChoices& choices) {
    QStringList existing;
    const QString base = finalBase(media, choices);
    for (const QString& extension : transcriptExtensions())
        if (filesystem::fileExists(base + extension))
            existing << base + extension;
    return existing;
}

void TranscriptionPipeline::run(const PlannedJob& job, JobQuestions* questions) {
    if (m_job)
        return;
    m_job = job;
    m_questions = questions;
    m_stopRequested = false;
    m_lastProgress = TranscriptionProgressReport();
    if (!job.converted.wavFile.isEmpty()) {
        const bool loaded = m_conversion && m_conversion->wavFile() == job.converted.wavFile;
        if (loaded && needsPieces(m_loadedResult) && !refusePiecesWithSpeakers())
            startPieces(*m_loadedResult.recordingSeconds);
        else if (!loaded || !needsPieces(m_loadedResult))
            transcribe(job.converted);
        return;
    }
    m_loadMark = processorinfo::times();
    m_ownConversion = new ConversionJob(m_ffmpegExe, job.mediaFile, m_runnerFactory, this);
    m_ownConversion->setChannelsNeeded(job.choices.diarize ? 2 : 1);
    m_ownConversion->setWavLimit(m_wavLimit);
    connect(m_ownConversion, &ConversionJob::finished, this,
            &TranscriptionPipeline::ownConversionEnded);
    m_ownConversion->prepare(m_temporaryDirectory);
    m_ownConversion->start();
    updateStage();
}

void TranscriptionPipeline::ownConversionEnded(const ConversionResult& result) {
    stepEnded();
    updateStage();
    emit conversionFinished(result);
    if (!m_job)
        return;
    if (!result.converted) {
        endJob();
        return;
    }
    if (needsPieces(result)) {
        // The sender: it goes once its signal has been handled.
        m_ownConversion->disconnect(this);
        m_ownConversion->deleteLater();
        m_ownConversion = nullptr;
        if (!refusePiecesWithSpeakers())
            startPieces(*result.recordingSeconds);
        return;
    }
    transcribe({m_ownConversion->wavFile(), paths::outputBase(m_ownConversion->mediaFile())});
}

bool TranscriptionPipeline::needsPieces(const ConversionResult& result) const {
    if (!m_job || !result.converted || !result.recordingSeconds)
        return false;
    // A recording converted to one channel needs pieces when its speakers are told apart by
    // channel and two channels pass the limit.
    return result.needsPieces ||
           ConversionJob::passesWavLimit(*result.recordingSeconds, m_job->choices.diarize ? 2 : 1,
                                         m_wavLimit);
}

bool TranscriptionPipeline::refusePiecesWithSpeakers() {
    if (!m_job->choices.speakers.enabled)
        return false;
    // The finder numbers the voices of each piece afresh: joined, its turns would name the
    // wrong people.
    TranscriptionResult refused;
    refused.outcome = TranscriptionResult::Outcome::SpeakersFailed;
    refused.speakerFailure = speakertexts::tooLongForOneWav();
    endJob();
    emit transcriptionFinished(refused);
    return true;
}

TranscriptionPipeline::Part TranscriptionPipeline::wholePart() const {
    Part part;
    const ResumeOffer& resume = m_job->resume;
    if (resume.kind == ResumeOffer::Kind::Resume) {
        part.offsetMs = resume.resumeAtMs();
        part.prompt = resume.prompt();
        part.earlier = resume.segments;
    }
    return part;
}

void TranscriptionPipeline::startPieces(double recordingSeconds) {
    m_pieced = PiecedRun();
    m_pieced->recordingSeconds = recordingSeconds;
    m_pieced->channels = m_job->choices.diarize ? 2 : 1;
    m_pieceSearch = new PauseFinder(m_ffmpegExe, m_job->mediaFile, m_runnerFactory, this);
    connect(m_pieceSearch, &PauseFinder::finished, this, &TranscriptionPipeline::piecesPlanned);
    m_pieceSearch->start();
    updateStage();
}

void TranscriptionPipeline::piecesPlanned(const PauseSearch& search) {
    stepEnded();
    m_pieceSearch->deleteLater(); // the sender
    m_pieceSearch = nullptr;
    if (m_stopRequested || !m_job) {
        pieceFailed(ConversionResult());
        return;
    }
    PiecedRun& run = *m_pieced;
    // Without the pauses (a finder that failed) the cuts fall at the limit.
    run.pieces = consecutivePieces(run.recordingSeconds, run.channels, m_wavLimit, search.pauses);
    Part& next = run.next;
    next.recordingSeconds = run.recordingSeconds;
    const Part resumed = wholePart();
    if (!resumed.earlier.isEmpty()) {
        // Resumed: the pieces before the one the last run stopped in are done.
        // (A millisecond's leeway: the journal keeps the piece's start in whole ones.)
        while (run.current + 1 < run.pieces.size() &&
               run.pieces[run.current].endSeconds * 1000 <= resumed.offsetMs + 1)
            ++run.current;
        next.offsetMs =
            qMax<qint64>(0, resumed.offsetMs - qint64(run.pieces[run.current].startSeconds * 1000));
        next.prompt = resumed.prompt;
        next.earlier = resumed.earlier;
        next.earlierTimed = transcriptjoin::timedSegments(resumed.earlier, m_job->choices.diarize);
    }
    convertPiece();
}

QList<MediaPiece> TranscriptionPipeline::consecutivePieces(double recordingSeconds, int channels,
                                                           qint64 wavLimit,
                                                           const QList<MediaPause>& pauses) {
    // A little under the limit: the converter's cut is exact to a frame, not to a byte.
    const double longest = ConversionJob::secondsUnderLimit(channels, wavLimit) * 0.99;
    return pieceplan::atMost(recordingSeconds, longest, pauses);
}

void TranscriptionPipeline::convertPiece() {
    const PiecedRun& run = *m_pieced;
    m_pieceConversion = new ConversionJob(m_ffmpegExe, m_job->mediaFile, m_runnerFactory, this);
    m_pieceConversion->setPiece(run.pieces[run.current], run.current + 1 == run.pieces.size(),
                                run.channels);
    connect(m_pieceConversion, &ConversionJob::finished, this,
            &TranscriptionPipeline::pieceConverted);
    m_pieceConversion->prepare(m_temporaryDirectory);
    m_pieceConversion->start();
    updateStage();
}

void TranscriptionPipeline::pieceConverted(const ConversionResult& result) {
    stepEnded();
    if (!result.converted || m_stopRequested || !m_job) {
        pieceFailed(result);
        return;
    }
    const PiecedRun& run = *m_pieced;
    Part part = run.next;
    part.last = run.current + 1 == run.pieces.size();
    transcribeWhole({m_pieceConversion->wavFile(), paths::outputBase(m_job->mediaFile)}, {}, part,
                    {}, qint64(run.pieces[run.current].startSeconds * 1000));
}

void TranscriptionPipeline::pieceFailed(const ConversionResult& result) {
    const bool stopped = m_stopRequested;
    endJob();
    if (!stopped) {
        emit conversionFinished(result);
        return;
    }
    TranscriptionResult halted;
    halted.outcome = TranscriptionResult::Outcome::Halted;
    halted.exitCode = TranscriptionJob::kStoppedStatus;
    emit transcriptionFinished(halted);
}

void TranscriptionPipeline::pieceEnded() {
    PiecedRun& run = *m_pieced;
    Part& next = run.next;
    next.offsetMs = 0;
    next.prompt = resumeoffers::promptAfter(next.earlier);
    next.first = false;
    // The piece's WAV goes before the next is converted: the disk holds one piece at a time.
    delete m_pieceConversion;
    m_pieceConversion = nullptr;
    ++run.current;
    convertPiece();
}

namespace {

QString formatsText(const TranscriptFormats& formats) {
    QStringList extensions;
    for (const TranscriptFormat& format : kTranscriptFormats)
        if (formats.*format.requested)
            extensions << QLatin1String(format.extension);
    return extensions.join(QLatin1Char(' '));
}

// "Pieces: 3, cut at 10:02:03, 20:01:00"
QString piecesNote(const QList<MediaPiece>& pieces) {
    QStringList cuts;
    for (qsizetype i = 1; i < pieces.size(); ++i)
        cuts << transcripttimes::shortDisplay(qint64(pieces[i].startSeconds * 1000));
    QString note = QStringLiteral("Pieces: %1").arg(pieces.size());
    if (!cuts.isEmpty())
        note += QStringLiteral(", cut at ") + cuts.join(QStringLiteral(", "));
    return note;
}

JournalHeader journalHeader(const QString& mediaFile, const TranscriptionChoices& choices) {
    return resumeoffers::headerFor(mediaFile, choices.modelFile, choices.languageCode,
                                   formatsText(choices.formats), choices.translate,
                                   choices.diarize);
}

} // namespace

QString TranscriptionPipeline::journalFile(const QString& mediaFile) const {
    return mediaFile.isEmpty() ? QString()
                               : TranscriptJournal::pathFor(mediaFile, m_temporaryDirectory);
}

ResumeOffer TranscriptionPipeline::resumeOffer(const PlannedJob& job) const {
    // Speakers are found over the whole recording, and the transcripts written from the
    // recognizer's full JSON of one run: such a job keeps no journal to resume from.
    if (job.mediaFile.isEmpty() || job.choices.speakers.enabled)
        return {};
    return resumeoffers::offerFor(journalFile(job.mediaFile),
                                  journalHeader(job.mediaFile, job.choices));
}

void TranscriptionPipeline::discardJournal(const QString& mediaFile) {
    if (mediaFile.isEmpty() || (m_job && m_job->mediaFile == mediaFile))
        return;
    TranscriptJournal::remove(journalFile(mediaFile));
}

std::optional<QString> TranscriptionPipeline::settleResume(
    PlannedJob& job, const std::function<JobQuestions::Resume(const ResumeOffer&)>& ask) {
    const ResumeOffer offer = resumeOffer(job);
    switch (offer.kind) {
    case ResumeOffer::Kind::None:
        break;
    case ResumeOffer::Kind::FreshStartOnly:
        return offer.message + QStringLiteral("; ") + offer.reason +
               QStringLiteral(", so it starts afresh");
    case ResumeOffer::Kind::Resume:
        switch (ask ? ask(offer) : JobQuestions::Resume::Afresh) {
        case JobQuestions::Resume::GoOn:
            job.resume = offer;
            return offer.message + QStringLiteral(": resuming");
        case JobQuestions::Resume::NoJob:
            return std::nullopt;
        case JobQuestions::Resume::Afresh:
            break;
        }
        discardJournal(job.mediaFile);
        return offer.message + QStringLiteral(": starting afresh");
    }
    return QString();
}

ProcessorFacts TranscriptionPipeline::processorsNow() const {
    return threadrule::withLoadSince(processorinfo::current(), m_loadMark, processorinfo::times());
}

bool TranscriptionPipeline::setPaused(bool paused) {
    if (m_transcription && m_transcriptionStarted)
        return m_transcription->setPaused(paused);
    if (!m_job || paused == m_stepPaused)
        return false;
    // Before the recognizer, and between its pieces, ffmpeg is the child that runs.
    bool changed = false;
    for (ConversionJob* conversion : {m_ownConversion, m_pieceConversion})
        changed = (conversion && conversion->setPaused(paused)) || changed;
    for (PauseFinder* search : {m_pauseFinder, m_pieceSearch})
        changed = (search && search->setPaused(paused)) || changed;
    if (changed)
        showStepPaused(paused);
    return changed;
}

bool TranscriptionPipeline::isPaused() const {
    if (m_transcription && m_transcriptionStarted)
        return m_transcription->isPaused();
    return m_stepPaused;
}

void TranscriptionPipeline::showStepPaused(bool paused) {
    m_stepPaused = paused;
    // A job in pieces shows the recognizer's progress so far, paused or going on. Its time
    // left counts only the recognizers' own time, so a pause here adds nothing to it.
    if (!m_pieced)
        return;
    TranscriptionProgressReport report = m_lastProgress;
    report.paused = paused;
    emit progressChanged(report);
}

void TranscriptionPipeline::stepEnded() {
    // A child that ended just as it was paused: the job goes on, and says so.
    if (m_stepPaused)
        showStepPaused(false);
}

int TranscriptionPipeline::piecesFor(const ConvertedMedia& media, int& threads,
                                     QStringList& notes) const {
    const TranscriptionChoices& choices = m_job->choices;
    if (!choices.splitLongRecordings || m_job->resume.kind == ResumeOffer::Kind::Resume ||
        choices.device)
        return 1;
    // The rule's count for pieces of this pipeline's least length.
    const auto piecesOf = [this](double seconds, int workers) {
        return workershare::piecesFor(seconds, workers, m_leastPieceSeconds);
    };
    const std::optional<double> seconds = wavDurationSeconds(media.wavFile);
    if (!seconds || piecesOf(*seconds, 2) < 2)
        return 1;
    if (choices.speakers.enabled) {
        notes << QStringLiteral("Not split into pieces: the speakers are found over the whole "
                                "recording");
        return 1;
    }
    const ProcessorFacts facts = processorsNow();
    const qint64 workerBytes = recognizermemory::limitFor(QFileInfo(choices.modelFile).size(),
                                                          QFileInfo(media.wavFile).size(), 0);
    const qint64 memory = systemmemory::physicalBytes();
    const int jobs = m_jobs > 0 ? m_jobs : qEnvironmentVariableIntValue("VARUNDO_JOBS");
    const int workers =
        workershare::forRun(facts, choices.threads, std::max(0, jobs), workerBytes, memory).workers;
    const int pieces = piecesOf(*seconds, workers);
    if (pieces < 2) {
        notes << QStringLiteral("Not split into pieces: this machine has no room for another "
                                "recognizer beside the first now");
        return 1;
    }
    threads = workershare::forRun(facts, choices.threads, pieces, workerBytes, memory).threads;
    return pieces;
}

void TranscriptionPipeline::transcribe(const ConvertedMedia& media) {
    int threads = 0;
    QStringList notes;
    const int pieces = piecesFor(media, threads, notes);
    if (pieces < 2) {
        transcribeWhole(media, notes, wholePart());
        return;
    }
    m_pauseFinder = new PauseFinder(m_ffmpegExe, media.wavFile, m_runnerFactory, this);
    connect(m_pauseFinder, &PauseFinder::finished, this,
            [this, media, pieces, threads](const PauseSearch& search) {
                stepEnded();
                m_pauseFinder->deleteLater();
                m_pauseFinder = nullptr;
                piecesFound(media, pieces, threads, search);
            });
    m_pauseFinder->start();
    updateStage();
}

void TranscriptionPipeline::piecesFound(const ConvertedMedia& media, int pieces, int threads,
                                        const PauseSearch& search) {
    if (!m_job)
        return;
    if (m_stopRequested) {
        TranscriptionResult result;
        result.outcome = TranscriptionResult::Outcome::Halted;
        endJob();
        emit transcriptionFinished(result);
        return;
    }
    const double seconds = wavDurationSeconds(media.wavFile).value_or(0);
    // Without pauses (music, noise, a search that failed) the cuts fall at even shares.
    const QList<MediaPiece> plan = pieceplan::evenly(seconds, pieces, search.pauses);
    QList<TranscriptionRequest::Piece> earlier;
    QStringList spans;
    QString lastWav;
    for (const MediaPiece& piece : plan) {
        auto name = std::make_unique<TemporaryName>();
        name->take(m_temporaryDirectory, {QStringLiteral(".wav")}, m_job->mediaFile);
        const QString wav = name->name() + QStringLiteral(".wav");
        m_pieceNames.push_back(std::move(name));
        if (writeWavSlice(media.wavFile, wav, piece.startSeconds, piece.seconds()) < 0) {
            m_pieceNames.clear();
            transcribeWhole(media,
                            {QStringLiteral("Not split into pieces: the pieces could not be "
                                            "written in the temporary folder")},
                            wholePart());
            return;
        }
        spans << durationText(qint64(piece.startSeconds * 1000)) + QStringLiteral("–") +
                     durationText(qint64(piece.endSeconds * 1000));
        earlier.append({wav, qint64(piece.startSeconds * 1000)});
    }
    const TranscriptionRequest::Piece last = earlier.takeLast();
    const QString note =
        QStringLiteral("Split at pauses into %1 pieces transcribed side by side (%2), %3")
            .arg(plan.size())
            .arg(spans.join(QStringLiteral(", ")), workershare::threadsEach(threads));
    // (Not when resumed: the journal would hold the last piece only.)
    transcribeWhole({last.wavFile, media.outputBase}, {note}, Part(), earlier, last.startMs,
                    threads);
}

void TranscriptionPipeline::transcribeWhole(const ConvertedMedia& media,
                                            const QStringList& pieceNotes, const Part& part,
                                            const QList<TranscriptionRequest::Piece>& earlierPieces,
                                            qint64 shiftMs, int threads) {
    const TranscriptionChoices& choices = m_job->choices;
    TranscriptionRequest request;
    request.whisperExe = m_whisperExe;
    request.finalBase = m_job->finalBase;
    request.temporaryDirectory = m_temporaryDirectory;
    request.mediaFile = m_job->mediaFile;
    WhisperArguments& args = request.arguments;
    args.extraOptions = choices.modelOptions;
    args.languageCode = choices.languageCode;
    args.modelFile = choices.modelFile;
    args.translate = choices.translate;
    args.diarize = choices.diarize;
    args.formats = choices.formats;
    args.fullJson = choices.subtitles.formats.any();
    request.subtitles = choices.subtitles;
    // Asked at every job: the processors the program may use, and how busy other programs
    // keep them, change while it runs.
    args.threads = threads > 0 ? threads : threadrule::forJob(choices.threads, processorsNow());
    args.additionalArguments = choices.additionalArguments;
    args.additionalText = choices.additionalText;
    args.wavFile = media.wavFile;
    request.environment = choices.environment;
    request.device = choices.device;
    request.documents = {m_documentMaker, paths::fileName(m_job->mediaFile), choices.languageCode,
                         choices.documentOptions};
    // A run in pieces cannot be resumed: its journal would hold the last piece only.
    request.journalFile = earlierPieces.isEmpty() ? journalFile(m_job->mediaFile) : QString();
    request.earlierPieces = earlierPieces;
    request.shiftMs = shiftMs;
    request.journalHeader = journalHeader(m_job->mediaFile, choices);
    if (choices.speakers.enabled) {
        SpeakerRequest& speakers = request.speakers;
        speakers.helperProgram = m_speakerHelper;
        speakers.wavFile = media.wavFile;
        speakers.finding = choices.speakers;
        speakers.threads = args.threads;
        speakers.memoryLimit = SpeakerJob::memoryLimitFor(choices.speakers.models, media.wavFile);
        request.journalFile.clear();
        request.subtitles.speakers = true;
    }
    args.offsetMs = part.offsetMs;
    args.prompt = part.prompt;
    request.earlierSegments = part.earlier;
    request.earlierTimed = part.earlierTimed;
    request.earlierOutput = part.earlierOutput;
    request.finishedPieces = part.finishedPieces;
    request.recordingSeconds = part.recordingSeconds;
    request.lastPiece = part.last;
    if (!part.last) // the program's own transcripts are made from all pieces at the end
        request.subtitles.formats = TranscriptFormats();
    m_transcription = new TranscriptionJob(std::move(request), m_runnerFactory, this);
    connect(m_transcription, &TranscriptionJob::output, this, &TranscriptionPipeline::output);
    connect(m_transcription, &TranscriptionJob::progressChanged, this,
            [this](const TranscriptionProgressReport& progress) {
                m_lastProgress = progress;
                emit progressChanged(progress);
            });
    connect(m_transcription, &TranscriptionJob::finished, this,
            &TranscriptionPipeline::transcriptionEnded);
    const QString argumentText = m_transcription->prepare();
    updateStage();

    if (m_pieced)
        m_pieced->started = true;
    if (part.first) {
        QStringList notes = pieceNotes;
        if (choices.diarize && isMonoRecording(media.wavFile))
            notes << jobtexts::monoDiarization();
        if (m_pieced)
            notes << piecesNote(m_pieced->pieces);
        emit transcriptionPrepared(notes);
    }
    if (part.first && m_questions && choices.formats.any() && !m_job->existing.isEmpty() &&
        m_questions->existingTranscripts(m_job->existing) != JobQuestions::Existing::Overwrite) {
        delete m_transcription;
        m_transcription = nullptr;
        endJob();
        emit transcriptionCancelled();
        return;
    }
    emit transcriptionStarting(m_job->deviceNotes, argumentText);
    m_transcriptionStarted = true;
    m_transcription->start();
    updateStage();
}

void TranscriptionPipeline::transcriptionEnded(TranscriptionResult result) {
    // The job is done with; it goes once its signal has been delivered everywhere.
    m_transcription->deleteLater();
    const TranscriptionJob* ended = m_transcription;
    m_transcription = nullptr;
    m_transcriptionStarted = false;
    m_loadMark = processorinfo::times();
    if (m_pieced && result.succeeded() && m_pieced->current + 1 < m_pieced->pieces.size()) {
        const PieceTranscript& piece = ended->pieceTranscript();
        Part& next = m_pieced->next;
        next.earlier += piece.segments;
        next.earlierTimed += piece.timed;
        next.earlierOutput += piece.output;
        next.finishedPieces << piece;
        pieceEnded();
        return;
    }
    delete m_pieceConversion;
    m_pieceConversion = nullptr;
    if (m_job && m_job->choices.device && m_deviceRecord)
        result.deviceNotes = recordDeviceOutcome(*m_deviceRecord, result, *m_job->choices.device);
    // Not the sender: the job's own WAV can go at once.
    delete m_ownConversion;
    m_ownConversion = nullptr;
    endJob();
    emit transcriptionFinished(result);
}

void TranscriptionPipeline::endJob() {
    m_job.reset();
    m_stepPaused = false;
    m_pieceNames.clear();
    m_questions = nullptr;
    m_pieced.reset();
    m_stopRequested = false;
    // Either may be the sender being handled.
    for (QObject* step :
         {static_cast<QObject*>(m_pieceSearch), static_cast<QObject*>(m_pieceConversion)})
        if (step) {
            step->disconnect(this);
            step->deleteLater();
        }
    m_pieceSearch = nullptr;
    m_pieceConversion = nullptr;
    // A WAV of the job's own goes with it; the conversion may be the sender being handled.
    if (m_ownConversion) {
        m_ownConversion->disconnect(this);
        m_ownConversion->deleteLater();
        m_ownConversion = nullptr;
    }
    updateStage();
}

void TranscriptionPipeline::stop() {
    m_stopRequested = m_job.has_value();
    if (m_pauseFinder)
        m_pauseFinder->stop();
    if (m_pieceSearch)
        m_pieceSearch->stop();
    if (m_pieceConversion)
        m_pieceConversion->stop();
    if (m_conversion)
        m_conversion->stop();
    if (m_ownConversion)
        m_ownConversion->stop();
    if (m_transcription)
        m_transcription->stop();
}
