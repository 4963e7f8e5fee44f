// The conversion and transcription jobs with real child processes (the fake tools): exit codes
// and crashes as the system reports them, Stop, a flood through the pipes, a failed start,
// and Pause while the pipeline's converter runs.
#include "childprocesses.h"
#include "core/jobs/conversionjob.h"
#include "core/jobs/transcriptionjob.h"
#include "core/pipeline/transcriptionpipeline.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {

struct Run {
    QStringList chunks;
    QByteArray rawLog;
    TranscriptionResult result;
    QString errorLine;
};

// Runs the fake recognizer with a script and collects what the job reports.
Run transcribe(const QByteArray& script, const std::function<void(TranscriptionJob&)>& during = {},
               const QString& whisperExe = QStringLiteral(FAKE_WHISPER_PATH)) {
    qputenv("FAKE_WHISPER_SCRIPT", script);
    QTemporaryDir dir;
    TranscriptionRequest request;
    request.whisperExe = whisperExe;
    request.arguments.wavFile = dir.filePath(QStringLiteral("x.wav"));
    request.finalBase = dir.filePath(QStringLiteral("talk-it"));
    request.temporaryDirectory = dir.path();
    TranscriptionJob job(request);
    Run run;
    QObject::connect(&job, &TranscriptionJob::output, &job,
                     [&](const QString& chunk) { run.chunks << chunk; });
    QSignalSpy finished(&job, &TranscriptionJob::finished);
    job.prepare();
    job.start();
    if (during)
        during(job);
    if (finished.isEmpty())
        finished.wait(60000);
    if (!finished.isEmpty())
        run.result = finished.first().at(0).value<TranscriptionResult>();
    run.errorLine = job.errorLine();
    QFile raw(job.rawLogFile());
    if (raw.open(QIODevice::ReadOnly))
        run.rawLog = raw.readAll();
    qunsetenv("FAKE_WHISPER_SCRIPT");
    return run;
}

// The job's transcripts, the SRT and the TXT one after the other.
QByteArray transcriptsOf(const QString& finalBase) {
    QByteArray bytes;
    for (const char* extension : {".srt", ".txt"}) {
        QFile file(finalBase + extension);
        bytes += file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(none)");
        QFile::remove(file.fileName());
    }
    return bytes;
}

} // namespace

class TestJobs : public QObject {
    Q_OBJECT

    // Runs the job through a pipeline of the fake tools to its end; with pause, pauses it as
    // soon as the converter that writes its process id into pidFile runs, checks that it
    // stays stopped, and lets it go on.
    void runToEnd(const PlannedJob& job, bool pieces, bool pause, const QString& pidFile,
                  const QString& temporaryDirectory) {
        QFile::remove(pidFile);
        TranscriptionPipeline pipeline(QStringLiteral(FAKE_FFMPEG_PATH),
                                       QStringLiteral(FAKE_WHISPER_PATH));
        pipeline.setTemporaryDirectory(temporaryDirectory);
        if (pieces)
            pipeline.setWavLimit(80000); // 2.5 s of one channel: the 6 s are cut into three
        QSignalSpy finished(&pipeline, &TranscriptionPipeline::transcriptionFinished);
        QList<TranscriptionProgressReport> reports;
        connect(&pipeline, &TranscriptionPipeline::progressChanged, this,
                [&reports](const TranscriptionProgressReport& report) { reports << report; });
        pipeline.run(job);
        if (pause) {
            QTRY_VERIFY_WITH_TIMEOUT(QFile(pidFile).size() > 0, 20000);
            QFile file(pidFile);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const qint64 pid = file.readAll().trimmed().toLongLong();
            QVERIFY(pipeline.setPaused(true));
            QVERIFY(pipeline.isPaused());
            QTRY_COMPARE(processTime(pid).state, 'T');
            if (pieces) // the bar says so
                QVERIFY(!reports.isEmpty() && reports.last().paused);
            const qint64 ticks = processTime(pid).ticks;
            QTest::qWait(2000); // longer than the converter's whole run
            QCOMPARE(processTime(pid).state, 'T');
            QCOMPARE(processTime(pid).ticks, ticks);
            QCOMPARE(finished.size(), 0);
            QCOMPARE(childProcesses("whisper"), 0);
            QVERIFY(pipeline.setPaused(false));
            QVERIFY(!pipeline.isPaused());
            if (pieces)
                QVERIFY(!reports.last().paused);
        }
        QVERIFY(!finished.isEmpty() || finished.wait(30000));
        const auto result = finished.first().at(0).value<TranscriptionResult>();
        QVERIFY2(result.outcome == TranscriptionResult::Outcome::Ready,
                 qPrintable(result.logLines().join('\n')));
    }

private slots:
    void exitStatus_data() {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("crashed");
        QTest::newRow("0") << QByteArray("exit 0") << 0 << false;
        QTest::newRow("1") << QByteArray("exit 1") << 1 << false;
        QTest::newRow("2 by itself") << QByteArray("exit 2") << 2 << false;
        QTest::newRow("3 by itself") << QByteArray("exit 3") << 3 << false;
        QTest::newRow("crash") << QByteArray("crash") << 11 << true;
    }

    void exitStatus() {
        QFETCH(QByteArray, script);
        QFETCH(int, status);
        QFETCH(bool, crashed);
        const Run run = transcribe(script);
        QCOMPARE(run.result.exitCode, status);
        QCOMPARE(run.result.outcome == TranscriptionResult::Outcome::Crashed, crashed);
    }

    void stopEndsWithTwo() {
        const Run run = transcribe("stdout started\\n;sleep 20000", [](TranscriptionJob& job) {
            QTRY_VERIFY(job.isRunning());
            QTest::qWait(200);
            job.stop();
        });
        QCOMPARE(run.result.outcome, TranscriptionResult::Outcome::Halted);
    }

    void floodArrivesWholeInChunks() {
        const Run run = transcribe("flood 3000000;exit 0");
        QCOMPARE(run.result.exitCode, 0);
        QCOMPARE(run.rawLog.size(), 3000000);
        qsizetype shown = 0;
        for (const QString& chunk : run.chunks) {
            QVERIFY(chunk.size() <= 2048);
            shown += chunk.size();
        }
        QCOMPARE(shown, 3000000);
    }

    // The raw log follows the transcripts: written under the temporary name, it replaces the
    // old one only when the run ended by itself with 0; a stopped, killed or failed run leaves
    // the old one whole and nothing in the temporary folder.
    void rawLogReplacedOnlyByACompleteOne_data() {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<QString>("end"); // "", "stop" or "kill -9"
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QByteArray>("rawLog");
        using O = TranscriptionResult::Outcome;
        QTest::newRow("ready") << QByteArray("stdout new\\n;exit 0") << "" << int(O::Ready)
                               << QByteArray("new\n");
        QTest::newRow("stopped") << QByteArray("stdout new\\n;sleep 20000") << "stop"
                                 << int(O::Halted) << QByteArray("old");
        QTest::newRow("killed") << QByteArray("stdout new\\n;sleep 20000") << "kill -9"
                                << int(O::Crashed) << QByteArray("old");
        QTest::newRow("error") << QByteArray("stdout new\\n;stderr error: bad\\r\\n;sleep 20000")
                               << "" << int(O::Errors) << QByteArray("old");
    }

    void rawLogReplacedOnlyByACompleteOne() {
        QFETCH(QByteArray, script);
        QFETCH(QString, end);
        QFETCH(int, outcome);
        QFETCH(QByteArray, rawLog);
        QTemporaryDir dir;
        QDir().mkpath(dir.filePath("temp"));
        const QString pidFile = dir.filePath("pid");
        qputenv("FAKE_WHISPER_SCRIPT", "pid " + pidFile.toUtf8() + ";" + script);
        TranscriptionRequest request;
        request.whisperExe = QStringLiteral(FAKE_WHISPER_PATH);
        request.arguments.wavFile = dir.filePath("x.wav");
        request.finalBase = dir.filePath("talk-it");
        request.temporaryDirectory = dir.filePath("temp");
        QFile old(dir.filePath("talk-it.out.txt"));
        QVERIFY(old.open(QIODevice::WriteOnly) && old.write("old") == 3);
        old.close();
        TranscriptionJob job(request);
        QSignalSpy finished(&job, &TranscriptionJob::finished);
        QSignalSpy output(&job, &TranscriptionJob::output);
        job.start();
        QTRY_VERIFY(!output.isEmpty());
        if (end == "stop") {
            job.stop();
        } else if (end == "kill -9") {
            QTRY_VERIFY(QFileInfo(pidFile).size() > 0);
            QFile pid(pidFile);
            QVERIFY(pid.open(QIODevice::ReadOnly));
            QCOMPARE(::kill(pid.readAll().trimmed().toInt(), SIGKILL), 0);
        }
        if (finished.isEmpty())
            QVERIFY(finished.wait(30000));
        qunsetenv("FAKE_WHISPER_SCRIPT");
        QCOMPARE(int(finished.first().at(0).value<TranscriptionResult>().outcome), outcome);
        QFile raw(job.rawLogFile());
        QVERIFY(raw.open(QIODevice::ReadOnly));
        QCOMPARE(raw.readAll(), rawLog);
        QCOMPARE(QDir(dir.filePath("temp")).entryList(QDir::Files), QStringList());
    }

    // A damaged model makes the recognizer grow on a graphics device too: the device job's
    // larger limit ends it before it takes the machine.
    void deviceJobHasAMemoryLimit() {
        QTemporaryDir dir;
        qputenv("FAKE_WHISPER_SCRIPT", "stdout started\\n;allocate 3300;exit 0");
        TranscriptionRequest request;
        request.whisperExe = QStringLiteral(FAKE_WHISPER_PATH);
        request.arguments.wavFile = dir.filePath("x.wav");
        request.finalBase = dir.filePath("talk-it");
        request.temporaryDirectory = dir.path();
        request.device = GpuDevice{0, GpuDevice::Kind::Cpu, QStringLiteral("llvmpipe")};
        TranscriptionJob job(request);
        QSignalSpy finished(&job, &TranscriptionJob::finished);
        job.start();
        QVERIFY(finished.wait(60000));
        qunsetenv("FAKE_WHISPER_SCRIPT");
        QCOMPARE(finished.first().at(0).value<TranscriptionResult>().outcome,
                 TranscriptionResult::Outcome::OutOfMemory);
    }

    // A raw log whose name is too long for the file system fails the job like a transcript
    // would: it is kept in the temporary folder under a shortened name, and the log says where.
    void rawLogWithTooLongAName() {
        QTemporaryDir dir;
        QDir().mkpath(dir.filePath("temp"));
        // Its transcripts would fit (252 bytes), its raw log not (256).
        const QString base = QString(245, QLatin1Char('a')) + "-it";
        qputenv("FAKE_WHISPER_SCRIPT", "stdout all of it\\n;exit 0");
        TranscriptionRequest request;
        request.whisperExe = QStringLiteral(FAKE_WHISPER_PATH);
        request.arguments.wavFile = dir.filePath("x.wav");
        request.finalBase = dir.filePath(base);
        request.temporaryDirectory = dir.filePath("temp");
        TranscriptionJob job(request);
        QSignalSpy finished(&job, &TranscriptionJob::finished);
        job.start();
        QVERIFY(finished.wait(30000));
        qunsetenv("FAKE_WHISPER_SCRIPT");
        const auto result = finished.first().at(0).value<TranscriptionResult>();
        QCOMPARE(result.outcome, TranscriptionResult::Outcome::MissingTranscripts);
        const QStringList kept = QDir(dir.filePath("temp")).entryList(QDir::Files);
        QCOMPARE(kept, QStringList{QString(192, QLatin1Char('a')) + ".out.txt"});
        QFile raw(dir.filePath("temp/" + kept.first()));
        QVERIFY(raw.open(QIODevice::ReadOnly));
        QCOMPARE(raw.readAll(), QByteArray("all of it\n"));
        QCOMPARE(result.problems.size(), 1);
        QVERIFY2(result.problems.first().startsWith("The raw log could not be moved to " +
                                                    job.rawLogFile() + ": ") &&
                     result.problems.first().endsWith("; it is kept as " +
                                                      QDir::toNativeSeparators(raw.fileName())),
                 qPrintable(result.problems.first()));
    }

    void failedStart() {
        const Run run = transcribe("exit 0", {}, QStringLiteral("/no/such/whisper"));
        QCOMPARE(run.result.outcome, TranscriptionResult::Outcome::FailedToStart);
        QVERIFY(run.result.startFailure.startsWith(
            QStringLiteral("Failed to execute /no/such/whisper : ")));
    }

    void conversion_data() {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<bool>("converted");
        QTest::newRow("writes the WAV") << QByteArray("outputs;exit 0") << true;
        QTest::newRow("exit 1") << QByteArray("exit 1") << false;
        QTest::newRow("crash") << QByteArray("crash") << false;
    }

    void conversion() {
        QFETCH(QByteArray, script);
        QFETCH(bool, converted);
        QTemporaryDir dir;
        const QString media = dir.filePath(QStringLiteral("in put.mp3"));
        QFile(media).open(QIODevice::WriteOnly);
        qputenv("FAKE_FFMPEG_SCRIPT", script);
        QString wav;
        {
            ConversionJob job(QStringLiteral(FAKE_FFMPEG_PATH), media);
            QSignalSpy finished(&job, &ConversionJob::finished);
            wav = job.prepare(dir.path());
            QCOMPARE(wav, QDir::toNativeSeparators(dir.filePath("whsp00000.tmp.out.wav")));
            job.start();
            QVERIFY(job.isRunning());
            QVERIFY(finished.wait(30000));
            qunsetenv("FAKE_FFMPEG_SCRIPT");
            QCOMPARE(finished.first().at(0).value<ConversionResult>().converted, converted);
            QCOMPARE(QFile::exists(wav), converted);
            QVERIFY(!job.isRunning());
        }
        // The job owns the WAV and its name.
        QVERIFY(!QFile::exists(wav));
        QVERIFY(!QFile::exists(dir.filePath("whsp00000.tmp")));
    }

    // Pause while ffmpeg converts a piece of a recording too long for one WAV, or the file of
    // a job that converts its own (the queue's): the converter is stopped where it is, and
    // once resumed the job ends with the transcripts of an uninterrupted run.
    void pauseDuringAConversion_data() {
        QTest::addColumn<bool>("pieces");
        QTest::newRow("a piece of a long recording") << true;
        QTest::newRow("the job's own conversion") << false;
    }
    void pauseDuringAConversion() {
        QFETCH(bool, pieces);
        QTemporaryDir dir;
        QVERIFY(QDir().mkpath(dir.filePath("temp")));
        PlannedJob job;
        job.mediaFile = dir.filePath("talk.mp3");
        job.finalBase = dir.filePath("talk-en");
        job.choices.languageCode = "en";
        job.choices.modelFile = dir.filePath("ggml-base.bin");
        job.choices.formats.srt = job.choices.formats.txt = true;
        for (const QString& file : {job.mediaFile, job.choices.modelFile})
            QVERIFY(QFile(file).open(QIODevice::WriteOnly));
        const QString pidFile = dir.filePath("converter.pid");
        // The pieces' converters seek (-ss); the search for pauses finds none.
        const QByteArray script =
            "when-arg silencedetect exit 0\n"
            "stderr   Duration: 00:00:06.00, start: 0.000000, bitrate: 32 kb/s\\n\n" +
            QByteArray(pieces ? "when-arg -ss pid " : "pid ") + QFile::encodeName(pidFile) +
            "\noutputs\nsleep 1000\n";
        qputenv("FAKE_FFMPEG_SCRIPT", script);
        runToEnd(job, pieces, false, pidFile, dir.filePath("temp"));
        const QByteArray uninterrupted = transcriptsOf(job.finalBase);
        if (!QTest::currentTestFailed())
            runToEnd(job, pieces, true, pidFile, dir.filePath("temp"));
        qunsetenv("FAKE_FFMPEG_SCRIPT");
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(transcriptsOf(job.finalBase), uninterrupted);
        QVERIFY(uninterrupted.contains(pieces ? "00:00:04,950 --> 00:00:05,950" : " text 2"));
    }
};

QTEST_GUILESS_MAIN(TestJobs)
#include "test_jobs.moc"
