// The voice activity helper (the program itself) with whisper.cpp's real library from the
// recognizer's build and the engineered voice model (make-voice-model), on speech read by
// espeak-ng with pauses.
#include "core/captions/voiceactivitylines.h"
#include "core/captions/voiceactivitysource.h"
#include "speechfixture.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

constexpr qint64 kWindow = voiceactivity::kWindowSamples;

struct Region {
    qint64 start; // in samples
    qint64 end;
};

// Where the samples are not silent, pauses shorter than mergeSamples joined (the gaps
// between words are no pauses).
QList<Region> regions(const QList<bool>& speech, qint64 unit, qint64 mergeSamples) {
    QList<Region> found;
    for (qsizetype i = 0; i < speech.size(); ++i) {
        if (!speech[i])
            continue;
        const qint64 start = i * unit;
        if (!found.isEmpty() && start - found.last().end < mergeSamples)
            found.last().end = start + unit;
        else
            found.append({start, start + unit});
    }
    return found;
}

QList<bool> audibleSamples(const QByteArray& pcm) {
    QList<bool> audible;
    const auto* samples = reinterpret_cast<const qint16*>(pcm.constData());
    for (qsizetype i = 0; i < pcm.size() / 2; ++i)
        audible << (qAbs(int(samples[i])) > 32);
    return audible;
}

} // namespace

class TestVoiceActivityReal final : public QObject {
    Q_OBJECT

    // The recognizer's folder as the run folder lays it out: the libraries beside the
    // recognizer, whose executable is called "whisper".
    QTemporaryDir m_recognizer;

    VoiceActivitySetup realSetup() const {
        return {QStringLiteral(VARUNDO_PROGRAM), QStringLiteral(VOICE_MODEL), m_recognizer.path()};
    }

private slots:
    void initTestCase() {
        QVERIFY(m_recognizer.isValid());
        const QDir built = QFileInfo(QStringLiteral(LIVE_WHISPER_CLI)).dir();
        for (const QString& library : built.entryList({QStringLiteral("lib*.so*")}))
            QVERIFY(QFile::link(built.filePath(library), m_recognizer.filePath(library)));
        QVERIFY(QFile::link(QStringLiteral(LIVE_WHISPER_CLI), m_recognizer.filePath("whisper")));
    }

    // Three phrases with pauses of 1.5 s: the helper finds speech where they are spoken and
    // pauses where they are not, to within two windows at each edge; every sample gets its
    // window's answer, in order.
    void findsSpeechWhereItIsSpoken() {
        const QByteArray pcm = speechfixture::wavSamples(QStringLiteral(LIVE_PHRASES));
        VoiceActivitySource source(realSetup(), ProcessRunnerFactory{});
        QList<bool> decisions;
        connect(&source, &VoiceActivitySource::windowDecided, this,
                [&](bool speech) { decisions << speech; });
        QSignalSpy ended(&source, &VoiceActivitySource::ended);
        QSignalSpy failed(&source, &VoiceActivitySource::failed);
        source.start();
        for (qsizetype at = 0; at < pcm.size(); at += 3200)
            source.feed(pcm.mid(at, 3200));
        source.finish();
        QTRY_VERIFY_WITH_TIMEOUT(!ended.isEmpty() || !failed.isEmpty(), 30000);
        QVERIFY2(failed.isEmpty(), qPrintable(failed.value(0).value(0).toString()));
        QCOMPARE(qint64(decisions.size()), (qint64(pcm.size()) / 2 + kWindow - 1) / kWindow);

        const QList<Region> spoken = regions(audibleSamples(pcm), 1, 16000 * 3 / 10);
        const QList<Region> found = regions(decisions, kWindow, 16000 * 3 / 10);
        QCOMPARE(spoken.size(), 3);
        QCOMPARE(found.size(), spoken.size());
        for (int i = 0; i < spoken.size(); ++i) {
            QVERIFY2(qAbs(found[i].start - spoken[i].start) <= 2 * kWindow &&
                         qAbs(found[i].end - spoken[i].end) <= 2 * kWindow,
                     qPrintable(QStringLiteral("phrase %1: spoken %2-%3 ms, found %4-%5 ms")
                                    .arg(i)
                                    .arg(spoken[i].start / 16)
                                    .arg(spoken[i].end / 16)
                                    .arg(found[i].start / 16)
                                    .arg(found[i].end / 16)));
        }
    }

    // Without the library or with a file that is no model, the helper ends at once and says
    // why; nothing is decided.
    void whatCannotBeUsedIsSaid_data() {
        QTest::addColumn<bool>("library");
        QTest::addColumn<QString>("reason");
        QTest::newRow("no library") << false << "ggml-base could not be loaded";
        QTest::newRow("not a model")
            << true << "is not a voice activity model the library can load";
    }
    void whatCannotBeUsedIsSaid() {
        QFETCH(bool, library);
        QFETCH(QString, reason);
        QTemporaryDir empty;
        VoiceActivitySetup setup = realSetup();
        if (library)
            setup.modelFile = QStringLiteral(LIVE_PHRASES);
        else
            setup.libraryFolder = empty.path();
        VoiceActivitySource source(setup, ProcessRunnerFactory{});
        QSignalSpy decided(&source, &VoiceActivitySource::windowDecided);
        QSignalSpy failed(&source, &VoiceActivitySource::failed);
        source.start();
        source.feed(QByteArray(16000, '\0'));
        QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 30000);
        QVERIFY2(failed.first().first().toString().contains(reason),
                 qPrintable(failed.first().first().toString()));
        QCOMPARE(decided.size(), 0);
    }
};

QTEST_GUILESS_MAIN(TestVoiceActivityReal)
#include "test_voiceactivity_real.moc"
