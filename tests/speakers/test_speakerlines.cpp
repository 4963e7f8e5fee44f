// The speaker helper's lines: what the helper writes, the program reads back; anything else
// (the engine's own messages, a cut line) is no fact.

#include "core/speakers/speakerhelperlines.h"

#include <QTest>

using Kind = SpeakerHelperLine::Kind;

class TestSpeakerLines : public QObject {
    Q_OBJECT

private slots:
    void writtenLinesReadBack() {
        const SpeakerHelperLine progress = parseSpeakerHelperLine(speakerProgressLine(3, 33));
        QCOMPARE(progress.kind, Kind::Progress);
        QCOMPARE(progress.done, 3);
        QCOMPARE(progress.total, 33);

        const QString turnLine = speakerTurnLine({1.2345, 61.5, 4});
        QCOMPARE(turnLine, QStringLiteral("turn 1.234 61.500 4"));
        const SpeakerHelperLine turn = parseSpeakerHelperLine(turnLine);
        QCOMPARE(turn.kind, Kind::Turn);
        QCOMPARE(turn.turn.start, 1.234);
        QCOMPARE(turn.turn.end, 61.5);
        QCOMPARE(turn.turn.speaker, 4);

        const SpeakerHelperLine count = parseSpeakerHelperLine(speakerCountLine(2));
        QCOMPARE(count.kind, Kind::Speakers);
        QCOMPARE(count.speakers, 2);
    }

    void otherLinesAreNoFacts_data() {
        QTest::addColumn<QString>("line");
        QTest::newRow("empty") << "";
        QTest::newRow("engine message") << "Errors in config";
        QTest::newRow("cut turn") << "turn 1.000 2.000";
        QTest::newRow("turn ending before it starts") << "turn 2.000 1.000 0";
        QTest::newRow("negative speaker") << "turn 1.000 2.000 -1";
        QTest::newRow("progress past its total") << "progress 4 3";
        QTest::newRow("words for numbers") << "speakers two";
        QTest::newRow("unknown word") << "turns 1.000 2.000 0";
    }

    void otherLinesAreNoFacts() {
        QFETCH(QString, line);
        QCOMPARE(parseSpeakerHelperLine(line).kind, Kind::Other);
    }
};

QTEST_GUILESS_MAIN(TestSpeakerLines)
#include "test_speakerlines.moc"
