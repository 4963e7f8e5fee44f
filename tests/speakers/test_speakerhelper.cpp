// The speaker helper process: the program started with its hidden option, beside the engine's
// libraries as set-up lays them out, prints its progress, the turns and the count, or says why
// not. A model the engine refuses ends the helper, not the caller.

#include "app/speakerhelper.h"
#include "core/speakers/speakerhelperlines.h"

#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString models = QStringLiteral(SPEAKER_MODELS);
const QString badModels = QStringLiteral(BAD_SPEAKER_MODELS);
const QString speech = QStringLiteral(TWO_VOICES_WAV);

struct HelperRun {
    int exitCode = -1;
    QList<SpeakerHelperLine> lines;
    QString errors;
};

} // namespace

class TestSpeakerHelper : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY(m_withEngine.isValid() && m_withoutEngine.isValid());
        for (QTemporaryDir* folder : {&m_withEngine, &m_withoutEngine})
            QVERIFY(QFile::copy(QStringLiteral(VARUNDO_PROGRAM), folder->filePath("varundo")));
        for (const char* library : {"libsherpa-onnx-c-api.so", "libonnxruntime.so"})
            QVERIFY(QFile::link(QStringLiteral(SPEAKER_ENGINE_DIR "/") + library,
                                m_withEngine.filePath(library)));
    }

    void printsProgressTurnsAndCount() {
        const HelperRun run = runHelper(m_withEngine, {speech, models + "/segmentation.onnx",
                                                       models + "/embedding.onnx", "2", "2"});
        QVERIFY2(run.exitCode == 0, qPrintable(run.errors));
        QVERIFY(run.lines.size() > 2);
        int lastDone = 0;
        int total = 0;
        QSet<int> speakers;
        for (const SpeakerHelperLine& line : run.lines) {
            if (line.kind == SpeakerHelperLine::Kind::Progress) {
                QVERIFY(line.done > lastDone);
                lastDone = line.done;
                total = line.total;
            } else if (line.kind == SpeakerHelperLine::Kind::Turn) {
                QCOMPARE(lastDone, total); // the turns follow the whole run
                speakers.insert(line.turn.speaker);
            }
        }
        QVERIFY(total > 0);
        QCOMPARE(speakers, QSet<int>({0, 1}));
        QCOMPARE(run.lines.last().kind, SpeakerHelperLine::Kind::Speakers);
        QCOMPARE(run.lines.last().speakers, 2);
    }

    void saysWhyItCannot_data() {
        QTest::addColumn<bool>("withEngine");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("reason");
        const QString segmentation = models + "/segmentation.onnx";
        const QString embedding = models + "/embedding.onnx";
        QTest::newRow("no engine beside the program")
            << false << QStringList{speech, segmentation, embedding, "0", "1"}
            << "could not find the speakers: the speaker engine could not be loaded";
        QTest::newRow("missing model")
            << true << QStringList{speech, segmentation, models + "/gone.onnx", "0", "1"}
            << "gone.onnx does not exist";
        QTest::newRow("not a WAV file")
            << true << QStringList{segmentation, segmentation, embedding, "0", "1"}
            << "segmentation.onnx is not a WAV file";
        QTest::newRow("speakers not a number")
            << true << QStringList{speech, segmentation, embedding, "two", "1"}
            << "the number of speakers or threads is not a number";
        QTest::newRow("arguments missing")
            << true << QStringList{speech} << "usage: varundo --find-speakers-helper";
    }

    void saysWhyItCannot() {
        QFETCH(bool, withEngine);
        QFETCH(QStringList, arguments);
        QFETCH(QString, reason);
        const HelperRun run = runHelper(withEngine ? m_withEngine : m_withoutEngine, arguments);
        QCOMPARE(run.exitCode, 1);
        QVERIFY(run.lines.isEmpty());
        QVERIFY2(run.errors.contains(reason), qPrintable(run.errors));
    }

    // The engine ends its process on a model without the metadata it reads.
    void aRefusedModelEndsOnlyTheHelper() {
        const HelperRun run = runHelper(m_withEngine, {speech, badModels + "/segmentation.onnx",
                                                       models + "/embedding.onnx", "0", "1"});
        QVERIFY(run.exitCode != 0);
        QVERIFY(run.lines.isEmpty());
        QVERIFY2(run.errors.contains("window_size"), qPrintable(run.errors));
    }

private:
    HelperRun runHelper(const QTemporaryDir& folder, const QStringList& arguments) {
        QProcess helper;
        helper.start(folder.filePath("varundo"), QStringList{speakerHelperArgument()} + arguments);
        HelperRun run;
        if (!helper.waitForFinished(60000))
            return run;
        run.exitCode = helper.exitStatus() == QProcess::NormalExit ? helper.exitCode() : -2;
        const QStringList lines =
            QString::fromUtf8(helper.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        for (const QString& line : lines)
            run.lines.append(parseSpeakerHelperLine(line));
        run.errors = QString::fromUtf8(helper.readAllStandardError());
        return run;
    }

    QTemporaryDir m_withEngine;
    QTemporaryDir m_withoutEngine;
};

QTEST_GUILESS_MAIN(TestSpeakerHelper)
#include "test_speakerhelper.moc"
