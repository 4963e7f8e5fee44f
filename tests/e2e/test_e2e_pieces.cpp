// A recording too long for one WAV, with the limit lowered so that twenty seconds of speech
// and pauses are cut into three pieces: the real ffmpeg finds the pauses and converts one
// piece at a time, the real whisper-cli transcribes each, and the joined transcripts are in
// the layout of a one-piece run, every piece's segments once, at the recording's times. A
// run stopped as its second piece starts resumes there. Split side by side (the least piece
// length lowered), three whisper-cli run at once, and every format comes out, the subtitles
// cut from the words of all pieces.
#include "core/jobs/pausefinder.h"
#include "core/jobs/pieceplan.h"
#include "core/jobs/transcriptjournal.h"
#include "core/pipeline/transcriptionpipeline.h"
#include "core/transcripts/recognizerjson.h"
#include "core/transcripts/subtitlerules.h"
#include "core/transcripts/subtitlewriters.h"
#include "core/transcripts/transcriptjoin.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

constexpr int kJobTimeoutMs = 300000;
const QStringList kFormats = {".srt", ".vtt", ".txt", ".json", ".csv", ".lrc"};
// 8.2 seconds of one channel: the sentence and its pause come every 6.5 s, so the cuts fall
// into the first two pauses and the rest fits.
constexpr qint64 kLowLimit = qint64(8.2 * 16000 * 2);
// Pieces side by side of at least this long: three of the twenty seconds.
constexpr double kLeastPieceSeconds = 5;

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What one job did: how it ended, its log notes, the percentages it showed, and the most
// WAVs the temporary folder held at once.
struct JobRun {
    TranscriptionResult result;
    QStringList notes;
    QList<int> percents;
    int starts = 0;
    int mostWavs = 0;
};

} // namespace

class TestEndToEndPieces : public QObject {
    Q_OBJECT

    QTemporaryDir m_work;
    QString m_media;
    QList<MediaPiece> m_pieces;
    PauseSearch m_search;

    QString temp() const { return m_work.filePath(QStringLiteral("temp")); }
    QString base(const QString& name) const {
        return m_work.filePath(name + QStringLiteral("-en"));
    }
    int wavsInTemp() const {
        return int(QDir(temp()).entryList({QStringLiteral("*.wav")}, QDir::Files).size());
    }

    PlannedJob job(const QString& name, bool rules) const {
        PlannedJob job;
        job.mediaFile = m_media;
        job.finalBase = base(name);
        TranscriptionChoices& choices = job.choices;
        choices.languageCode = QStringLiteral("en");
        choices.modelFile = QStringLiteral(E2E_MODEL_ENGLISH);
        choices.formats = {true, true, true, true, true, true};
        choices.threads = 2;
        choices.subtitles.rules.enabled = rules;
        choices.subtitles.formats =
            SubtitleJob::programFormats(choices.formats, choices.subtitles.rules);
        choices.subtitles.keepJson = true;
        return job;
    }

    // Runs the job; with stopAtStart, the pipeline is stopped as that run of the recognizer
    // starts, before it has printed anything. sideBySide: that many recognizers may take
    // pieces of a few seconds.
    JobRun transcribe(PlannedJob plannedJob, qint64 wavLimit, int stopAtStart = 0,
                      int sideBySide = 0) {
        TranscriptionPipeline pipeline(QStringLiteral(E2E_FFMPEG), QStringLiteral(E2E_WHISPER_CLI));
        pipeline.setTemporaryDirectory(temp());
        if (wavLimit > 0)
            pipeline.setWavLimit(wavLimit);
        if (sideBySide > 0) {
            pipeline.setJobs(sideBySide);
            pipeline.setLeastPieceSeconds(kLeastPieceSeconds);
        }
        JobRun run;
        connect(&pipeline, &TranscriptionPipeline::transcriptionPrepared, this,
                [&run](const QStringList& notes) { run.notes << notes; });
        connect(&pipeline, &TranscriptionPipeline::transcriptionStarting, this, [&] {
            run.mostWavs = qMax(run.mostWavs, wavsInTemp());
            if (++run.starts == stopAtStart)
                QTimer::singleShot(0, &pipeline, &TranscriptionPipeline::stop);
        });
        connect(&pipeline, &TranscriptionPipeline::progressChanged, this,
                [&](const TranscriptionProgressReport& progress) {
                    run.mostWavs = qMax(run.mostWavs, wavsInTemp());
                    if (progress.percent)
                        run.percents << *progress.percent;
                });
        QSignalSpy finished(&pipeline, &TranscriptionPipeline::transcriptionFinished);
        plannedJob.resume = pipeline.resumeOffer(plannedJob);
        pipeline.run(plannedJob);
        if (!finished.wait(kJobTimeoutMs))
            return run;
        run.result = finished.first().first().value<TranscriptionResult>();
        return run;
    }

    // The segments the recognizer printed for each piece (its times start again at each
    // piece's start), at the recording's times.
    QList<PrintedSegment> recordingSegments(const QString& rawLog) const {
        const QList<PrintedSegment> printed = transcriptjoin::printedSegments(readAll(rawLog));
        QList<PrintedSegment> segments;
        int piece = 0;
        for (qsizetype i = 0; i < printed.size(); ++i) {
            if (i > 0 && printed[i].startMs < printed[i - 1].startMs)
                ++piece;
            if (piece >= m_pieces.size())
                return {};
            segments << transcriptjoin::shifted({printed[i]},
                                                qint64(m_pieces[piece].startSeconds * 1000));
        }
        return segments;
    }

private slots:
    void initTestCase() {
        QVERIFY(QDir().mkpath(temp()));
        // The sentence and 2 s of silence, three times.
        const QString padded = m_work.filePath(QStringLiteral("padded.wav"));
        m_media = m_work.filePath(QStringLiteral("talk.flac"));
        const QString ffmpeg = QStringLiteral(E2E_FFMPEG);
        QCOMPARE(QProcess::execute(ffmpeg,
                                   {"-nostdin", "-loglevel", "error", "-i", E2E_SHORT_SPEECH, "-af",
                                    "apad=pad_dur=2", "-ar", "16000", "-ac", "1", padded}),
                 0);
        QCOMPARE(QProcess::execute(ffmpeg, {"-nostdin", "-loglevel", "error", "-stream_loop", "2",
                                            "-i", padded, m_media}),
                 0);
        // The cuts the pipeline makes, from the same pauses.
        PauseFinder finder(ffmpeg, m_media);
        QSignalSpy found(&finder, &PauseFinder::finished);
        finder.start();
        QVERIFY(found.wait(60000));
        const PauseSearch search = found.first().first().value<PauseSearch>();
        QVERIFY(search.completed && search.recordingSeconds);
        m_search = search;
        m_pieces = TranscriptionPipeline::consecutivePieces(*search.recordingSeconds, 1, kLowLimit,
                                                            search.pauses);
        QCOMPARE(m_pieces.size(), 3);
        // Each cut lies in a pause.
        for (qsizetype i = 1; i < m_pieces.size(); ++i) {
            const double cut = m_pieces[i].startSeconds;
            QVERIFY(
                std::any_of(search.pauses.begin(), search.pauses.end(), [cut](const MediaPause& p) {
                    return p.startSeconds <= cut && cut <= p.endSeconds;
                }));
        }
    }

    // Three pieces against one: the same layout in every format, each piece's segments once
    // at the recording's times, the progress rising across the pieces, one piece's WAV at a
    // time on the temporary disk, nothing left there at the end.
    void piecesJoinInTheLayoutOfOne() {
        const JobRun whole = transcribe(job(QStringLiteral("whole"), false), 0);
        QCOMPARE(whole.result.outcome, TranscriptionResult::Outcome::Ready);
        QCOMPARE(whole.starts, 1);
        const JobRun pieced = transcribe(job(QStringLiteral("pieced"), false), kLowLimit);
        QCOMPARE(pieced.result.outcome, TranscriptionResult::Outcome::Ready);
        QCOMPARE(pieced.starts, 3);
        QVERIFY2(pieced.notes.join('\n').contains(QStringLiteral("Pieces: 3, cut at 0:0")),
                 qPrintable(pieced.notes.join('\n')));
        QCOMPARE(pieced.mostWavs, 1);
        QCOMPARE(QDir(temp()).entryList(QDir::Files), QStringList());

        const QList<PrintedSegment> segments = recordingSegments(base("pieced") + ".out.txt");
        for (qsizetype i = 1; i < segments.size(); ++i)
            QVERIFY(segments[i].startMs >= segments[i - 1].endMs - 10);
        // The test model says its two sentences at the start of every piece it reads.
        QCOMPARE(segments.size(), 6);
        QVERIFY(segments.last().startMs > m_pieces.last().startSeconds * 1000);
        const QList<PrintedSegment> wholeSegments =
            transcriptjoin::printedSegments(readAll(base("whole") + ".out.txt"));
        for (const QString& extension : kFormats) {
            const QByteArray one = readAll(base("whole") + extension);
            const QByteArray joined = readAll(base("pieced") + extension);
            if (extension == QLatin1String(".json")) {
                // The same frame (model, parameters, language), the pieces' segments in it.
                QJsonObject oneJson = QJsonDocument::fromJson(one).object();
                QJsonObject joinedJson = QJsonDocument::fromJson(joined).object();
                const QJsonArray entries =
                    joinedJson.take(QStringLiteral("transcription")).toArray();
                oneJson.remove(QStringLiteral("transcription"));
                QCOMPARE(joinedJson, oneJson);
                QCOMPARE(entries.size(), segments.size());
                for (qsizetype i = 0; i < segments.size(); ++i) {
                    const QJsonObject offsets = entries[i].toObject()["offsets"].toObject();
                    QCOMPARE(offsets["from"].toInteger(), segments[i].startMs);
                    QCOMPARE(offsets["to"].toInteger(), segments[i].endMs);
                }
                continue;
            }
            // The recognizer's own layout, in which the one-piece run is written too.
            QCOMPARE(QString::fromUtf8(one), transcriptjoin::render(extension, wholeSegments));
            QCOMPARE(QString::fromUtf8(joined), transcriptjoin::render(extension, segments));
        }
        // The bar counts the whole recording and never goes back at a seam.
        QVERIFY(!pieced.percents.isEmpty());
        for (qsizetype i = 1; i < pieced.percents.size(); ++i)
            QVERIFY(pieced.percents[i] >= pieced.percents[i - 1]);
        // The last piece counts from its start: the test model says nothing after its two
        // sentences there.
        const double total = m_pieces.last().endSeconds * 1000;
        QVERIFY(pieced.percents.last() >= int(100 * segments.last().endMs / total));
        QVERIFY(std::any_of(pieced.percents.begin(), pieced.percents.end(), [&](int percent) {
            return percent < 100 * segments[2].endMs / total;
        }));
    }

    // With the subtitle rules on, the subtitles are cut from the words of all pieces by one
    // rule: the SRT is what the rules make of the joined full JSON.
    void piecesKeepTheSubtitleRules() {
        const JobRun pieced = transcribe(job(QStringLiteral("rules"), true), kLowLimit);
        QCOMPARE(pieced.result.outcome, TranscriptionResult::Outcome::Ready);
        QCOMPARE(pieced.starts, 3);
        const RecognizedTranscript words = recognizerjson::parse(readAll(base("rules") + ".json"));
        QVERIFY(words.valid);
        QVERIFY(words.segments.last().startMs > m_pieces.last().startSeconds * 1000);
        QVERIFY(!words.segments.last().words.isEmpty());
        QCOMPARE(readAll(base("rules") + ".srt"),
                 subtitlewriters::srt(subtitlerules::cues(words.segments, SubtitleRules())));
    }

    // Three pieces side by side with the subtitle rules, ASS and karaoke: every format is
    // written, the SRT is what the rules make of the joined full JSON, which holds every
    // piece's segments in the recording's times, the bar never goes back, and the pieces'
    // WAVs and JSON are gone.
    void sideBySideKeepsEveryFormat() {
        PlannedJob split = job(QStringLiteral("split"), true);
        TranscriptionChoices& choices = split.choices;
        choices.formats.ass = choices.formats.karaoke = true;
        choices.subtitles.formats =
            SubtitleJob::programFormats(choices.formats, choices.subtitles.rules);
        choices.splitLongRecordings = true;
        const JobRun run = transcribe(split, 0, 0, 3);
        QCOMPARE(run.result.outcome, TranscriptionResult::Outcome::Ready);
        QVERIFY2(run.notes.join('\n').contains("Split at pauses into 3 pieces transcribed side by "
                                               "side"),
                 qPrintable(run.notes.join('\n')));
        QCOMPARE(QDir(temp()).entryList(QDir::Files), QStringList());
        for (qsizetype i = 1; i < run.percents.size(); ++i)
            QVERIFY(run.percents[i] >= run.percents[i - 1]);

        const RecognizedTranscript words = recognizerjson::parse(readAll(base("split") + ".json"));
        QVERIFY(words.valid);
        // The test model says its two sentences at the start of every piece it reads.
        QCOMPARE(words.segments.size(), 6);
        const QList<MediaPiece> plan =
            pieceplan::evenly(*m_search.recordingSeconds, 3, m_search.pauses);
        for (qsizetype i = 0; i < words.segments.size(); ++i) {
            const TimedSegment& segment = words.segments[i];
            QVERIFY(!segment.words.isEmpty());
            // Two in each piece, in order (the cuts from the media's pauses; the pipeline's,
            // from the WAV's, lie within a few milliseconds).
            QVERIFY2(segment.startMs >= plan[i / 2].startSeconds * 1000 - 500,
                     qPrintable(QString::number(segment.startMs)));
            QVERIFY(i == 0 || segment.startMs >= words.segments[i - 1].startMs);
        }
        const QList<SubtitleCue> cues = subtitlerules::cues(words.segments, SubtitleRules());
        QCOMPARE(readAll(base("split") + ".srt"), subtitlewriters::srt(cues));
        QCOMPARE(readAll(base("split") + ".ass"), subtitlewriters::ass(cues));
        QCOMPARE(readAll(base("split") + ".karaoke.vtt"), subtitlewriters::karaokeVtt(cues));
        for (const QString& extension : kFormats + QStringList{".karaoke.ass"})
            QVERIFY2(!readAll(base("split") + extension).isEmpty(), qPrintable(extension));
        QCOMPARE(transcriptjoin::printedSegments(readAll(base("split") + ".out.txt")).size(), 6);
    }

    // The speaker finder would number the voices of each piece afresh: a recording that
    // needs pieces is refused before anything runs, and its old transcript stays.
    void speakersAreNotFoundInPieces() {
        PlannedJob speakers = job(QStringLiteral("speakers"), false);
        speakers.choices.speakers.enabled = true;
        QFile old(base("speakers") + ".txt");
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old transcript\n");
        old.close();
        const JobRun refused = transcribe(speakers, kLowLimit);
        QCOMPARE(refused.result.outcome, TranscriptionResult::Outcome::SpeakersFailed);
        QVERIFY(refused.result.logLines().join('\n').contains("too long for one WAV file"));
        QCOMPARE(refused.starts, 0);
        QCOMPARE(readAll(base("speakers") + ".txt"), QByteArray("old transcript\n"));
        QCOMPARE(wavsInTemp(), 0);
    }

    // Stopped as the second piece starts: the journal holds the first piece and knows the
    // second; the resumed run begins at the second piece and ends as an uninterrupted one.
    void aStoppedPieceResumesThere() {
        const JobRun stopped = transcribe(job(QStringLiteral("stopped"), false), kLowLimit, 2);
        QCOMPARE(stopped.result.outcome, TranscriptionResult::Outcome::Halted);
        const QString journal = TranscriptJournal::pathFor(m_media, temp());
        const std::optional<JournalContents> kept = TranscriptJournal::read(journal);
        QVERIFY(kept && !kept->segments.isEmpty());
        QCOMPARE(kept->header.pieceStartMs, qint64(m_pieces[1].startSeconds * 1000));
        QVERIFY(kept->segments.last().endMs <= kept->header.pieceStartMs);

        const JobRun resumed = transcribe(job(QStringLiteral("stopped"), false), kLowLimit);
        QCOMPARE(resumed.result.outcome, TranscriptionResult::Outcome::Ready);
        QCOMPARE(resumed.starts, 2); // the second and the third piece
        QVERIFY(!QFile::exists(journal));
        const JobRun uninterrupted = transcribe(job(QStringLiteral("pieced"), false), kLowLimit);
        for (const QString& extension : QStringList{".srt", ".vtt", ".txt", ".csv", ".lrc"})
            QCOMPARE(readAll(base("stopped") + extension), readAll(base("pieced") + extension));
    }
};

QTEST_GUILESS_MAIN(TestEndToEndPieces)
#include "test_e2e_pieces.moc"
