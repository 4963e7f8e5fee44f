#include "core/captions/captionsetup.h"
#include "core/captions/livecaptions.h"
#include "core/captions/recordingcaptions.h"
#include "core/captions/voiceactivitylines.h"
#include "fakecaptionserver.h"
#include "fakerunner.h"
#include "platform/network/loopbackhttp.h"
#include "speechfixture.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using speechfixture::Stretch;

namespace {

// Phrases of `speechMs` with pauses of `pauseMs` after each, after 400 ms of quiet.
QList<Stretch> phraseStretches(int count, int speechMs, int pauseMs) {
    QList<Stretch> stretches{{false, 400}};
    for (int i = 0; i < count; ++i)
        stretches << Stretch{true, speechMs} << Stretch{false, pauseMs};
    return stretches;
}

QByteArray phrases(int count, int speechMs, int pauseMs) {
    return speechfixture::sound(phraseStretches(count, speechMs, pauseMs));
}

// The same length of sound with no speech in it: only a voice activity model can cut it.
QByteArray quietAsLong(const QList<Stretch>& stretches) {
    int ms = 0;
    for (const Stretch& stretch : stretches)
        ms += stretch.ms;
    return speechfixture::sound({{false, ms}});
}

// Plays the voice activity helper: "ready", then for every whole window it was fed (and, at
// the end, the last part of one) the probability of the speech the stretches hold there.
class FakeVoiceHelper final {
public:
    FakeVoiceHelper(FakeRunner* runner, QList<Stretch> truth)
        : m_runner(runner)
        , m_truth(std::move(truth)) {
        m_runner->printOut("ready\n");
    }
    void answer(bool toTheEnd = false) {
        const qint64 fed = m_runner->input.size() / 2;
        while (m_answered + voiceactivity::kWindowSamples <= fed ||
               (toTheEnd && m_answered < fed)) {
            m_runner->printOut(voiceactivity::probabilityLine(speechAt(m_answered) ? 0.9f : 0.1f) +
                               '\n');
            m_answered += voiceactivity::kWindowSamples;
        }
    }

private:
    bool speechAt(qint64 sample) const {
        const qint64 ms = (sample + voiceactivity::kWindowSamples / 2) * 1000 / 16000;
        qint64 at = 0;
        for (const Stretch& stretch : m_truth) {
            if (ms < at + stretch.ms)
                return stretch.speech;
            at += stretch.ms;
        }
        return false;
    }

    FakeRunner* m_runner;
    QList<Stretch> m_truth;
    qint64 m_answered = 0;
};

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

} // namespace

// The live captions against a server of the test's own that plays whisper-server, and a
// child that the test plays.
class TestLiveCaptions final : public QObject {
    Q_OBJECT
private:
    FakeRunners m_runners;
    std::unique_ptr<FakeCaptionServer> m_server;
    std::unique_ptr<LiveCaptions> m_captions;
    QList<CaptionLine> m_lines;
    QStringList m_statuses;

    // With voice: cut by the voice activity helper, which is then the runner before the
    // server's.
    FakeRunner* startCaptions(bool voice = false) {
        CaptionServerSetup setup;
        setup.program = QStringLiteral("/opt/varundo/bin/whisper-server");
        setup.modelFile = QFINDTESTDATA("test_livecaptions.cpp"); // any file: its size counts
        setup.language = QStringLiteral("en");
        m_captions =
            std::make_unique<LiveCaptions>(setup, m_runners.factory(), loopbackRequestFactory(),
                                           [port = m_server->port()] { return port; });
        if (voice)
            m_captions->cutByVoiceActivity({QStringLiteral("/opt/varundo/varundo"),
                                            QFINDTESTDATA("test_livecaptions.cpp"),
                                            QStringLiteral("/opt/varundo/bin")});
        connect(m_captions.get(), &LiveCaptions::lineAdded, this,
                [this](const CaptionLine& line) { m_lines << line; });
        connect(m_captions.get(), &LiveCaptions::statusChanged, this,
                [this](const QString& status) { m_statuses << status; });
        m_captions->start();
        FakeRunner* child = m_runners.last();
        // The server learns its secret path from its environment, as whisper-server does.
        m_server->secret =
            child->environment.value(QStringLiteral("WHISPER_SERVER_REQUEST_PATH")).mid(1);
        return child;
    }

private slots:
    void init() {
        m_server = std::make_unique<FakeCaptionServer>();
        m_lines.clear();
        m_statuses.clear();
    }
    void cleanup() {
        m_captions.reset();
        m_server.reset();
    }

    // Each chunk's text arrives while the sound is still being fed, in order, the previous
    // text as the next chunk's prompt; the server hears only 127.0.0.1 and a secret that is
    // in its environment, not on its command line; finish() sends the last words and stops it.
    void textArrivesPerChunkInOrder() {
        FakeRunner* child = startCaptions();
        QCOMPARE(child->program, QStringLiteral("/opt/varundo/bin/whisper-server"));
        const QStringList& args = child->arguments;
        QCOMPARE(args.value(args.indexOf(QStringLiteral("--host")) + 1),
                 QStringLiteral("127.0.0.1"));
        QCOMPARE(args.value(args.indexOf(QStringLiteral("--port")) + 1),
                 QString::number(m_server->port()));
        QCOMPARE(args.value(args.indexOf(QStringLiteral("--language")) + 1), QStringLiteral("en"));
        QVERIFY(child->memoryLimit > 0);
        QCOMPARE(m_server->secret.size(), 64);
        QVERIFY(!args.join(QLatin1Char(' ')).contains(m_server->secret));

        // The last phrase runs to the end: only finish() sends it.
        QByteArray pcm = phrases(3, 1500, 900) + speechfixture::sound({{true, 1200}});
        speechfixture::Feeder feeder(pcm, 4.0,
                                     [this](const QByteArray& slice) { m_captions->feed(slice); });
        feeder.start();
        QTRY_VERIFY_WITH_TIMEOUT(!m_lines.isEmpty(), 10000);
        QVERIFY2(!feeder.done(), "the first line came only after the sound had ended");
        QTRY_VERIFY_WITH_TIMEOUT(feeder.done(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(m_lines.size(), 3, 10000);

        QSignalSpy finished(m_captions.get(), &LiveCaptions::finished);
        m_captions->finish();
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
        QCOMPARE(m_lines.size(), 4);
        QCOMPARE(child->terminateRequests.size(), 1);
        for (int i = 0; i < m_lines.size(); ++i) {
            QCOMPARE(m_lines[i].text, QStringLiteral("chunk %1").arg(i));
            QVERIFY(!m_lines[i].afterGap);
            if (i > 0)
                QVERIFY(m_lines[i].startMs >= m_lines[i - 1].endMs);
            const auto& fields = m_server->inferences[i].fields;
            QCOMPARE(fields.value("prompt"),
                     i == 0 ? QByteArray() : "chunk " + QByteArray::number(i - 1));
            QVERIFY(fields.value("file").startsWith("RIFF"));
            QCOMPARE(fields.value("response_format"), QByteArray("json"));
            // The encoder sees the chunk's part of its 30-second window: 50 frames a second.
            const qint64 chunkMs = m_lines[i].endMs - m_lines[i].startMs;
            QCOMPARE(fields.value("audio_ctx").toLongLong(), chunkMs * 50 / 1000 + 64);
        }
        QVERIFY(m_server->refusedPaths.isEmpty());
        QCOMPARE(m_server->warmUps, 1);
        QCOMPARE(m_captions->cutting(),
                 QStringLiteral("Cut at pauses by loudness (no voice activity model)"));
        QCOMPARE(m_captions->draft(), QStringLiteral("chunk 0\nchunk 1\nchunk 2\nchunk 3\n"));
    }

    // A slow recognizer: one chunk is transcribed at a time, one waits, and a newer chunk
    // replaces the waiting one, so the captions never fall further behind; the status says
    // "catching up…" and the draft marks the gap. The newest speech is always transcribed.
    void neverMoreThanOneChunkBehind() {
        m_server->answerDelayMs = 1500;
        startCaptions();
        constexpr int chunks = 8;
        const QByteArray pcm = phrases(chunks, 600, 600);
        speechfixture::Feeder feeder(pcm, 2.0,
                                     [this](const QByteArray& slice) { m_captions->feed(slice); });
        feeder.start();
        QTRY_VERIFY_WITH_TIMEOUT(feeder.done(), 15000);
        QSignalSpy finished(m_captions.get(), &LiveCaptions::finished);
        m_captions->finish();
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 15000);

        QCOMPARE(m_server->mostBusy, 1);
        QVERIFY(m_statuses.contains(QStringLiteral("catching up…")));
        QVERIFY2(m_server->inferences.size() < chunks,
                 qPrintable(QStringLiteral("%1 requests").arg(m_server->inferences.size())));
        QVERIFY(std::any_of(m_lines.begin(), m_lines.end(),
                            [](const CaptionLine& l) { return l.afterGap; }));
        QVERIFY(m_captions->draft().contains(QStringLiteral("…\n")));
        for (int i = 1; i < m_lines.size(); ++i)
            QVERIFY(m_lines[i].startMs > m_lines[i - 1].startMs);
        // The last phrase of the sound is the last line.
        QVERIFY(m_lines.last().endMs >= 400 + (chunks - 1) * 1200 + 600);
    }

    // A chunk the server refuses is said so, and the next one goes on; a server that ends by
    // itself ends the captions with its reason, and finish() then ends at once.
    void refusalsAndAServerThatEnds() {
        m_server->inferenceStatus = 500;
        FakeRunner* child = startCaptions();
        speechfixture::Feeder feeder(phrases(1, 800, 700), 4.0,
                                     [this](const QByteArray& slice) { m_captions->feed(slice); });
        feeder.start();
        QTRY_VERIFY_WITH_TIMEOUT(
            m_statuses.contains(QStringLiteral("The live recognizer refused a chunk (HTTP 500)")),
            10000);
        QVERIFY(m_lines.isEmpty());

        child->printError("whisper_model_load: ERROR not all tensors loaded\n");
        child->exit(3);
        QCOMPARE(
            m_captions->status(),
            QStringLiteral(
                "The live recognizer ended: whisper_model_load: ERROR not all tensors loaded"));
        QSignalSpy finished(m_captions.get(), &LiveCaptions::finished);
        m_captions->finish();
        QCOMPARE(finished.size(), 1);
    }

    // The captions are kept beside the recording as its first draft: when it ends, after the
    // last words; and when the program ends first, what had arrived.
    void theDraftIsKeptBesideTheRecording_data() {
        QTest::addColumn<bool>("ended");
        QTest::newRow("the recording ended") << true;
        QTest::newRow("the program ended during it") << false;
    }
    void theDraftIsKeptBesideTheRecording() {
        QFETCH(bool, ended);
        QTemporaryDir folder;
        const QString recording = folder.filePath(QStringLiteral("talk.wav"));
        startCaptions();
        auto captions = std::make_unique<RecordingCaptions>(std::move(m_captions), recording);
        QSignalSpy done(captions.get(), &RecordingCaptions::done);
        speechfixture::Feeder feeder(phrases(2, 900, 700) + speechfixture::sound({{true, 900}}),
                                     4.0, [&](const QByteArray& slice) { captions->feed(slice); });
        feeder.start();
        QTRY_VERIFY_WITH_TIMEOUT(feeder.done() && m_lines.size() == 2, 10000);
        const QString draft = folder.filePath(QStringLiteral("talk.live.txt"));
        if (ended) {
            captions->recordingEnded();
            QTRY_COMPARE_WITH_TIMEOUT(done.size(), 1, 10000);
            QCOMPARE(done.first().value(0).toString(), draft);
            QCOMPARE(readAll(draft), QByteArray("chunk 0\nchunk 1\nchunk 2\n"));
        } else {
            captions.reset();
            QCOMPARE(readAll(draft), QByteArray("chunk 0\nchunk 1\n"));
        }
    }

    // The voice activity helper cuts: started under the recognizer's rules with the model and
    // the library's folder, it hears every sample, and its answers alone cut the chunks (the
    // sound is quiet throughout); at the end the captions wait for its last answers.
    void theVoiceModelCuts() {
        FakeRunner* server = startCaptions(true);
        FakeRunner* child = m_runners.at(m_runners.count() - 2);
        QVERIFY(child != server);
        QCOMPARE(child->program, QStringLiteral("/opt/varundo/varundo"));
        QCOMPARE(child->arguments, (QStringList{QStringLiteral("--voice-activity-helper"),
                                                QFINDTESTDATA("test_livecaptions.cpp"),
                                                QStringLiteral("/opt/varundo/bin")}));
        QCOMPARE(child->pipes, ProcessRunner::Pipes::SeparateWithInput);
        QVERIFY(child->memoryLimit > 0);
        QCOMPARE(m_captions->cutting(),
                 QStringLiteral("Cut at pauses by the voice activity model"));

        // The last phrase runs to the very end: only the helper's last answers close it.
        const QList<Stretch> truth = phraseStretches(3, 1500, 900) << Stretch{true, 1000};
        const QByteArray pcm = quietAsLong(truth);
        FakeVoiceHelper helper(child, truth);
        speechfixture::Feeder feeder(pcm, 4.0, [&](const QByteArray& slice) {
            m_captions->feed(slice);
            helper.answer();
        });
        feeder.start();
        QTRY_VERIFY_WITH_TIMEOUT(feeder.done(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(m_lines.size(), 3, 10000);
        QVERIFY(child->input == pcm);

        QSignalSpy finished(m_captions.get(), &LiveCaptions::finished);
        m_captions->finish();
        QVERIFY(child->inputClosed);
        QTest::qWait(200);
        QVERIFY(finished.isEmpty());
        helper.answer(true);
        child->exit(0);
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
        QCOMPARE(m_lines.size(), 4);
        QCOMPARE(m_lines.last().speechEndMs, qint64(pcm.size() / 32));
        QCOMPARE(m_captions->cutting(),
                 QStringLiteral("Cut at pauses by the voice activity model"));
    }

    // However the helper fails, the energy gate takes over what waited for it and everything
    // after, every phrase is captioned, and the captions say why they are cut by loudness.
    void aFailingHelperLeavesTheGate_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("reason");
        QTest::newRow("it crashes during the speech") << "crash"
                                                      << "the helper crashed (signal 11)";
        QTest::newRow("it cannot be started")
            << "no start"
            << "the helper could not be started: Failed to execute /opt/varundo/varundo";
        QTest::newRow("the library is missing") << "no library"
                                                << "ggml-base could not be loaded: no such file";
        QTest::newRow("it stops answering") << "silent"
                                            << "it fell behind";
    }
    void aFailingHelperLeavesTheGate() {
        QFETCH(QString, how);
        QFETCH(QString, reason);
        startCaptions(true);
        FakeRunner* child = m_runners.at(m_runners.count() - 2);
        const QList<Stretch> truth = phraseStretches(3, 1500, 1500);
        const QByteArray pcm = speechfixture::sound(truth);
        std::unique_ptr<FakeVoiceHelper> helper;
        if (how == "no start") {
            child->failToStart(QStringLiteral("Failed to execute /opt/varundo/varundo"));
        } else if (how == "no library") {
            child->printError("varundo: ggml-base could not be loaded: no such file\n");
            child->exit(1);
        } else {
            helper = std::make_unique<FakeVoiceHelper>(child, truth);
        }
        speechfixture::Feeder feeder(pcm, 4.0, [&](const QByteArray& slice) {
            m_captions->feed(slice);
            // In the middle of the second phrase.
            if (how == "crash" && child->isRunning() && child->input.size() > 32 * 3000)
                child->crash(11);
            if (how == "crash" && child->isRunning())
                helper->answer();
        });
        feeder.start();
        QTRY_VERIFY_WITH_TIMEOUT(feeder.done(), 10000);
        QSignalSpy finished(m_captions.get(), &LiveCaptions::finished);
        m_captions->finish();
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
        QCOMPARE(m_captions->cutting(),
                 "Cut at pauses by loudness (the voice activity model failed: " + reason + ")");
        QCOMPARE(m_lines.size(), 3);
        for (int i = 0; i < 3; ++i)
            QVERIFY2(qAbs(m_lines[i].startMs - (400 + i * 3000)) <= 200,
                     qPrintable(QString::number(m_lines[i].startMs)));
        QVERIFY(!child->isRunning());
    }

    // The voice activity model of the models folder cuts whenever it is there; the server
    // skips silence inside a chunk only when the setting says so.
    void theModelOfTheFolderCuts_data() {
        QTest::addColumn<bool>("modelThere");
        QTest::addColumn<bool>("skipSilence");
        QTest::newRow("model, skip silence") << true << true;
        QTest::newRow("model, silence kept") << true << false;
        QTest::newRow("no model") << false << true;
    }
    void theModelOfTheFolderCuts() {
        QFETCH(bool, modelThere);
        QFETCH(bool, skipSilence);
        QTemporaryDir folder;
        QDir(folder.path()).mkpath(QStringLiteral("bin"));
        const QString whisper = folder.filePath(QStringLiteral("bin/whisper"));
        const QString server = folder.filePath(QStringLiteral("bin/whisper-server"));
        const QString model = folder.filePath(QStringLiteral("ggml-base.bin"));
        const QString vad = folder.filePath(QStringLiteral("ggml-silero-v6.2.0.bin"));
        for (const QString& file : {whisper, server, model}) {
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly));
        }
        QFile::setPermissions(server, QFile::ReadOwner | QFile::ExeOwner);
        if (modelThere) {
            QFile out(vad);
            QVERIFY(out.open(QIODevice::WriteOnly));
        }
        const LiveCaptionChoice choice =
            liveCaptionSetup(whisper, model, QStringLiteral("en"), 2, vad, skipSilence,
                             QStringLiteral("/opt/v/varundo"));
        QVERIFY(choice.setup);
        QCOMPARE(choice.setup->vadModelFile, modelThere && skipSilence ? vad : QString());
        QCOMPARE(choice.voice.has_value(), modelThere);
        if (modelThere) {
            QCOMPARE(choice.voice->helperProgram, QStringLiteral("/opt/v/varundo"));
            QCOMPARE(choice.voice->modelFile, vad);
            QCOMPARE(choice.voice->libraryFolder, folder.filePath(QStringLiteral("bin")));
        }
    }

    // Another program took the port before the server could: it is started again on another.
    void aTakenPortIsRetried() {
        startCaptions();
        const int started = m_runners.count();
        FakeRunner* first = m_runners.last();
        first->printError("\ncouldn't bind to server socket: hostname=127.0.0.1 port=8080\n\n");
        first->exit(1);
        QCOMPARE(m_runners.count(), started + 1);
        QVERIFY(m_runners.last()->started);
        QTRY_VERIFY_WITH_TIMEOUT(m_captions->server().isReady(), 5000);
    }
};

QTEST_GUILESS_MAIN(TestLiveCaptions)
#include "test_livecaptions.moc"
