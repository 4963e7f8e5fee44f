#include "childprocesses.h"
#include "core/captions/livecaptions.h"
#include "platform/network/loopbackhttp.h"
#include "speechfixture.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <memory>

namespace {

QByteArray procFile(qint64 pid, const char* name) {
    QFile file(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(name)));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

int statusOf(const QUrl& url, const QByteArray& post = {}) {
    auto request = loopbackRequestFactory()();
    int status = -1;
    QObject::connect(request.get(), &LoopbackRequest::finished,
                     [&](int answer, const QByteArray&, const QString&) { status = answer; });
    if (post.isEmpty())
        request->get(url, 5000);
    else
        request->postForm(url, {{"file", post, "a.wav", "audio/wav"}}, 30000);
    if (!QTest::qWaitFor([&] { return status != -1; }, 30000))
        return -1;
    return status;
}

} // namespace

// The live captions with the real whisper-server, laid beside the recognizer's libraries as
// in the run folder, and the test model, on speech read by espeak-ng.
class TestLiveCaptionsReal final : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_folder;
    QString m_server;
    std::unique_ptr<LiveCaptions> m_captions;
    QList<CaptionLine> m_lines;

    // With voice: cut at the pauses the voice activity helper finds with the engineered model.
    void startCaptions(bool voice = false) {
        CaptionServerSetup setup;
        setup.program = m_server;
        setup.modelFile = QStringLiteral(LIVE_MODEL);
        setup.language = QStringLiteral("en");
        setup.threads = 2;
        m_captions = std::make_unique<LiveCaptions>(setup, ProcessRunnerFactory{},
                                                    loopbackRequestFactory(), freeLoopbackPort);
        connect(m_captions.get(), &LiveCaptions::lineAdded, this,
                [this](const CaptionLine& line) { m_lines << line; });
        if (voice)
            m_captions->cutByVoiceActivity(
                {QStringLiteral(VARUNDO_PROGRAM), QStringLiteral(VOICE_MODEL),
                 QFileInfo(QStringLiteral(LIVE_WHISPER_CLI)).absolutePath()});
        m_captions->start();
        QTRY_VERIFY_WITH_TIMEOUT(m_captions->server().isReady(), 60000);
    }

private slots:
    void initTestCase() {
        // whisper-server finds its libraries and back-end modules in its own folder.
        QVERIFY(m_folder.isValid());
        const QDir recognizer = QFileInfo(QStringLiteral(LIVE_WHISPER_CLI)).dir();
        for (const QString& library : recognizer.entryList({QStringLiteral("lib*.so*")}))
            QVERIFY(QFile::link(recognizer.filePath(library), m_folder.filePath(library)));
        m_server = m_folder.filePath(QStringLiteral("whisper-server"));
        QVERIFY(QFile::copy(QStringLiteral(LIVE_WHISPER_SERVER), m_server));
        QFile::setPermissions(m_server, QFile::ReadOwner | QFile::ExeOwner);
    }
    void cleanup() {
        m_captions.reset();
        m_lines.clear();
        QTRY_COMPARE_WITH_TIMEOUT(childProcesses("whisper-server"), 0, 10000);
    }

    // Three phrases with pauses, fed in real time: a line per phrase, in order, the first
    // before the sound has ended; finish() ends the server.
    void textArrivesPerChunkDuringTheRecording() {
        startCaptions();
        const QByteArray pcm = speechfixture::wavSamples(QStringLiteral(LIVE_PHRASES));
        QVERIFY(pcm.size() > 16000 * 2 * 6);
        speechfixture::Feeder feeder(pcm, 1.0,
                                     [this](const QByteArray& slice) { m_captions->feed(slice); });
        feeder.start();
        QTRY_VERIFY_WITH_TIMEOUT(!m_lines.isEmpty(), 30000);
        QVERIFY2(!feeder.done(), "the first line came only after the sound had ended");
        QTRY_VERIFY_WITH_TIMEOUT(feeder.done(), 30000);
        QSignalSpy finished(m_captions.get(), &LiveCaptions::finished);
        m_captions->finish();
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 30000);
        QCOMPARE(m_lines.size(), 3);
        for (int i = 0; i < m_lines.size(); ++i) {
            QVERIFY2(m_lines[i].text.startsWith(QStringLiteral("Tiny test model.")),
                     qPrintable(m_lines[i].text));
            if (i > 0)
                QVERIFY(m_lines[i].startMs >= m_lines[i - 1].endMs);
        }
        QTRY_COMPARE_WITH_TIMEOUT(childProcesses("whisper-server"), 0, 10000);
    }

    // The voice activity model cuts the phrases at their pauses, a line each; when its helper
    // is killed during the speech, the energy gate cuts the rest and no phrase is lost.
    void theVoiceModelCutsAndTheGateTakesOver_data() {
        QTest::addColumn<bool>("killed");
        QTest::newRow("the model all along") << false;
        QTest::newRow("its helper killed in the second phrase") << true;
    }
    void theVoiceModelCutsAndTheGateTakesOver() {
        QFETCH(bool, killed);
        startCaptions(true);
        QCOMPARE(childProcesses("varundo"), 1);
        const QByteArray pcm = speechfixture::wavSamples(QStringLiteral(LIVE_PHRASES));
        // In real time, as a recording comes: faster, a busy machine's server falls behind and
        // leaves a chunk out.
        speechfixture::Feeder feeder(pcm, 1.0,
                                     [&](const QByteArray& slice) { m_captions->feed(slice); });
        feeder.start();
        if (killed) {
            QTRY_VERIFY_WITH_TIMEOUT(feeder.fedMs() > 3500, 30000);
            for (qint64 helper : childProcessIds("varundo"))
                ::kill(pid_t(helper), SIGKILL);
            QTRY_COMPARE_WITH_TIMEOUT(
                m_captions->cutting(),
                QStringLiteral("Cut at pauses by loudness (the voice activity model failed: the "
                               "helper crashed (signal 9))"),
                10000);
        }
        QTRY_VERIFY_WITH_TIMEOUT(feeder.done(), 30000);
        QSignalSpy finished(m_captions.get(), &LiveCaptions::finished);
        m_captions->finish();
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 30000);
        if (!killed)
            QCOMPARE(m_captions->cutting(),
                     QStringLiteral("Cut at pauses by the voice activity model"));
        QCOMPARE(m_lines.size(), 3);
        for (const CaptionLine& line : m_lines)
            QVERIFY2(line.text.startsWith(QStringLiteral("Tiny test model.")),
                     qPrintable(line.text));
        QTRY_COMPARE_WITH_TIMEOUT(childProcesses("varundo"), 0, 10000);
    }

    // The server answers only under the run's secret, which is in its environment and not
    // on its command line; each run has another.
    void theSecretIsRequired() {
        startCaptions();
        CaptionServer& server = m_captions->server();
        const QList<qint64> ids = childProcessIds("whisper-server");
        QCOMPARE(ids.size(), 1);
        QVERIFY(!procFile(ids[0], "cmdline").contains(server.secret().toUtf8()));
        QVERIFY(procFile(ids[0], "environ").contains(server.secret().toUtf8()));

        const QByteArray wav = QByteArray("RIFF") + QByteArray(40, '\0');
        QUrl open = server.healthUrl();
        QCOMPARE(statusOf(open), 200);
        for (const QString& path :
             {QStringLiteral("/health"), QStringLiteral("/"), QStringLiteral("/load")}) {
            open.setPath(path);
            QCOMPARE(statusOf(open), 404);
        }
        open.setPath(QStringLiteral("/inference"));
        QCOMPARE(statusOf(open, wav), 404);
        open.setPath(QStringLiteral("/") + server.secret().left(63) + QStringLiteral("/inference"));
        QCOMPARE(statusOf(open, wav), 404);

        const QString first = server.secret();
        m_captions.reset();
        startCaptions();
        QVERIFY(m_captions->server().secret() != first);
    }

    // The server goes with the captions: stop() (the recording window's Stop) and the
    // captions' end (the window closed) leave no process behind.
    void theServerGoesWithTheCaptions() {
        startCaptions();
        QCOMPARE(childProcesses("whisper-server"), 1);
        m_captions->stop();
        QTRY_COMPARE_WITH_TIMEOUT(childProcesses("whisper-server"), 0, 10000);
        startCaptions();
        QCOMPARE(childProcesses("whisper-server"), 1);
        // Killed at once; the event loop takes in its end, as after stop().
        m_captions.reset();
        QTRY_COMPARE_WITH_TIMEOUT(childProcesses("whisper-server"), 0, 10000);
    }
};

QTEST_GUILESS_MAIN(TestLiveCaptionsReal)
#include "test_livecaptions_real.moc"
