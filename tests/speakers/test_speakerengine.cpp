// The speaker engine through our own declarations of its C API: the real library creates a
// diarizer from the engineered models, finds speakers in two alternating voices and destroys
// it. A declaration whose layout differs from the library's makes the engine read the model
// paths, the thread counts or the speaker count from the wrong place, and these tests fail
// (or the library ends the process, which fails them too).

#include "core/speakers/speakerenginelibrary.h"
#include "core/speakers/speakerfinder.h"

#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>

namespace {

const QString modelFolder = QStringLiteral(SPEAKER_MODELS);

SpeakerModels engineeredModels() {
    return {modelFolder + QStringLiteral("/segmentation.onnx"),
            modelFolder + QStringLiteral("/embedding.onnx")};
}

std::vector<float> twoVoices() {
    QFile file(QStringLiteral(TWO_VOICES));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    std::vector<float> samples(static_cast<size_t>(bytes.size()) / sizeof(float));
    std::memcpy(samples.data(), bytes.constData(), samples.size() * sizeof(float));
    return samples;
}

} // namespace

class TestSpeakerEngine : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY2(m_library.load(QStringLiteral(SPEAKER_ENGINE_DIR)),
                 qPrintable(m_library.failure()));
        m_samples = twoVoices();
        QVERIFY(m_samples.size() > 16000 * 8);
    }

    void findsTheSpeakersOfARecording_data() {
        QTest::addColumn<int>("speakers");
        QTest::addColumn<int>("expectedSpeakers");
        QTest::newRow("one known") << 1 << 1;
        QTest::newRow("two known") << 2 << 2;
        QTest::newRow("three known") << 3 << 3;
    }

    void findsTheSpeakersOfARecording() {
        QFETCH(int, speakers);
        QFETCH(int, expectedSpeakers);
        SpeakerFinder finder(m_library);
        QVERIFY2(finder.open(engineeredModels(), speakers, 2), qPrintable(finder.failure()));
        QCOMPARE(finder.sampleRate(), 16000);

        int lastDone = 0;
        int lastTotal = 0;
        int reports = 0;
        const QList<SpeakerTurn> turns = finder.find(m_samples, [&](int done, int total) {
            QVERIFY(done > lastDone && done <= total);
            lastDone = done;
            lastTotal = total;
            ++reports;
        });
        QVERIFY2(finder.failure().isEmpty(), qPrintable(finder.failure()));
        QVERIFY(reports > 0);
        QCOMPARE(lastDone, lastTotal);

        const double duration = static_cast<double>(m_samples.size()) / 16000;
        QSet<int> found;
        double previousStart = 0;
        for (const SpeakerTurn& turn : turns) {
            QVERIFY2(turn.start >= 0 && turn.start < turn.end && turn.end <= duration + 0.05,
                     qPrintable(QStringLiteral("%1-%2").arg(turn.start).arg(turn.end)));
            QVERIFY(turn.start >= previousStart);
            previousStart = turn.start;
            QVERIFY(turn.speaker >= 0 && turn.speaker < expectedSpeakers);
            found.insert(turn.speaker);
        }
        QCOMPARE(found.size(), expectedSpeakers);
        // The recording is speech from its start to its end, with only short pauses.
        QVERIFY(turns.first().start < 0.5);
        QVERIFY(turns.last().end > duration - 1.0);
    }

    void refusesAMissingModel() {
        SpeakerFinder finder(m_library);
        SpeakerModels models = engineeredModels();
        models.embedding = modelFolder + QStringLiteral("/no-such-model.onnx");
        QVERIFY(!finder.open(models, 0, 1));
        QVERIFY2(finder.failure().contains(QStringLiteral("no-such-model.onnx does not exist")),
                 qPrintable(finder.failure()));
        QCOMPARE(finder.sampleRate(), 0);
        QVERIFY(finder.find(m_samples, {}).isEmpty());
        QVERIFY(!finder.failure().isEmpty());
    }

    void saysWhyTheLibraryDoesNotLoad() {
        QTemporaryDir empty;
        SpeakerEngineLibrary library;
        QVERIFY(!library.load(empty.path()));
        QVERIFY2(library.failure().startsWith(
                     QStringLiteral("the speaker engine could not be loaded: ")),
                 qPrintable(library.failure()));
    }

private:
    SpeakerEngineLibrary m_library;
    std::vector<float> m_samples;
};

QTEST_GUILESS_MAIN(TestSpeakerEngine)
#include "test_speakerengine.moc"
