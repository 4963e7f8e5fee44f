// Finding the pauses of a recording and cutting it into pieces at them.

#include "core/jobs/pausefinder.h"
#include "core/jobs/pieceplan.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

Q_DECLARE_METATYPE(QList<MediaPause>)
Q_DECLARE_METATYPE(QList<MediaPiece>)

namespace {

// What ffmpeg 5.1's silencedetect printed for a recording that opens in silence, with a
// line of another filter and the final statistics in between.
const QByteArray kReport =
    "  Duration: 00:00:09.50, start: 0.000000, bitrate: 256 kb/s\n"
    "[silencedetect @ 0x561cd4ad4300] silence_start: -0.00200\n"
    "[silencedetect @ 0x561cd4ad4300] silence_end: 1.25 | silence_duration: 1.252\n"
    "[aresample @ 0x561cd4ad4400] silence_end: 99\n"
    "[silencedetect @ 0x561cd4ad4300] silence_start: 3.99994\n"
    "[silencedetect @ 0x561cd4ad4300] silence_end: 5.50013 | silence_duration: 1.50019\n"
    "[silencedetect @ 0x561cd4ad4300] silence_start: 8.75\n"
    "size=N/A time=00:00:09.50 bitrate=N/A speed=1.28e+03x    \n";

} // namespace

class TestPauseFinder : public QObject {
    Q_OBJECT

private slots:
    // However the lines are cut into chunks, the same pauses come out; one still open at
    // the end lasts to the recording's end, and only when that is known.
    void readsTheFiltersReport_data() {
        QTest::addColumn<int>("chunkSize");
        QTest::newRow("whole") << int(kReport.size());
        QTest::newRow("byte by byte") << 1;
        QTest::newRow("cut mid-line") << 7;
    }
    void readsTheFiltersReport() {
        QFETCH(int, chunkSize);
        SilenceReport report;
        for (qsizetype at = 0; at < kReport.size(); at += chunkSize)
            report.feed(kReport.mid(at, chunkSize));
        const QList<MediaPause> closed = {{0, 1.25}, {3.99994, 5.50013}};
        QCOMPARE(report.pauses(), closed);
        const QList<MediaPause> toTheEnd = closed + QList<MediaPause>{{8.75, 9.5}};
        QCOMPARE(report.pauses(9.5), toTheEnd);
    }

    void plansPiecesOfAtMost_data() {
        QTest::addColumn<double>("recording");
        QTest::addColumn<double>("maximum");
        QTest::addColumn<QList<MediaPause>>("pauses");
        QTest::addColumn<QList<MediaPiece>>("expected");
        QTest::newRow("fits in one")
            << 100.0 << 100.0 << QList<MediaPause>{{50, 51}} << QList<MediaPiece>{{0, 100}};
        QTest::newRow("no pause: cut at the limit")
            << 250.0 << 100.0 << QList<MediaPause>{}
            << QList<MediaPiece>{{0, 100}, {100, 200}, {200, 250}};
        QTest::newRow("middle of the pause") << 150.0 << 100.0 << QList<MediaPause>{{80, 84}}
                                             << QList<MediaPiece>{{0, 82}, {82, 150}};
        QTest::newRow("pause too early is not taken")
            << 150.0 << 100.0 << QList<MediaPause>{{70, 74}}
            << QList<MediaPiece>{{0, 100}, {100, 150}};
        QTest::newRow("longest pause wins over the latest")
            << 150.0 << 100.0 << QList<MediaPause>{{80, 83}, {96, 97}}
            << QList<MediaPiece>{{0, 81.5}, {81.5, 150}};
        QTest::newRow("latest of equal pauses")
            << 150.0 << 100.0 << QList<MediaPause>{{80, 81}, {96, 97}}
            << QList<MediaPiece>{{0, 96.5}, {96.5, 150}};
        QTest::newRow("pause across the limit: cut at the limit")
            << 150.0 << 100.0 << QList<MediaPause>{{98, 110}}
            << QList<MediaPiece>{{0, 100}, {100, 150}};
        QTest::newRow("pause across the window's start: cut at its start")
            << 150.0 << 100.0 << QList<MediaPause>{{60, 80}}
            << QList<MediaPiece>{{0, 75}, {75, 150}};
        // Each piece counts its limit from its own start.
        QTest::newRow("three pieces at pauses")
            << 260.0 << 100.0 << QList<MediaPause>{{90, 92}, {150, 152}, {185, 187}}
            << QList<MediaPiece>{{0, 91}, {91, 186}, {186, 260}};
    }
    void plansPiecesOfAtMost() {
        QFETCH(double, recording);
        QFETCH(double, maximum);
        QFETCH(QList<MediaPause>, pauses);
        QFETCH(QList<MediaPiece>, expected);
        QCOMPARE(pieceplan::atMost(recording, maximum, pauses), expected);
    }

    void plansEvenPieces_data() {
        QTest::addColumn<double>("recording");
        QTest::addColumn<int>("count");
        QTest::addColumn<QList<MediaPause>>("pauses");
        QTest::addColumn<QList<MediaPiece>>("expected");
        QTest::newRow("one") << 90.0 << 1 << QList<MediaPause>{{40, 50}}
                             << QList<MediaPiece>{{0, 90}};
        QTest::newRow("no pause: even cuts")
            << 90.0 << 3 << QList<MediaPause>{} << QList<MediaPiece>{{0, 30}, {30, 60}, {60, 90}};
        QTest::newRow("pauses near the even cuts")
            << 90.0 << 3 << QList<MediaPause>{{25, 27}, {66, 67}, {80, 89}}
            << QList<MediaPiece>{{0, 26}, {26, 66.5}, {66.5, 90}};
        // Recognizers side by side end when the longest piece ends.
        QTest::newRow("the nearest of equal pauses, not the latest")
            << 600.0 << 3 << QList<MediaPause>{{188, 189}, {199, 200}, {211, 212}, {235, 236},
                                               {388, 389}, {402, 403}, {440, 441}}
            << QList<MediaPiece>{{0, 199.5}, {199.5, 402.5}, {402.5, 600}};
        QTest::newRow("a near pause wins over a longer far one")
            << 90.0 << 2 << QList<MediaPause>{{35, 40}, {44, 45}}
            << QList<MediaPiece>{{0, 44.5}, {44.5, 90}};
        QTest::newRow("pause outside a quarter share is not taken")
            << 90.0 << 2 << QList<MediaPause>{{20, 30}} << QList<MediaPiece>{{0, 45}, {45, 90}};
    }
    void plansEvenPieces() {
        QFETCH(double, recording);
        QFETCH(int, count);
        QFETCH(QList<MediaPause>, pauses);
        QFETCH(QList<MediaPiece>, expected);
        QCOMPARE(pieceplan::evenly(recording, count, pauses), expected);
    }

    // The real ffmpeg finds the two silences of a tone that stops twice, and tells the length.
    void findsThePausesWithTheRealConverter() {
#ifndef REAL_FFMPEG_PATH
        QSKIP("ffmpeg is not installed");
#else
        QTemporaryDir dir;
        const QString media = dir.filePath(QStringLiteral("tone and silence.flac"));
        QCOMPARE(
            QProcess::execute(
                QStringLiteral(REAL_FFMPEG_PATH),
                {QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                 QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                 QStringLiteral("sine=f=440:r=16000:d=9,volume=enable='between(t,2,3.5)"
                                "+between(t,6,7)':volume=0"),
                 media}),
            0);
        PauseFinder finder(QStringLiteral(REAL_FFMPEG_PATH), media);
        QSignalSpy spy(&finder, &PauseFinder::finished);
        finder.start();
        QVERIFY(spy.wait(30000));
        const PauseSearch search = spy.at(0).at(0).value<PauseSearch>();
        QVERIFY(search.completed);
        QVERIFY(search.recordingSeconds);
        QCOMPARE(qRound(*search.recordingSeconds), 9);
        QCOMPARE(search.pauses.size(), 2);
        // The tone comes in frames of 1024 samples, which the volume filter takes whole.
        QVERIFY(qAbs(search.pauses[0].startSeconds - 2) < 0.1);
        QVERIFY(qAbs(search.pauses[0].endSeconds - 3.5) < 0.1);
        QVERIFY(qAbs(search.pauses[1].startSeconds - 6) < 0.1);
        QVERIFY(qAbs(search.pauses[1].endSeconds - 7) < 0.1);
#endif
    }

    void aMissingFileFailsTheSearch() {
#ifndef REAL_FFMPEG_PATH
        QSKIP("ffmpeg is not installed");
#else
        PauseFinder finder(QStringLiteral(REAL_FFMPEG_PATH), QStringLiteral("/nonexistent.flac"));
        QSignalSpy spy(&finder, &PauseFinder::finished);
        finder.start();
        QVERIFY(spy.wait(30000));
        const PauseSearch search = spy.at(0).at(0).value<PauseSearch>();
        QVERIFY(!search.completed);
        QVERIFY(search.errorLine.contains(QStringLiteral("No such file")));
#endif
    }
};

QTEST_GUILESS_MAIN(TestPauseFinder)
#include "test_pausefinder.moc"
