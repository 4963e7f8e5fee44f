// The conversion and transcription jobs against the fake tools.
#include "core/conversionjob.h"
#include "core/transcriptionjob.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct Run {
    QStringList chunks;
    QByteArray rawLog;
    int status = -999;
    bool crashed = false;
    QString errorLine;
    QString startFailure;
};

// Runs the fake recognizer with a script and collects what the job reports.
Run transcribe(const QByteArray& script,
               const std::function<void(TranscriptionJob&)>& during = {}) {
    qputenv("FAKE_WHISPER_SCRIPT", script);
    TranscriptionJob job;
    Run run;
    QBuffer raw(&run.rawLog);
    raw.open(QIODevice::WriteOnly);
    QObject::connect(&job, &TranscriptionJob::output, &job,
                     [&](const QString& chunk) { run.chunks << chunk; });
    QSignalSpy finished(&job, &TranscriptionJob::finished);
    QSignalSpy failed(&job, &TranscriptionJob::failedToStart);
    job.start(QStringLiteral(FAKE_WHISPER_PATH), {QStringLiteral("x.wav")}, &raw);
    if (during)
        during(job);
    if (finished.isEmpty() && failed.isEmpty())
        finished.wait(60000);
    if (!finished.isEmpty()) {
        run.status = finished.first().at(0).toInt();
        run.crashed = finished.first().at(1).toBool();
    }
    if (!failed.isEmpty())
        run.startFailure = failed.first().at(0).toString();
    run.errorLine = job.errorLine();
    qunsetenv("FAKE_WHISPER_SCRIPT");
    return run;
}

} // namespace

class TestJobs : public QObject {
    Q_OBJECT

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
        QCOMPARE(run.status, status);
        QCOMPARE(run.crashed, crashed);
    }

    void errorReportEndsTheChild() {
        const Run run = transcribe("stderr error: failed to read audio\\r\\n;sleep 20000;exit 0");
        QCOMPARE(run.status, 3);
        QCOMPARE(run.errorLine, QStringLiteral("error: failed to read audio"));
        QVERIFY(!run.crashed);
    }

    void errorLineWinsOverExitCode() {
        // The real recognizer exits 0 after some of its error reports.
        const Run run = transcribe("stderr error: unknown argument: -x\\n;exit 0");
        QCOMPARE(run.status, 3);
    }

    void stopEndsWithTwo() {
        const Run run = transcribe("stdout started\\n;sleep 20000", [](TranscriptionJob& job) {
            QTRY_VERIFY(job.isRunning());
            QTest::qWait(200);
            job.stop();
        });
        QCOMPARE(run.status, 2);
        QVERIFY(!run.crashed);
    }

    void standardOutputGoesToTheRawLogOnly() {
        const Run run = transcribe("stdout ab\\0cd\\n;sleep 100;stderr on error\\n;exit 0");
        QCOMPARE(run.rawLog, QByteArray("ab\0cd\n", 6));
        QVERIFY(run.chunks.contains(QStringLiteral("ab")));
        QVERIFY(run.chunks.contains(QStringLiteral("on error\n")));
    }

    void floodArrivesWholeInChunks() {
        const Run run = transcribe("flood 3000000;exit 0");
        QCOMPARE(run.status, 0);
        QCOMPARE(run.rawLog.size(), 3000000);
        qsizetype shown = 0;
        for (const QString& chunk : run.chunks) {
            QVERIFY(chunk.size() <= 2048);
            shown += chunk.size();
        }
        QCOMPARE(shown, 3000000);
    }

    void failedStart() {
        TranscriptionJob job;
        QSignalSpy failed(&job, &TranscriptionJob::failedToStart);
        QSignalSpy finished(&job, &TranscriptionJob::finished);
        job.start(QStringLiteral("/no/such/whisper"), {}, nullptr);
        QTRY_COMPARE(failed.size(), 1);
        QVERIFY(failed.first().at(0).toString().startsWith(
            QStringLiteral("Failed to execute /no/such/whisper : ")));
        QTest::qWait(100);
        QCOMPARE(finished.size(), 0);
        QVERIFY(!job.isRunning());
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
        const QString wav = dir.filePath(QStringLiteral("out.wav"));
        qputenv("FAKE_FFMPEG_SCRIPT", script);
        ConversionJob job;
        QSignalSpy finished(&job, &ConversionJob::finished);
        job.start(QStringLiteral(FAKE_FFMPEG_PATH), media, wav);
        QVERIFY(job.isRunning());
        QVERIFY(finished.wait(30000));
        qunsetenv("FAKE_FFMPEG_SCRIPT");
        QCOMPARE(finished.first().at(0).toBool(), converted);
        QCOMPARE(QFile::exists(wav), converted);
        QVERIFY(!job.isRunning());
    }
};

QTEST_GUILESS_MAIN(TestJobs)
#include "test_jobs.moc"
