// A recording transcribed in pieces side by side, against fake children: the pieces' segments
// joined in the recording's times into the layout a one-piece run has, the subtitles cut from
// the words of all pieces, a piece that fails and what it said, Stop of all of them, the
// progress over all pieces, and the pipeline that cuts the WAV at a pause into the pieces.
#include "core/jobs/pieceprogress.h"
#include "core/jobs/transcriptionjob.h"
#include "core/jobs/wavinfo.h"
#include "core/pipeline/transcriptionpipeline.h"
#include "core/transcripts/subtitlerules.h"
#include "core/transcripts/subtitlewriters.h"
#include "core/transcripts/transcriptjoin.h"
#include "fakerunner.h"
#include "testfiles.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using Outcome = TranscriptionResult::Outcome;
using Pieces = QList<pieceprogress::Piece>;
Q_DECLARE_METATYPE(Pieces)

namespace {

const QList<PrintedSegment> kRecording = {{500, 1500, QStringLiteral(" alpha")},
                                          {201000, 203000, QStringLiteral(" beta")},
                                          {402000, 404000, QStringLiteral(" gamma")}};

// Prints the segment in the piece's own times, from pieceStartMs.
void printSegment(FakeRunner* child, const PrintedSegment& segment, qint64 pieceStartMs) {
    child->printOut(transcriptjoin::printedLine(
        {segment.startMs - pieceStartMs, segment.endMs - pieceStartMs, segment.text}));
}

// The recognizer of the last piece writes its transcripts, as the real one does, and ends.
void finishLastPiece(FakeRunner* child, const PrintedSegment& segment, qint64 pieceStartMs) {
    printSegment(child, segment, pieceStartMs);
    const QString base = child->arguments.at(child->arguments.indexOf("--output-file") + 1);
    const PrintedSegment own{segment.startMs - pieceStartMs, segment.endMs - pieceStartMs,
                             segment.text};
    for (const QString extension : {".srt", ".txt", ".vtt"})
        testfiles::write(base + extension, transcriptjoin::render(extension, {own}).toUtf8());
    child->exit(0);
}

// A segment of words "text@start-end" (ms).
TimedSegment spoken(const QStringList& words) {
    TimedSegment segment;
    for (const QString& word : words) {
        const qsizetype at = word.lastIndexOf('@');
        const QStringList times = word.mid(at + 1).split('-');
        segment.words.append({times.at(0).toLongLong(), times.at(1).toLongLong(), word.left(at)});
        segment.text += word.left(at);
    }
    segment.startMs = segment.words.first().startMs;
    segment.endMs = segment.words.last().endMs;
    return segment;
}

// Words in the recording's times, by piece (the pieces start at 0, 200 and 400 s). A sentence
// runs across the first cut with no pause in it.
const QList<QList<TimedSegment>> kWords = {
    {spoken({" Hello@1000-1400", " there.@1500-1900"}),
     spoken({" The@198000-198400", " quick@198500-199000", " brown@199100-199900"})},
    {spoken({" fox@200000-200500", " jumps.@200600-201200"})},
    {spoken({" Goodbye@402000-402600", " now.@402700-403000"})}};

// The recognizer's full JSON (-ojf) of the segments in the piece's own times: each word a
// token, after the control token that opens a segment.
QByteArray fullJson(const QList<TimedSegment>& segments, qint64 pieceStartMs) {
    const auto offsets = [pieceStartMs](qint64 from, qint64 to) {
        return QJsonObject{{"from", from - pieceStartMs}, {"to", to - pieceStartMs}};
    };
    QJsonArray entries;
    for (const TimedSegment& segment : segments) {
        QJsonArray tokens{QJsonObject{{"text", "[_BEG_]"},
                                      {"offsets", offsets(segment.startMs, segment.startMs)}}};
        for (const TimedWord& word : segment.words)
            tokens.append(QJsonObject{{"text", word.text},
                                      {"offsets", offsets(word.startMs, word.endMs)},
                                      {"t_dtw", -1}});
        entries.append(QJsonObject{{"offsets", offsets(segment.startMs, segment.endMs)},
                                   {"text", segment.text},
                                   {"tokens", tokens}});
    }
    return QJsonDocument(
               QJsonObject{{"result", QJsonObject{{"language", "en"}}}, {"transcription", entries}})
        .toJson();
}

QList<PrintedSegment> printed(const QList<TimedSegment>& segments) {
    QList<PrintedSegment> lines;
    for (const TimedSegment& segment : segments)
        lines.append({segment.startMs, segment.endMs, segment.text});
    return lines;
}

QString outputBase(const FakeRunner* child) {
    return child->arguments.at(child->arguments.indexOf("--output-file") + 1);
}

// A recognizer that writes its full JSON ends well: it prints its segments and writes the
// JSON (json: its content instead, when set), the last piece's also the transcripts the
// recognizer writes itself; all in the piece's own times.
void finishWithWords(FakeRunner* child, const QList<TimedSegment>& segments, qint64 pieceStartMs,
                     bool last, const std::optional<QByteArray>& json = std::nullopt) {
    const QList<PrintedSegment> own = transcriptjoin::shifted(printed(segments), -pieceStartMs);
    for (const PrintedSegment& segment : own)
        child->printOut(transcriptjoin::printedLine(segment));
    const QString base = outputBase(child);
    if (!json || !json->isEmpty())
        testfiles::write(base + ".json", json.value_or(fullJson(segments, pieceStartMs)));
    if (last)
        for (const QString extension : {".srt", ".txt", ".vtt"})
            testfiles::write(base + extension, transcriptjoin::render(extension, own).toUtf8());
    child->exit(0);
}

struct Fixture {
    QTemporaryDir temp;
    QTemporaryDir media;
    FakeRunners runners;
    TranscriptionJob* job = nullptr;
    std::unique_ptr<QSignalSpy> finished;
    QStringList log;
    QList<int> percents;

    // Three pieces of 200 s: two beside the recognizer of the last, which starts at 400 s.
    // words: the subtitle rules, ASS and karaoke are on, so every recognizer writes its full
    // JSON, with word timing by warping among the further options.
    void start(bool words = false) {
        // One sample a second: 200 s in a few bytes.
        for (const QString name : {"piece1.wav", "piece2.wav", "piece3.wav"})
            testfiles::write(temp.filePath(name),
                             testfiles::wavHeader(1, 1, 400) + QByteArray(400, '\0'));
        TranscriptionRequest request;
        request.whisperExe = "/opt/whisper";
        request.temporaryDirectory = temp.path();
        request.finalBase = media.filePath("talk-en");
        request.arguments.modelFile = "/models/ggml-base.bin";
        request.arguments.languageCode = "en";
        request.arguments.threads = 4;
        request.arguments.formats = {true, true, true};
        request.arguments.wavFile = temp.filePath("piece3.wav");
        request.earlierPieces = {{temp.filePath("piece1.wav"), 0},
                                 {temp.filePath("piece2.wav"), 200000}};
        request.shiftMs = 400000;
        if (words) {
            request.arguments.fullJson = true;
            request.arguments.formats.ass = request.arguments.formats.karaoke = true;
            request.arguments.additionalArguments = {"-dtw", "base", "-nfa"};
            request.subtitles.formats =
                SubtitleJob::programFormats(request.arguments.formats, request.subtitles.rules);
        }
        job = new TranscriptionJob(request, runners.factory());
        finished = std::make_unique<QSignalSpy>(job, &TranscriptionJob::finished);
        QObject::connect(job, &TranscriptionJob::output, job,
                         [this](const QString& chunk) { log << chunk.split('\n'); });
        QObject::connect(job, &TranscriptionJob::progressChanged, job,
                         [this](const TranscriptionProgressReport& progress) {
                             if (progress.percent)
                                 percents << *progress.percent;
                         });
        job->start();
    }
    // The log lines that name a piece.
    QStringList pieceLines() const { return log.filter(QRegularExpression("^Piece \\d of 3: ")); }
    ~Fixture() { delete job; }
    TranscriptionResult result() const {
        return finished->first().first().value<TranscriptionResult>();
    }
};

} // namespace

class TestSplitJob final : public QObject {
    Q_OBJECT

private slots:
    void piecesJoinInTheRecordingsTimes() {
        Fixture f;
        f.start();
        QCOMPARE(f.runners.count(), 3);
        FakeRunner* last = f.runners.at(0);
        FakeRunner* first = f.runners.at(1);
        FakeRunner* second = f.runners.at(2);
        // The pieces' recognizers: the same options, their own WAV, no transcript files.
        QCOMPARE(first->arguments.last(), f.temp.filePath("piece1.wav"));
        QCOMPARE(second->arguments.last(), f.temp.filePath("piece2.wav"));
        for (const FakeRunner* piece : {first, second}) {
            QCOMPARE(piece->arguments.value(piece->arguments.indexOf("--threads") + 1), "4");
            for (const char* option : {"-osrt", "-otxt", "-ovtt"})
                QVERIFY(!piece->arguments.contains(option));
            QVERIFY(piece->memoryLimit > 0);
        }
        QVERIFY(last->arguments.contains("-osrt"));
        // The last piece ends first: the job waits for the others.
        finishLastPiece(last, kRecording.at(2), 400000);
        printSegment(second, kRecording.at(1), 200000);
        second->printError("whisper_print_timings:    total time =   812.05 ms\n");
        second->exit(0);
        QCOMPARE(f.finished->size(), 0);
        printSegment(first, kRecording.at(0), 0);
        first->exit(0);
        QCOMPARE(f.finished->size(), 1);
        QCOMPARE(f.result().outcome, Outcome::Ready);
        for (const QString extension : {".srt", ".txt", ".vtt"})
            QCOMPARE(QString::fromUtf8(testfiles::readAll(f.media.filePath("talk-en") + extension)),
                     transcriptjoin::render(extension, kRecording));
        // The raw log reads as one run over the recording.
        QCOMPARE(transcriptjoin::printedSegments(
                     testfiles::readAll(f.media.filePath("talk-en.out.txt"))),
                 kRecording);
        // What the pieces said stays out of the log when they did well.
        QCOMPARE(f.pieceLines(), QStringList());
    }

    // With the subtitle rules, ASS and karaoke the pieces' recognizers write their full JSON
    // too, and the program's subtitles are what the rules make of all the pieces' words in the
    // recording's times, as for the same words in one piece: a cue runs across the first cut.
    void subtitlesAreCutFromTheWordsOfAllPieces() {
        Fixture f;
        f.start(true);
        FakeRunner* last = f.runners.at(0);
        for (const FakeRunner* piece : {f.runners.at(1), f.runners.at(2)}) {
            QVERIFY(piece->arguments.contains("-ojf"));
            QVERIFY(piece->arguments.contains("-dtw"));
        }
        finishWithWords(f.runners.at(2), kWords.at(1), 200000, false);
        finishWithWords(last, kWords.at(2), 400000, true);
        finishWithWords(f.runners.at(1), kWords.at(0), 0, false);
        QCOMPARE(f.finished->size(), 1);
        QCOMPARE(f.result().outcome, Outcome::Ready);
        const QList<TimedSegment> all = kWords.at(0) + kWords.at(1) + kWords.at(2);
        const QList<SubtitleCue> cues = subtitlerules::cues(all, SubtitleRules());
        QVERIFY(std::any_of(cues.begin(), cues.end(), [](const SubtitleCue& cue) {
            return cue.startMs < 200000 && cue.endMs > 200000 && cue.text().contains("brown fox");
        }));
        const QList<QPair<QString, QByteArray>> expected = {
            {".srt", subtitlewriters::srt(cues)},
            {".vtt", subtitlewriters::vtt(cues)},
            {".ass", subtitlewriters::ass(cues)},
            {".karaoke.ass", subtitlewriters::karaokeAss(cues)},
            {".karaoke.vtt", subtitlewriters::karaokeVtt(cues)},
            {".txt", transcriptjoin::render(".txt", printed(all)).toUtf8()}};
        for (const auto& [extension, bytes] : expected)
            QCOMPARE(testfiles::readAll(f.media.filePath("talk-en") + extension), bytes);
        // The pieces' JSON went with the job.
        QCOMPARE(QDir(f.temp.path()).entryList(QDir::Files),
                 (QStringList{"piece1.wav", "piece2.wav", "piece3.wav"}));
    }

    // Without a piece's words the subtitles would miss its stretch: the job fails and says
    // which piece, and nothing is placed.
    void aPieceWithoutItsWordsFailsTheJob_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("line");
        QTest::newRow("missing") << QByteArray()
                                 << "Piece 2 of 3: its recognizer wrote no JSON with the words' "
                                    "times";
        QTest::newRow("broken") << QByteArray("{\"transcription\": [")
                                << "Piece 2 of 3: its recognizer's JSON could not be read";
    }

    void aPieceWithoutItsWordsFailsTheJob() {
        QFETCH(QByteArray, json);
        QFETCH(QString, line);
        Fixture f;
        f.start(true);
        finishWithWords(f.runners.at(1), kWords.at(0), 0, false);
        finishWithWords(f.runners.at(2), kWords.at(1), 200000, false, json);
        finishWithWords(f.runners.at(0), kWords.at(2), 400000, true);
        QCOMPARE(f.finished->size(), 1);
        QCOMPARE(f.result().outcome, Outcome::Errors);
        QCOMPARE(f.result().errorLine, line);
        QVERIFY(QDir(f.media.path()).entryList(QDir::Files).isEmpty());
    }

    // logged: the lines that name a piece in the log: a piece that fails by itself is named
    // before each line its recognizer said (or before its failure, when it said none); the
    // pieces the job ends say nothing.
    void anEndOfOneEndsThemAll_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<QStringList>("logged");
        QTest::newRow("a piece reports an error")
            << "piece error" << Outcome::Errors
            << QStringList{"Piece 2 of 3: whisper_init_from_file: loading model from 'm.bin'",
                           "Piece 2 of 3: error: failed to read audio file"};
        QTest::newRow("a piece crashes")
            << "piece crash" << Outcome::Errors
            << QStringList{"Piece 1 of 3: whisper_init_from_file: loading model from 'm.bin'",
                           "Piece 1 of 3: the recognizer of a piece crashed"};
        QTest::newRow("the last piece fails") << "last fails" << Outcome::ExitCode << QStringList();
        QTest::newRow("stop") << "stop" << Outcome::Halted << QStringList();
        QTest::newRow("stop once the last piece has ended")
            << "stop after the last" << Outcome::Halted << QStringList();
    }

    void anEndOfOneEndsThemAll() {
        QFETCH(QString, how);
        QFETCH(Outcome, outcome);
        QFETCH(QStringList, logged);
        Fixture f;
        f.start();
        FakeRunner* last = f.runners.at(0);
        for (int i = 1; i < 3; ++i)
            f.runners.at(i)->printError("whisper_init_from_file: loading model from 'm.bin'\n");
        if (how == "piece error")
            f.runners.at(2)->printError("error: failed to read audio file\n");
        else if (how == "piece crash")
            f.runners.at(1)->crash(11);
        else if (how == "last fails")
            last->exit(1);
        else if (how == "stop after the last") {
            finishLastPiece(last, kRecording.at(2), 400000);
            f.job->stop();
        } else
            f.job->stop();
        QVERIFY(QTest::qWaitFor([&] { return !f.finished->isEmpty(); }, 5000));
        for (int i = 0; i < 3; ++i)
            QVERIFY(!f.runners.at(i) || !f.runners.at(i)->isRunning());
        QCOMPARE(f.result().outcome, outcome);
        if (how == "piece error")
            QCOMPARE(f.result().errorLine, QStringLiteral("error: failed to read audio file"));
        QCOMPARE(f.pieceLines(), logged);
        QVERIFY(!QFile::exists(f.media.filePath("talk-en.srt")));
    }

    // The bar follows the whole recording: what each piece has done, a piece that ended well
    // all of it, over the three pieces' 600 s; it never goes back.
    void progressFollowsEveryPiece() {
        Fixture f;
        f.start();
        FakeRunner* last = f.runners.at(0);
        FakeRunner* first = f.runners.at(1);
        FakeRunner* second = f.runners.at(2);
        printSegment(second, {290000, 300000, " beta"}, 200000); // 100 s of 600
        QCOMPARE(f.percents.last(), 16);
        printSegment(first, {90000, 100000, " alpha"}, 0);
        QCOMPARE(f.percents.last(), 33);
        finishLastPiece(last, {402000, 404000, " gamma"}, 400000); // ended: all 200 s
        QCOMPARE(f.percents.last(), 66);
        second->exit(0);
        QCOMPARE(f.percents.last(), 83);
        first->exit(0);
        QCOMPARE(f.result().outcome, Outcome::Ready);
        QVERIFY(std::is_sorted(f.percents.begin(), f.percents.end()));
    }

    // Lengths, what each piece has done and whether it ended well, the time run: the percent
    // and the time left of the whole (-1: not known).
    void wholeProgress_data() {
        QTest::addColumn<Pieces>("pieces");
        QTest::addColumn<qint64>("activeMs");
        QTest::addColumn<int>("percent");
        QTest::addColumn<qint64>("remainingMs");
        QTest::newRow("nothing done yet")
            << Pieces{{200, 0, false}, {200, 0, false}} << qint64(5000) << 0 << qint64(-1);
        QTest::newRow("a quarter of both, each at its own pace")
            << Pieces{{200, 80, false}, {200, 20, false}} << qint64(10000) << 25 << qint64(30000);
        QTest::newRow("a piece that ended well counts whole, its silence after the last segment "
                      "too")
            << Pieces{{200, 150, true}, {200, 50, false}} << qint64(10000) << 62 << qint64(6000);
        QTest::newRow("a segment past the piece's end counts to its end only")
            << Pieces{{100, 250, false}, {300, 0, false}} << qint64(1000) << 25 << qint64(3000);
        QTest::newRow("all done") << Pieces{{200, 190, true}, {100, 100, true}} << qint64(60000)
                                  << 100 << qint64(0);
        QTest::newRow("a piece of unknown length")
            << Pieces{{200, 100, false}, {std::nullopt, 0, false}} << qint64(1000) << -1
            << qint64(-1);
        QTest::newRow("no pieces") << Pieces{} << qint64(1000) << -1 << qint64(-1);
    }

    void wholeProgress() {
        QFETCH(Pieces, pieces);
        QFETCH(qint64, activeMs);
        QFETCH(int, percent);
        QFETCH(qint64, remainingMs);
        const pieceprogress::Whole whole = pieceprogress::of(pieces, activeMs);
        QCOMPARE(whole.percent.value_or(-1), percent);
        QCOMPARE(whole.remainingMs.value_or(-1), remainingMs);
    }

    // Seven minutes with a pause at 200–202 s, two recognizers side by side: the WAV is cut
    // in the pause's middle, each piece transcribed from its own WAV, the transcripts in the
    // recording's times, the pieces' WAVs gone after the job.
    void pipelineCutsAtAPause() {
        QTemporaryDir temp;
        QTemporaryDir media;
        FakeRunners runners;
        TranscriptionPipeline pipeline("/opt/ffmpeg", "/opt/whisper", runners.factory());
        pipeline.setTemporaryDirectory(temp.path());
        pipeline.setJobs(2);
        const QString wav = temp.filePath("whole.wav");
        const quint32 bytes = 420 * 16000 * 2;
        testfiles::write(wav, testfiles::wavHeader(16000, 1, bytes) + QByteArray(bytes, '\0'));
        PlannedJob job;
        job.mediaFile = media.filePath("talk.mp3");
        testfiles::write(job.mediaFile, "media");
        job.converted = {wav, media.filePath("talk")};
        job.choices.languageCode = "en";
        job.choices.modelFile = "/models/ggml-base.bin";
        job.choices.formats.txt = true;
        job.choices.splitLongRecordings = true;
        job.finalBase = media.filePath("talk-en");
        QStringList notes;
        QObject::connect(&pipeline, &TranscriptionPipeline::transcriptionPrepared, &pipeline,
                         [&](const QStringList& lines) { notes << lines; });
        QSignalSpy finished(&pipeline, &TranscriptionPipeline::transcriptionFinished);
        pipeline.run(job);
        QCOMPARE(runners.count(), 1);
        FakeRunner* search = runners.at(0);
        QVERIFY(search->arguments.join(' ').contains("silencedetect"));
        search->printError("[silencedetect @ 0x1] silence_start: 200\n"
                           "[silencedetect @ 0x1] silence_end: 202 | silence_duration: 2\n");
        search->exit(0);
        QVERIFY(QTest::qWaitFor([&] { return runners.count() == 3; }, 5000));
        QCOMPARE(notes.size(), 1);
        QVERIFY2(notes.first().startsWith("Split at pauses into 2 pieces transcribed side by side "
                                          "(0:00–3:21, 3:21–7:00)"),
                 qPrintable(notes.first()));
        FakeRunner* last = runners.at(1);
        FakeRunner* first = runners.at(2);
        QCOMPARE(wavDurationSeconds(first->arguments.last()).value_or(0), 201.0);
        QCOMPARE(wavDurationSeconds(last->arguments.last()).value_or(0), 219.0);
        const QList<PrintedSegment> recording = {{1000, 2000, " one"}, {300000, 301000, " two"}};
        printSegment(first, recording.at(0), 0);
        first->exit(0);
        finishLastPiece(last, recording.at(1), 201000);
        QVERIFY(QTest::qWaitFor([&] { return !finished.isEmpty(); }, 5000));
        QCOMPARE(finished.first().first().value<TranscriptionResult>().outcome, Outcome::Ready);
        QCOMPARE(QString::fromUtf8(testfiles::readAll(media.filePath("talk-en.txt"))),
                 transcriptjoin::render(".txt", recording));
        QCOMPARE(QDir(temp.path()).entryList(QDir::Files), QStringList{"whole.wav"});
    }
};

QTEST_GUILESS_MAIN(TestSplitJob)
#include "test_splitjob.moc"
