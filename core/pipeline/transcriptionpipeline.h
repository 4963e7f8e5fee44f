#pragma once

#include "core/devices/gpudevice.h"
#include "core/jobs/conversionjob.h"
#include "core/jobs/pausefinder.h"
#include "core/jobs/subtitlefiles.h"
#include "core/jobs/temporaryname.h"
#include "core/jobs/transcriptionjob.h"
#include "core/jobs/workershare.h"
#include "core/pipeline/jobquestions.h"
#include "core/pipeline/resumeoffer.h"
#include "core/speakers/speakerfinding.h"
#include "platform/processorinfo.h"
#include "platform/processrunner.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The user's choices for one transcription of the converted media file.
struct TranscriptionChoices {
    QString languageCode;
    QString modelFile;
    QString modelOptions; // the model's own options, e.g. "--no-fallback"
    bool translate = false;
    bool diarize = false;
    TranscriptFormats formats;
    int threads = 0; // the user's thread count; 0: the automatic rule, applied at job time
    // A long recording in pieces cut at its pauses, side by side, where that pays off.
    bool splitLongRecordings = false;
    // Further recognizer options after the formats and before the WAV: the arguments, and
    // the same as the argument string shows them (each piece starting with a blank).
    QStringList additionalArguments;
    QString additionalText;
    // Where the transcripts go; empty: next to the media file.
    QString outputFolder;
    // What the program writes from the recognizer's full JSON.
    SubtitleJob subtitles;
    // The voice activity model the arguments name; empty when silence is not skipped.
    QString vadModelFile;
    // The graphics device the job runs on (none: the processor), and what the recognizer's
    // environment needs for it; the device's arguments are among the additional ones.
    std::optional<GpuDevice> device;
    QList<QPair<QString, QString>> environment;
    // What the documents among the formats show.
    DocumentOptions documentOptions;
    // The speaker finder runs before the recognizer (diarize is then off).
    SpeakerFinding speakers;
};

// A converted media file as a transcription reads it.
struct ConvertedMedia {
    QString wavFile;
    QString outputBase; // the media path without its extension
};

// One job for one media file, as the planner made it.
struct PlannedJob {
    QString mediaFile;
    // The WAV when the media file has been converted already (the loaded one); empty: the
    // job converts it first.
    ConvertedMedia converted;
    // The choices with the device, its options and its environment.
    TranscriptionChoices choices;
    // The transcripts' final names without extension, and those of any format that exist.
    QString finalBase;
    QStringList existing;
    // For the log before the recognizer's command line: why a chosen device is not used,
    // "Device: …".
    QStringList deviceNotes;
    // Resume: the run goes on where the last one of this file stopped.
    ResumeOffer resume;
};

// Whether a media file can be loaded.
enum class MediaCheck {
    Accepted,
    NotAFile,          // missing, or a folder
    NameTooLong,       // longer than the system allows
    FolderNotWritable, // the transcripts could not be written next to it
    FolderFull,        // the same, because its disk has no room left
};
// A media folder that cannot take the transcripts does not matter when they go to a chosen
// output folder, which each job checks itself.
// Why the media file cannot be loaded, as the end of a sentence ("it does not exist"); empty
// when it is a regular file.
QString whyNotAMediaFile(const QString& mediaFile);
// The same for a name that is not UTF-8, which Qt cannot open on this system.
QString notUtf8Name();
MediaCheck checkMediaFile(const QString& mediaFile, const QString& outputFolder = QString());

class IniStore;

// Turns media files into transcripts. The window loads a file with convert(), whose WAV is
// kept until the next conversion, releaseMedia() or the pipeline's end; run() is the one
// sequence of a job, for the loaded file and for the queue's files alike: convert (unless
// the file is the loaded one; a WAV of its own is removed after the job), prepare, ask
// about existing transcripts when told to, start, conclude. Each change of stage is
// signalled. One step runs at a time.
class TranscriptionPipeline final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TranscriptionPipeline)
public:
    enum class Stage {
        Idle,
        Converting,
        Prepared,     // a transcription holds its names but has not started
        Transcribing, // the recognizer has been started and has not yet been concluded
    };

    TranscriptionPipeline(const QString& ffmpegExe, const QString& whisperExe,
                          ProcessRunnerFactory runnerFactory = {}, QObject* parent = nullptr);
    ~TranscriptionPipeline() override;

    Stage stage() const;
    bool isBusy() const { return stage() != Stage::Idle; }
    // The temporary folder for the WAV, the temporary transcripts and the journals; empty:
    // the system's. Journals of media files that no longer exist are removed from it, as
    // they are from the system's when the pipeline is made.
    void setTemporaryDirectory(const QString& directory);
    // The writers of the documents (they need Qt's GUI module); without them a job that asks
    // for a document reports that it could not be made.
    void setDocumentMaker(DocumentMaker maker) { m_documentMaker = std::move(maker); }
    // The settings that learn from each job on a graphics device whether the device did it;
    // none: nothing is recorded.
    void setDeviceRecord(IniStore* store) { m_deviceRecord = store; }
    // The recognizers a recording split into pieces may run side by side; 0 (the default):
    // VARUNDO_JOBS, else the rule's count.
    void setJobs(int jobs) { m_jobs = jobs; }
    // The least length of such a piece (by default the rule's few minutes). Lowered only by
    // tests, so that a short recording is split.
    void setLeastPieceSeconds(double seconds) { m_leastPieceSeconds = seconds; }
    // The most bytes one WAV may hold (by default what a WAV can describe); a recording
    // beyond it is converted and transcribed in pieces, one after the other. Lowered only by
    // tests, so that a short recording is cut.
    void setWavLimit(qint64 bytes) { m_wavLimit = bytes; }
    // A pipeline of the same tools, runners, temporary folder, document writers, device
    // record, WAV limit and least piece length, for a job that runs beside this one's.
    TranscriptionPipeline* makeSibling(QObject* parent) const;
    // The program that finds speakers (the program itself, with its hidden option).
    void setSpeakerHelper(const QString& program) { m_speakerHelper = program; }

    // Deletes the WAV of the previous conversion, takes a new WAV name and starts the
    // converter; conversionFinished() follows.
    void convert(const QString& mediaFile);
    // Deletes the WAV and gives its name back.
    void releaseMedia();
    QString mediaFile() const;
    // The WAV of the last conversion and the media path without its extension.
    ConvertedMedia media() const;

    // The transcripts' final names without extension: the output base (in the output folder
    // when one is chosen) + "-" + language code.
    static QString finalBase(const ConvertedMedia& media, const TranscriptionChoices& choices);
    // The final transcripts of any format that exist already for these choices.
    static QStringList existingTranscripts(const ConvertedMedia& media,
                                           const TranscriptionChoices& choices);
    // Runs the job. With questions, the existing transcripts of a job that writes any are
    // asked about once the job is set up (transcriptionCancelled() follows a No); without,
    // that was decided before. conversionFinished() follows a conversion of the job's own,
    // transcriptionFinished() the recognizer's end.
    void run(const PlannedJob& job, JobQuestions* questions = nullptr);
    // Ends whatever runs: the converter with a failed conversion, the recognizer as halted.
    void stop();

    // The journal a job of the media file keeps, and what the one left by its last run
    // offers this job (it needs the media file and the choices, not the WAV).
    QString journalFile(const QString& mediaFile) const;
    ResumeOffer resumeOffer(const PlannedJob& job) const;
    // The user declined to resume: the journal goes (never the running job's).
    void discardJournal(const QString& mediaFile);
    // The one decision about the last run's journal before a job runs: an offer to resume
    // is put to ask; a journal that can only start afresh is named. Returns the line for the
    // log, empty when there is none; std::nullopt when the answer was that the job does not
    // start (the journal then stays).
    std::optional<QString>
    settleResume(PlannedJob& job,
                 const std::function<JobQuestions::Resume(const ResumeOffer&)>& ask);

    // The processors the program may use and how busy other programs have kept them since
    // the last conversion or job.
    ProcessorFacts processorsNow() const;

    // The pieces of a recording whose WAV of that many channels passes the limit, transcribed
    // one after the other: cut at its pauses, each a little under the limit.
    static QList<MediaPiece> consecutivePieces(double recordingSeconds, int channels,
                                               qint64 wavLimit, const QList<MediaPause>& pauses);

    // Stops the running child of the job where it is (the recognizer, or ffmpeg while it
    // converts the job's file or a piece of it or searches it for pauses), or lets it go on;
    // false when nothing changed.
    bool setPaused(bool paused);
    bool isPaused() const;

signals:
    void stageChanged(TranscriptionPipeline::Stage stage);
    void conversionFinished(const ConversionResult& result);
    // The job is set up; notes: lines for the log (a mono recording for diarization).
    void transcriptionPrepared(const QStringList& notes);
    void transcriptionCancelled();
    // The recognizer is about to start: the job's device notes and the argument string.
    void transcriptionStarting(const QStringList& notes, const QString& argumentText);
    void output(const QString& chunk);
    void progressChanged(const TranscriptionProgressReport& progress);
    void transcriptionFinished(const TranscriptionResult& result);

private:
    // One run of the recognizer within the job: the whole recording, or one of the pieces of
    // one too long for a WAV, and what goes before it (a resumed run's journal, the pieces
    // before this one).
    struct Part {
        qint64 offsetMs = 0; // -ot within this run's WAV
        QString prompt;
        QList<PrintedSegment> earlier;
        QList<TimedSegment> earlierTimed;
        QByteArray earlierOutput;
        QList<PieceTranscript> finishedPieces;
        std::optional<double> recordingSeconds;
        bool last = true;
        bool first = true; // the job's first run: its questions and notes
    };
    // A recording too long for one WAV, transcribed a piece at a time.
    struct PiecedRun {
        double recordingSeconds = 0;
        int channels = 1;
        QList<MediaPiece> pieces;
        int current = 0;
        bool started = false; // a piece has been given to the recognizer
        Part next;            // the part the next piece runs as
    };

    void conversionEnded(const ConversionResult& result);
    void ownConversionEnded(const ConversionResult& result);
    // Whether the job's recording needs pieces one after the other, from what its conversion
    // said.
    bool needsPieces(const ConversionResult& result) const;
    // A job that finds speakers cannot run in pieces: it ends as a speaker failure instead.
    // True when it did.
    bool refusePiecesWithSpeakers();
    void startPieces(double recordingSeconds);
    void piecesPlanned(const PauseSearch& search);
    void convertPiece();
    void pieceConverted(const ConversionResult& result);
    // The first part of a job that is not cut: the resumed run's, if any.
    Part wholePart() const;
    // A piece before the last has ended well: the next goes on after it.
    void pieceEnded();
    // Ends a job whose converter failed or was stopped between its pieces.
    void pieceFailed(const ConversionResult& result);
    void transcribe(const ConvertedMedia& media);
    // How many pieces a job's recording is split into, and with how many threads each; 1 keeps
    // it whole, and notes say why when the user asked for pieces.
    int piecesFor(const ConvertedMedia& media, int& threads, QStringList& notes) const;
    void piecesFound(const ConvertedMedia& media, int pieces, int threads,
                     const PauseSearch& search);
    // Starts the recognizer on the media, or on the last of the pieces beside the others.
    void transcribeWhole(const ConvertedMedia& media, const QStringList& notes, const Part& part,
                         const QList<TranscriptionRequest::Piece>& earlierPieces = {},
                         qint64 shiftMs = 0, int threads = 0);
    void transcriptionEnded(TranscriptionResult result);
    // A step before the recognizer (or between its pieces) has ended: a pause of it is over.
    void stepEnded();
    void showStepPaused(bool paused);
    void endJob();
    void updateStage();

    QString m_ffmpegExe;
    QString m_whisperExe;
    ProcessRunnerFactory m_runnerFactory;
    QString m_temporaryDirectory;
    DocumentMaker m_documentMaker;
    IniStore* m_deviceRecord = nullptr;
    QString m_speakerHelper;
    ConversionJob* m_conversion = nullptr;    // the loaded file's; owns its WAV
    ConversionJob* m_ownConversion = nullptr; // the running job's own
    TranscriptionJob* m_transcription = nullptr;
    // A recording split into pieces: the search for its pauses, and the pieces' WAVs.
    PauseFinder* m_pauseFinder = nullptr;
    std::vector<std::unique_ptr<TemporaryName>> m_pieceNames;
    bool m_stopRequested = false; // while the pauses are searched for, or between pieces
    qint64 m_wavLimit = ConversionJob::wavLimitBytes();
    ConversionResult m_loadedResult; // what the loaded file's conversion said
    // A recording too long for one WAV: its pieces, the search for its pauses over the media
    // file, and the running piece's conversion, which owns its WAV.
    std::optional<PiecedRun> m_pieced;
    PauseFinder* m_pieceSearch = nullptr;
    ConversionJob* m_pieceConversion = nullptr;
    int m_jobs = 0;
    double m_leastPieceSeconds = workershare::kLeastPieceSeconds;
    bool m_transcriptionStarted = false;
    // ffmpeg's step of the job is paused; the last progress the recognizer told, which a
    // pause between the pieces shows again.
    bool m_stepPaused = false;
    TranscriptionProgressReport m_lastProgress;
    std::optional<PlannedJob> m_job;
    JobQuestions* m_questions = nullptr;
    Stage m_shownStage = Stage::Idle;
    // Taken at the start, at each conversion and after each transcription: the load of other
    // programs is averaged from here to the next transcription's start.
    ProcessorTimes m_loadMark;
};
