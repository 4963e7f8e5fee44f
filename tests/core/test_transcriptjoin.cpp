// Joining the transcripts of consecutive parts: a resumed run after the run it continues, and
// the pieces of a recording too long for one WAV.

#include "core/transcripts/transcriptjoin.h"

#include <QtTest>

namespace {

using transcriptjoin::Part;

const QList<PrintedSegment> kSegments = {
    {0, 1000, QStringLiteral(" Tiny test model.")},
    {1500, 2500, QStringLiteral(" Meaningless \"text\".")},
    {30000, 31000, QStringLiteral(" Tiny test model.")},
    {3599990, 3600000, QStringLiteral(" An hour, \\ on.")},
};

const QList<PrintedSegment> kLabelled = {
    {0, 1000, QStringLiteral("(speaker 0) Left.")},
    {1500, 2500, QStringLiteral("(speaker 1) Right.")},
    {30000, 31000, QStringLiteral("(speaker ?) Both.")},
};

QList<PrintedSegment> shifted(QList<PrintedSegment> segments, qint64 byMs) {
    for (PrintedSegment& segment : segments) {
        segment.startMs += byMs;
        segment.endMs += byMs;
    }
    return segments;
}

} // namespace

class TestTranscriptJoin : public QObject {
    Q_OBJECT

private slots:
    // The recognizer's own files of a real run (whisper-cli 1.9.1, -ot 45000).
    void rendersTheRecognizersLayout_data() {
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("expected");
        QTest::newRow("srt") << ".srt"
                             << "1\n00:00:45,000 --> 00:00:46,000\n Tiny test model.\n\n";
        QTest::newRow("vtt") << ".vtt"
                             << "WEBVTT\n\n00:00:45.000 --> 00:00:46.000\n Tiny test model.\n\n";
        QTest::newRow("txt") << ".txt" << " Tiny test model.\n";
        QTest::newRow("csv") << ".csv" << "start,end,text\n45000,46000,\" Tiny test model.\"\n";
        QTest::newRow("lrc") << ".lrc" << "[by:whisper.cpp]\n[00:45.00] Tiny test model.\n";
        QTest::newRow("json") << ".json"
                              << "{\n\t\"transcription\": [\n\t\t{\n\t\t\t\"timestamps\": {\n"
                                 "\t\t\t\t\"from\": \"00:00:45,000\",\n\t\t\t\t\"to\": "
                                 "\"00:00:46,000\"\n\t\t\t},\n\t\t\t\"offsets\": {\n\t\t\t\t"
                                 "\"from\": 45000,\n\t\t\t\t\"to\": 46000\n\t\t\t},\n\t\t\t"
                                 "\"text\": \" Tiny test model.\"\n\t\t}\n\t]\n}\n";
    }
    void rendersTheRecognizersLayout() {
        QFETCH(QString, extension);
        QFETCH(QString, expected);
        QCOMPARE(transcriptjoin::render(extension, {{45000, 46000, QStringLiteral(" Tiny test model.")}}),
                 expected);
    }

    // A transcript cut anywhere between two segments and joined again is the transcript of
    // the whole: nothing lost or doubled at the seam, SubRip numbered on, the same layout.
    // A resumed run counts from the recording's start (no shift); a piece from its own.
    void joinedPartsEqualTheWhole_data() {
        QTest::addColumn<QString>("extension");
        QTest::addColumn<bool>("labelled");
        QTest::addColumn<bool>("piece"); // a piece counts from its own start
        for (const char* extension : {".srt", ".vtt", ".txt", ".json", ".csv", ".lrc"}) {
            const QByteArray name(extension + 1);
            QTest::newRow(name + " resumed") << QString::fromLatin1(extension) << false << false;
            QTest::newRow(name + " piece") << QString::fromLatin1(extension) << false << true;
            QTest::newRow(name + " speakers") << QString::fromLatin1(extension) << true << true;
        }
    }
    void joinedPartsEqualTheWhole() {
        QFETCH(QString, extension);
        QFETCH(bool, labelled);
        QFETCH(bool, piece);
        const QList<PrintedSegment>& all = labelled ? kLabelled : kSegments;
        for (qsizetype cut = 0; cut <= all.size(); ++cut) {
            const QList<PrintedSegment> first = all.mid(0, cut);
            QList<PrintedSegment> second = all.mid(cut);
            // A piece is cut where the last segment before it ends.
            const qint64 shift = piece && !first.isEmpty() ? first.last().endMs : 0;
            second = shifted(second, -shift);
            const QString joined = transcriptjoin::join(
                extension, {{transcriptjoin::render(extension, first, labelled), 0},
                            {transcriptjoin::render(extension, second, labelled), shift}});
            QCOMPARE(joined, transcriptjoin::render(extension, all, labelled));
        }
    }

    // Three pieces, the frame (JSON's model and parameters) of the last one.
    void threePiecesKeepTheRecognizersFrame() {
        const QString frame = QStringLiteral("{\n\t\"systeminfo\": \"x\",\n\t\"transcription\": [\n");
        auto piece = [&](qint64 startMs) {
            QString text = transcriptjoin::render(QStringLiteral(".json"),
                                                  {{startMs, startMs + 500, QStringLiteral(" a")}});
            return text.replace(QStringLiteral("{\n\t\"transcription\": [\n"), frame);
        };
        const QString joined = transcriptjoin::join(
            QStringLiteral(".json"), {{piece(0), 0}, {piece(100), 60000}, {piece(0), 7200000}});
        QString expected = transcriptjoin::render(
            QStringLiteral(".json"), {{0, 500, QStringLiteral(" a")},
                                      {60100, 60600, QStringLiteral(" a")},
                                      {7200000, 7200500, QStringLiteral(" a")}});
        expected.replace(QStringLiteral("{\n\t\"transcription\": [\n"), frame);
        QCOMPARE(joined, expected);
        // LRC counts minutes on past 99.
        QCOMPARE(transcriptjoin::join(QStringLiteral(".lrc"),
                                      {{transcriptjoin::render(QStringLiteral(".lrc"),
                                                               {{1500, 2000, QStringLiteral(" b")}}),
                                        7200000}}),
                 QStringLiteral("[by:whisper.cpp]\n[120:01.50] b\n"));
    }

    // A full JSON (-ojf) entry moves whole: its tokens' times too, also those found by
    // warping (centiseconds); a token without them keeps -1.
    void tokensMoveWithTheirSegment() {
        const auto document = [](qint64 atMs) {
            const auto clock = [atMs](qint64 ms) {
                return QTime::fromMSecsSinceStartOfDay(int(atMs + ms))
                    .toString(QStringLiteral("hh:mm:ss,zzz"));
            };
            return QStringLiteral(
                       "{\n\t\"systeminfo\": \"x\",\n\t\"transcription\": [\n\t\t{\n"
                       "\t\t\t\"timestamps\": {\n\t\t\t\t\"from\": \"%1\",\n"
                       "\t\t\t\t\"to\": \"%2\"\n\t\t\t},\n"
                       "\t\t\t\"offsets\": {\n\t\t\t\t\"from\": %3,\n\t\t\t\t\"to\": %4\n"
                       "\t\t\t},\n\t\t\t\"text\": \" And\",\n\t\t\t\"tokens\": [\n"
                       "\t\t\t\t{\n\t\t\t\t\t\"text\": \"[_BEG_]\",\n"
                       "\t\t\t\t\t\"offsets\": {\n\t\t\t\t\t\t\"from\": %3,\n"
                       "\t\t\t\t\t\t\"to\": %3\n\t\t\t\t\t},\n"
                       "\t\t\t\t\t\"t_dtw\": -1\n\t\t\t\t},\n"
                       "\t\t\t\t{\n\t\t\t\t\t\"text\": \" And\",\n"
                       "\t\t\t\t\t\"offsets\": {\n\t\t\t\t\t\t\"from\": %5,\n"
                       "\t\t\t\t\t\t\"to\": %4\n\t\t\t\t\t},\n"
                       "\t\t\t\t\t\"p\": 0.584645,\n\t\t\t\t\t\"t_dtw\": %6\n\t\t\t\t}\n"
                       "\t\t\t]\n\t\t}\n\t]\n}\n")
                .arg(clock(0), clock(1000))
                .arg(atMs)
                .arg(atMs + 1000)
                .arg(atMs + 40)
                .arg(atMs / 10 + 12);
        };
        QCOMPARE(transcriptjoin::join(QStringLiteral(".json"), {{document(0), 200000}}),
                 document(200000));
    }

    // Standard output of a run that was killed while printing: the cut line is no segment,
    // nor are the recognizer's other lines.
    void readsOnlyCompleteSegmentLines() {
        QByteArray output = "\n";
        for (const PrintedSegment& segment : kSegments)
            output += transcriptjoin::printedLine(segment);
        output += "[00:01:00.000 --> 00:01:01.000]   cut sh";
        QCOMPARE(transcriptjoin::printedSegments(output), kSegments);
        QCOMPARE(transcriptjoin::printedSegments("[00:00:00.000 --> 00:00:01.000]   a\r\nnoise\n"),
                 (QList<PrintedSegment>{{0, 1000, QStringLiteral(" a")}}));
    }
};

QTEST_APPLESS_MAIN(TestTranscriptJoin)
#include "test_transcriptjoin.moc"
