#pragma once

#include "core/devices/devicewatch.h"
#include "core/devices/gpudevice.h"
#include "core/jobs/childoutput.h"
#include "core/jobs/detectedlanguage.h"
#include "core/jobs/piecerecognizer.h"
#include "core/jobs/subtitlefiles.h"
#include "core/jobs/temporaryname.h"
#include "core/jobs/transcriptcheck.h"
#include "core/jobs/transcriptionoutcome.h"
#include "core/jobs/transcriptionprogress.h"
#include "core/jobs/transcriptjournal.h"
#include "core/jobs/whisperarguments.h"
#include "core/speakers/speakerjob.h"
#include "platform/processrunner.h"

#include <QFile>
#include <QMetaType>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

// What a piece before the last leaves for the join: a piece of a recording too long for one
// WAV, for the pieces after it, or one of the pieces side by side, for the last.
struct PieceTranscript {
    qint64 startMs = 0;             // where the piece starts in the recording
    QList<PrintedSegment> segments; // in the recording's times
    QList<TimedSegment> timed;      // the same, with the words of the full JSON when written
    QByteArray output;              // what the recognizer printed
    // Each transcript the recognizer wrote, by extension, as it wrote it.
    QList<QPair<QString, QString>> files;
};

// What one run of the recognizer is given.
struct TranscriptionRequest {
    QString whisperExe;
    // Every argument part but the output base, which the job takes itself; the formats in
    // it are the transcripts the job places.
    WhisperArguments arguments;
    // The transcripts' final names without their extensions; the raw log is finalBase +
    // ".out.txt". The raw log is written under the temporary name and placed like the
    // transcripts, so an old one is replaced only by a complete new one.
    QString finalBase;
    QString temporaryDirectory; // empty: the system's temporary folder
    // Set in the recognizer's environment, on top of the program's own.
    QList<QPair<QString, QString>> environment;
    // The file the user chose: no temporary name of the job may be it.
    QString mediaFile;
    // The graphics device the job runs on; none: the processor. The job watches what the
    // recognizer says about the device, and a failure of the device is its outcome. A job on
    // a device gets a larger memory limit: the device's driver and its shader compiler take
    // memory that the sizes of the model and the WAV do not tell (Mesa's software device,
    // compiling its shaders for the first time, fails under the processor's).
    std::optional<GpuDevice> device;
    // How the documents among the formats are made.
    DocumentRequest documents;
    // The journal the run keeps (empty: none) and what it records of the job.
    QString journalFile;
    JournalHeader journalHeader;
    // A resumed run: the segments of the runs it continues, which its transcripts are joined
    // after; the arguments then start at the end of the last of them.
    QList<PrintedSegment> earlierSegments;
    // What the program writes itself from the recognizer's full JSON once it has ended.
    SubtitleJob subtitles;
    // A recording transcribed in pieces side by side: the arguments' WAV is the last piece,
    // which starts shiftMs into the recording; the pieces before it, each a WAV of its own,
    // are transcribed at the same time by recognizers of their own, and their segments go
    // first in the transcripts, all of them in the recording's times. Where the full JSON is
    // needed each piece's recognizer writes one too, and the subtitles are cut from the words
    // of all pieces.
    struct Piece {
        QString wavFile;
        qint64 startMs = 0;
    };
    QList<Piece> earlierPieces;
    qint64 shiftMs = 0;
    // With finding enabled, the speaker finder runs on the WAV before the recognizer, and its
    // turns go into the subtitles; its failure ends the job before any transcript is written.
    SpeakerRequest speakers;
    // A piece of a recording too long for one WAV, transcribed one after the other: its WAV
    // starts shiftMs into the recording (the recognizer's times count from there), and
    // progress and the journal count against the recording's length. A piece before the last
    // places nothing: it keeps what it transcribed for the pieces after it.
    std::optional<double> recordingSeconds;
    bool lastPiece = true;
    // The pieces before this one, joined before its transcripts; their segments are the last
    // ones of earlierSegments.
    QList<PieceTranscript> finishedPieces;
    // The earlier parts' segments with their words where they are known, for the subtitle
    // rules; empty: they are made from earlierSegments.
    QList<TimedSegment> earlierTimed;
    // What the earlier pieces printed, which goes before this run's output in the raw log.
    QByteArray earlierOutput;
};

// How far a run has got: nothing is known while the length of the audio is unknown, and
// the time left only once a segment has been seen.
struct TranscriptionProgressReport {
    std::optional<int> percent;
    std::optional<qint64> remainingMs;
    bool paused = false;
};
Q_DECLARE_METATYPE(TranscriptionProgressReport)
Q_DECLARE_METATYPE(TranscriptionResult)

// One transcription, from its temporary names to its outcome. prepare() takes the temporary
// output base; start() deletes transcripts left under it by an earlier run, creates the raw
// log under it, runs the recognizer and watches it: every chunk it prints (at most kChunkSize
// bytes) becomes one log entry, standard output is also copied byte for byte to the raw log,
// the first error report on standard error ends the child, and so does a device that cannot
// do the job. Once the child has ended the job places the transcripts and the raw log, gives
// the temporary names back and reports one result, which names the files it placed. A job
// destroyed before that (or only prepared) gives its names back too.
// With a journal file the segments it prints are kept there as they come; the journal stays
// for a resume when the run stopped early (stopped, killed, crashed), and goes otherwise.
// A job that finds speakers runs the speaker helper first; stop() ends whichever runs.
class TranscriptionJob final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TranscriptionJob)
public:
    // The codes the job asks for when it ends the child itself.
    static constexpr int kStoppedStatus = 2;
    static constexpr int kErrorStatus = 3;

    explicit TranscriptionJob(TranscriptionRequest request, ProcessRunnerFactory runnerFactory = {},
                              QObject* parent = nullptr);
    ~TranscriptionJob() override;

    // Takes the temporary output base and returns the argument string to show.
    QString prepare();
    void start();
    // Ends a running child with status 2.
    void stop();
    bool isRunning() const { return m_running || (m_speakerJob && m_speakerJob->isRunning()); }
    // Stops the recognizer where it is, or lets it go on; false when it did not happen.
    bool setPaused(bool paused);
    bool isPaused() const { return m_paused; }

    const TranscriptionRequest& request() const { return m_request; }
    const QString& temporaryBase() const { return m_outputName.name(); }
    QString rawLogFile() const;
    const QString& errorLine() const { return m_errorWatch.errorLine(); }
    // The most data memory the recognizer may take: derived from the sizes of the model and
    // the WAV, larger on a graphics device, at most three quarters of the machine's memory.
    qint64 memoryLimit() const;
    TranscriptionProgressReport progress() const;
    // A piece before the last that has ended well: what it transcribed.
    const PieceTranscript& pieceTranscript() const { return m_piece; }

signals:
    void output(const QString& chunk);
    void standardOutput(const QByteArray& bytes);
    void progressChanged(const TranscriptionProgressReport& progress);
    void finished(const TranscriptionResult& result);

private:
    void findSpeakers();
    void speakersFound(const SpeakerResult& result);
    void startRecognizer();
    // The next chunk waiting on a pipe, at most kChunkSize bytes; empty when none waits.
    QByteArray nextChunk(ProcessRunner::Channel channel);
    void drainStandardOutput();
    void drainStandardError();
    // Shows a chunk and lets the device watch see it.
    void show(const QString& text);
    void conclude(TranscriptionResult result);
    // A resumed run's transcripts, and the last piece's, begin where the earlier parts
    // stopped: their segments go first, and this run's are shifted to the recording's times.
    // The subtitles the program writes are made from the whole instead.
    void joinEarlierParts();
    // A piece before the last keeps what it transcribed and places nothing.
    void keepPiece();
    QList<TimedSegment> earlierTimed() const;
    // Closes the journal; it stays when the run can be resumed and holds a segment to
    // resume from.
    void settleJournal(bool keep);
    // Ends the recognizer and the pieces' recognizers with the status.
    void stopAll(int status);
    // Starts the recognizers of the earlier pieces.
    void startPieces();
    // Concludes once the recognizer and those of the pieces have all ended.
    void endRun(RecognizerEnd end);
    // The earlier pieces side by side, once all have ended well, as the pieces before the last
    // of a run one piece after the other: their segments, and their words where the full JSON
    // is needed. Returns why they cannot be joined (a JSON missing or broken), else nothing.
    QString takePieces();
    // The temporary base of an earlier piece's recognizer, and its name in the log.
    QString pieceBase(qsizetype index) const;
    QString pieceName(qsizetype index) const;
    // The raw log of a run in pieces: every piece's segments in the recording's times.
    void rewriteRawLog();
    // A run stopped, killed or crashed before its end can go on; one that ended with its
    // transcripts, or with an error report of the recognizer's, cannot.
    static bool resumable(TranscriptionResult::Outcome outcome);

    TranscriptionRequest m_request;
    ProcessRunnerFactory m_runnerFactory;
    TemporaryName m_outputName;
    std::unique_ptr<QFile> m_rawLog;
    QString m_rawLogFailure; // why the raw log is not complete
    std::unique_ptr<ProcessRunner> m_runner;
    ErrorWatch m_errorWatch;
    DeviceWatch m_deviceWatch;
    // The end of the standard error seen so far, so that an allocation failure reported
    // across two chunks is still seen.
    QString m_errorTail;
    bool m_allocationFailed = false;
    transcriptcheck::LastSegmentText m_lastSegment;
    DetectedLanguage m_detectedLanguage;
    TranscriptionProgress m_progress;
    bool m_running = false;
    bool m_paused = false;
    TranscriptJournal m_journal;
    std::vector<std::unique_ptr<PieceRecognizer>> m_pieces;
    std::optional<RecognizerEnd> m_pendingEnd; // the recognizer ended; pieces still run
    bool m_stopRequested = false;              // by the user
    bool m_piecesStopped = false;              // by the job, which ends
    QString m_pieceFailure;                    // why the first piece that failed by itself did
    std::unique_ptr<SpeakerJob> m_speakerJob;
    std::optional<int> m_speakerPercent; // while the speaker finder runs
    PieceTranscript m_piece;
};
