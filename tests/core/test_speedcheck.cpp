// The speed check and what it leaves: the slice of the WAV it transcribes, the runs with the
// in-process fake recognizer (the arguments a job would give, the timing, Stop), the kept
// records, the texts and the table; and the notes a job gets from the catalogue (a model that
// cannot translate, the time a long file is expected to take).
#include "core/jobs/wavinfo.h"
#include "core/jobs/wavslice.h"
#include "core/models/keptchecksums.h"
#include "core/models/speedrecords.h"
#include "core/pipeline/jobprerequisites.h"
#include "core/pipeline/speedcheck.h"
#include "fakerunner.h"
#include "testfiles.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A 16 kHz mono WAV whose every sample holds its second, so that a slice tells where it
// starts.
QByteArray wavOf(double seconds) {
    const quint32 frames = quint32(seconds * 16000);
    QByteArray data(int(frames * 2), '\0');
    for (quint32 i = 0; i < frames; ++i)
        qToLittleEndian<qint16>(qint16(i / 16000), data.data() + i * 2);
    return testfiles::wavHeader(16000, 1, frames * 2) + data;
}

qint16 firstSample(const QString& path) {
    const QByteArray bytes = testfiles::readAll(path);
    return qFromLittleEndian<qint16>(bytes.constData() + 44);
}

} // namespace

class TestSpeedCheck : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    QString path(const QString& name) const { return m_dir.filePath(name); }

    SpeedCheckRequest request(double wavSeconds) const {
        testfiles::write(path("talk.wav"), wavOf(wavSeconds));
        SpeedCheckRequest request;
        request.whisperExe = QStringLiteral("/fake/whisper");
        request.wavFile = path("talk.wav");
        request.mediaSeconds = wavSeconds;
        request.languageCode = QStringLiteral("it");
        request.threads = 3;
        request.temporaryDirectory = m_dir.path();
        request.models = {{QStringLiteral("Base"), path("ggml-base.bin"), QString()},
                          {QStringLiteral("Large-v3-turbo"), path("ggml-large-v3-turbo.bin"),
                           QStringLiteral("--no-fallback")}};
        return request;
    }
    QStringList leftInTemp() const {
        return QDir(m_dir.path()).entryList({QStringLiteral("whsp*")}, QDir::Files);
    }

private slots:
    void slices() {
        testfiles::write(path("ten.wav"), wavOf(10));
        // From the middle of a long file; all of a short one; nothing of a file without audio.
        QCOMPARE(writeWavSlice(path("ten.wav"), path("part.wav"), 4, 3), 3.0);
        QCOMPARE(wavDurationSeconds(path("part.wav")).value_or(0), 3.0);
        QCOMPARE(firstSample(path("part.wav")), qint16(4));
        QCOMPARE(testfiles::readAll(path("part.wav")).size(), 44 + 3 * 32000);
        QCOMPARE(centredSliceStart(10, 30), 0.0);
        QCOMPARE(centredSliceStart(600, 30), 285.0);
        QCOMPARE(writeWavSlice(path("ten.wav"), path("all.wav"), 0, 30), 10.0);
        QCOMPARE(testfiles::readAll(path("all.wav")), testfiles::readAll(path("ten.wav")));
        testfiles::write(path("text.wav"), "not a wav");
        QVERIFY(writeWavSlice(path("text.wav"), path("none.wav"), 0, 30) < 0);
    }

    void runsEachModelAsAJobWould() {
        FakeRunners runners;
        SpeedCheck check(runners.factory());
        QSignalSpy finished(&check, &SpeedCheck::finished);
        QVERIFY(check.start(request(100)));
        QVERIFY(check.isRunning());

        FakeRunner* first = runners.last();
        QVERIFY(first && first->started);
        const QStringList args = first->arguments;
        // Threads as the job's rule gives them, no transcript asked for, the 30 s slice.
        QCOMPARE(args.mid(args.indexOf("--threads"), 2), QStringList({"--threads", "3"}));
        QCOMPARE(args.mid(args.indexOf("--language"), 2), QStringList({"--language", "it"}));
        QVERIFY(!args.contains("-otxt") && !args.contains("-osrt") && !args.contains("-ovtt"));
        QVERIFY(!args.contains("--no-fallback"));
        const QString slice = args.last();
        QVERIFY(slice.endsWith(".speed.wav"));
        QCOMPARE(wavDurationSeconds(slice).value_or(0), 30.0);
        QCOMPARE(firstSample(slice), qint16(35)); // from the middle: 35 s in
        QTest::qWait(300);
        first->exit(0);

        FakeRunner* second = runners.last();
        QVERIFY(second != first && second->started);
        QVERIFY(second->arguments.startsWith("--no-fallback"));
        QVERIFY(second->arguments.contains(path("ggml-large-v3-turbo.bin")));
        second->exit(0);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.at(0).at(0).toBool(), false);
        QVERIFY(!check.isRunning());

        const QList<SpeedCheckResult> results = check.results();
        QCOMPARE(results.size(), 2);
        const SpeedRecord& base = results.at(0).record;
        QVERIFY(results.at(0).succeeded);
        QCOMPARE(base.modelFile, QStringLiteral("ggml-base.bin"));
        QCOMPARE(base.threads, 3);
        QCOMPARE(base.audioSeconds, 30.0);
        QVERIFY2(base.elapsedSeconds >= 0.3 && base.elapsedSeconds < 10,
                 qPrintable(QString::number(base.elapsedSeconds)));
        QCOMPARE(base.speed(), 30.0 / base.elapsedSeconds);
        // The table: a row per model with its speed and the time for the whole file.
        const QStringList table = speedCheckTable(results).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(table.size(), 3);
        QVERIFY(table.at(0).startsWith("model") && table.at(0).endsWith("this file"));
        QVERIFY(table.at(1).startsWith("Base "));
        QVERIFY(table.at(1).contains(speedtexts::speed(base.speed())));
        QVERIFY(table.at(1).endsWith(speedtexts::estimate(100 / base.speed())));
        // The slice and every temporary name are gone.
        QCOMPARE(leftInTemp(), QStringList());
    }

    void stopEndsTheRunningModelAndSkipsTheRest() {
        FakeRunners runners;
        SpeedCheck check(runners.factory());
        QSignalSpy finished(&check, &SpeedCheck::finished);
        SpeedCheckRequest sample = request(20);
        sample.mediaSeconds = 0; // the speech sample: no file to estimate for
        QVERIFY(check.start(sample));
        FakeRunner* first = runners.last();
        check.stop();
        QCOMPARE(first->terminateRequests, QList<int>{TranscriptionJob::kStoppedStatus});
        QVERIFY(finished.wait(2000));
        QCOMPARE(finished.at(0).at(0).toBool(), true);
        QCOMPARE(runners.count(), 1);
        QCOMPARE(check.results().size(), 1);
        QVERIFY(!check.results().first().succeeded);
        QVERIFY(speedCheckTable(check.results()).contains("failed: stopped"));
        // Audio shorter than the slice is taken whole; no estimate without a file.
        QVERIFY(!speedCheckTable(check.results()).contains("this file"));
        QCOMPARE(check.sliceSeconds(), 20.0);
        QCOMPARE(leftInTemp(), QStringList());
    }

    void refusesAudioItCannotRead() {
        FakeRunners runners;
        SpeedCheck check(runners.factory());
        SpeedCheckRequest bad = request(5);
        bad.wavFile = path("missing.wav");
        QVERIFY(!check.start(bad));
        QVERIFY(check.failure().contains("missing.wav"));
        QCOMPARE(runners.count(), 0);
        QVERIFY(!check.isRunning());
    }

    void speechSampleIsBuiltIn() {
        const QString sample = speechSampleWav();
        if (sample.isEmpty())
            QSKIP("built without espeak-ng");
        QVERIFY(wavDurationSeconds(sample).value_or(0) >= SpeedCheck::kSliceSeconds);
        QFile file(sample);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const std::optional<WavLayout> layout = readWavLayout(file);
        QVERIFY(layout);
        QCOMPARE(layout->byteRate, quint32(32000)); // 16 kHz, 16-bit, mono
    }

    void records() {
        SpeedRecords records(path("config/speed-checks.txt"));
        SpeedRecord mine{SpeedRecords::machineId(),
                         "ggml-base.bin",
                         4,
                         30,
                         2.5,
                         QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC)};
        SpeedRecord other = mine;
        other.machine = "another-machine";
        other.elapsedSeconds = 10;
        QString error;
        QVERIFY2(records.store(other, &error), qPrintable(error));
        QVERIFY(records.store(mine, &error));
        mine.elapsedSeconds = 3; // a newer check of the same model replaces the older
        QVERIFY(records.store(mine, &error));
        QCOMPARE(SpeedRecords::parse(testfiles::readAll(records.file())).size(), 2);
        QCOMPARE(records.forModel(path("ggml-base.bin"))->speed(), 10.0);
        QCOMPARE(records.find("another-machine", "ggml-base.bin")->speed(), 3.0);
        QVERIFY(!records.forModel("ggml-small.bin"));
        QCOMPARE(records.forModel("ggml-base.bin")->when, mine.when);
        // Lines that cannot be read are dropped, not fatal.
        const QList<SpeedRecord> parsed = SpeedRecords::parse(
            "# comment\nbad line\nm\tf\tx\t30\t1\t2026-01-01T00:00:00Z\nm\tf\t2\t30\t0\tz\n" +
            SpeedRecords::format({mine}));
        QCOMPARE(parsed.size(), 1);
        QCOMPARE(parsed.first().modelFile, QStringLiteral("ggml-base.bin"));
    }

    void texts_data() {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("estimate");
        QTest::newRow("seconds") << 40.4 << "about 40 s";
        QTest::newRow("under a second") << 0.2 << "about 1 s";
        QTest::newRow("minutes") << 840.0 << "about 14 min";
        QTest::newRow("hours") << 7500.0 << "about 2 h 5 min";
    }
    void texts() {
        QFETCH(double, seconds);
        QFETCH(QString, estimate);
        QCOMPARE(speedtexts::estimate(seconds), estimate);
        QCOMPARE(speedtexts::speed(12.34), QStringLiteral("12\u00d7 real time"));
        QCOMPARE(speedtexts::speed(0.84), QStringLiteral("0.8\u00d7 real time"));
        // A two-hour file at 8.57× real time.
        QCOMPARE(speedtexts::forFile("Small", 7200, 8.57),
                 QStringLiteral("Small: about 14 min for this file"));
    }

    void jobNotes() {
        // Before a long job: the expected time, when this machine has checked the model.
        const QString file = path("notes/speed-checks.txt");
        SpeedRecords(file).store(
            {SpeedRecords::machineId(), "ggml-small.bin", 4, 30, 3.5, QDateTime::currentDateTime()},
            nullptr);
        QCOMPARE(expectedTimeNote(path("ggml-small.bin"), 7200, file),
                 QStringLiteral("Small: about 14 min for this file"));
        QCOMPARE(expectedTimeNote(path("ggml-small.bin"), kLongFileSeconds - 1, file), QString());
        QCOMPARE(expectedTimeNote(path("ggml-base.bin"), 7200, file), QString());

        // A model that cannot translate runs without translating, and says so.
        TranscriptionChoices turbo;
        turbo.modelFile = path("ggml-large-v3-turbo-q5_0.bin");
        turbo.translate = true;
        const QString warning = dropUntranslatable(turbo);
        QVERIFY(warning.contains("ggml-large-v3-turbo-q5_0.bin cannot translate"));
        QVERIFY(!turbo.translate);
        QCOMPARE(dropUntranslatable(turbo), QString());
        TranscriptionChoices base;
        base.modelFile = path("ggml-large-v3-q5_0.bin");
        base.translate = true;
        QCOMPARE(dropUntranslatable(base), QString());
        QVERIFY(base.translate);
    }

    void keptChecksums() {
        const KeptChecksums kept(path("kept/model-checksums.txt"));
        const QByteArray one(64, 'a');
        const QByteArray two(64, 'b');
        QVERIFY(kept.find("ggml-tiny-q5_1.bin").isEmpty());
        QString error;
        QVERIFY2(kept.keep("ggml-tiny-q5_1.bin", one, &error), qPrintable(error));
        QVERIFY(kept.keep("ggml-small-q8_0.bin", one, &error));
        QVERIFY(kept.keep("ggml-tiny-q5_1.bin", two, &error));
        QCOMPARE(kept.find("ggml-tiny-q5_1.bin"), two);
        QCOMPARE(kept.find("ggml-small-q8_0.bin"), one);
        // In sha256sum format, so that the command checks the files with it.
        QVERIFY(testfiles::readAll(kept.file()).contains(one + "  ggml-small-q8_0.bin\n"));
        QVERIFY(KeptChecksums(QString()).find("ggml-tiny-q5_1.bin").isEmpty());
        QVERIFY(!KeptChecksums(QString()).keep("ggml-tiny-q5_1.bin", one, &error));
    }
};

QTEST_GUILESS_MAIN(TestSpeedCheck)
#include "test_speedcheck.moc"
