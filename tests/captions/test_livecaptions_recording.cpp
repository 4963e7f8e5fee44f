// Live captions of a real recording: a PulseAudio server of the test's own, speech played into
// its virtual microphone, the recording window and varundo --record --live, with the real
// whisper-server and the test model.
#include "childprocesses.h"
#include "soundserver.h"
#include "speechfixture.h"
#include "ui/recordingwindow.h"
#include "windowfixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <csignal>
#include <sys/types.h>

namespace {

bool exists(qint64 pid) {
    return QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid));
}

} // namespace

class TestLiveCaptionsRecording final : public QObject, public WindowFixture {
    Q_OBJECT

    SoundServer m_sound;

    // The folder of the program: the fake recognizer for the job after the recording, the
    // real live recognizer, the test model as Base (the window's first choice).
    void layOutFolder() {
        setUp(false);
        m_folder->addFakeTools();
        m_folder->addTool(QStringLiteral("whisper-server"), QStringLiteral("bin"),
                          QStringLiteral(LIVE_WHISPER_SERVER));
        m_folder->addModel(QStringLiteral("ggml-base.bin"), AppFolder::readFile(LIVE_MODEL));
    }

    RecordingWindow* openRecordingWindow() {
        form()->ButtonRecord->click();
        RecordingWindow* window = form()->recordingWindow();
        if (!window)
            return nullptr;
        window->inputBox()->setCurrentIndex(window->inputBox()->findText("Microphone"));
        window->liveCaptionsBox()->setChecked(true);
        return window;
    }

    // varundo --record --live RECORDING from the program's folder, on the test's sound server,
    // with the test's settings.
    void startRecordingLive(QProcess& program, const QString& recording) {
        QProcessEnvironment env = m_sound.environment();
        env.insert("XDG_CONFIG_HOME", QFileInfo(m_folder->settingsFile()).path() + "/..");
        program.setProcessEnvironment(env);
        program.setWorkingDirectory(m_folder->root());
        program.start(VARUNDO_PROGRAM, {"--record", "--live", "--device", "Microphone", recording});
    }

private slots:
    void initTestCase() {
        const QString failure = m_sound.start();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }
    void init() { layOutFolder(); }
    void cleanup() {
        if (m_windows && form() && form()->recordingWindow())
            form()->recordingWindow()->close();
        tearDown();
        QTRY_COMPARE_WITH_TIMEOUT(childProcesses("whisper-server"), 0, 10000);
    }

    // Text shows while the speech is still being recorded, a line per phrase in order; at Stop
    // the captions are kept beside the recording and the server ends.
    void captionsWhileRecording() {
        QVERIFY(start(QByteArray(), true));
        RecordingWindow* window = openRecordingWindow();
        QVERIFY(window);
        QSignalSpy started(window, &RecordingWindow::recordingStarted);
        window->recordButton()->click();
        QCOMPARE(started.size(), 1);
        const QString recording = started.first().first().toString();
        QTRY_COMPARE_WITH_TIMEOUT(childProcesses("whisper-server"), 1, 10000);
        // Once the recognizer is ready, the line under the captions says how they are cut.
        QTRY_COMPARE_WITH_TIMEOUT(window->captionStatusLabel()->text(),
                                  "Cut at pauses by loudness (no voice activity model)", 60000);
        QProcess player;
        m_sound.play(player, LIVE_PHRASES, "micfeed");
        QVERIFY(player.waitForStarted());
        // The first line comes while the recording goes on (on a quiet machine, during the
        // speech itself).
        QTRY_VERIFY_WITH_TIMEOUT(!window->captionView()->toPlainText().isEmpty(), 30000);
        QVERIFY(player.waitForFinished(30000));
        QTest::qWait(800);
        QVERIFY(window->stopButton()->isEnabled());
        window->stopButton()->click();

        const QString draft = QFileInfo(recording).path() + '/' +
                              QFileInfo(recording).completeBaseName() + ".live.txt";
        QTRY_COMPARE_WITH_TIMEOUT(window->captionStatusLabel()->text(),
                                  "The live captions are kept in " + draft, 30000);
        // A line per phrase, in order; a machine too busy to keep up may leave a chunk out, and
        // then the line after it says so.
        const QString text = window->captionView()->toPlainText();
        const QStringList lines = text.split('\n');
        QVERIFY2(lines.size() == 3 || (lines.size() == 2 && text.contains("] … ")),
                 qPrintable(text));
        const QRegularExpression line(QStringLiteral("^\\[0:\\d\\d\\] (… )?Tiny test model\\."));
        for (const QString& shown : lines)
            QVERIFY2(line.match(shown).hasMatch(), qPrintable(shown));
        QCOMPARE(QString::fromUtf8(AppFolder::readFile(draft)).count("Tiny test model."),
                 lines.size());
        QTRY_COMPARE_WITH_TIMEOUT(childProcesses("whisper-server"), 0, 10000);
    }

    // Closing the recording window ends the recording and its server; without the live
    // recognizer beside the recognizer the window says why there are no captions.
    void closingTheWindowEndsTheServer() {
        QVERIFY(start(QByteArray(), true));
        RecordingWindow* window = openRecordingWindow();
        QVERIFY(window);
        window->recordButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(childProcesses("whisper-server"), 1, 10000);
        window->close();
        QTRY_COMPARE_WITH_TIMEOUT(childProcesses("whisper-server"), 0, 10000);

        QFile::remove(m_folder->path("bin/whisper-server"));
        window = openRecordingWindow();
        window->recordButton()->click();
        QVERIFY2(window->captionStatusLabel()->text().startsWith("Live captions need "),
                 qPrintable(window->captionStatusLabel()->text()));
        QCOMPARE(childProcesses("whisper-server"), 0);
        window->stopButton()->click();
    }

    // varundo --record --live prints the captions as they come; told to end (SIGTERM) it takes
    // its server along and keeps the captions; killed outright, its server dies with it.
    void theProgramTakesItsServerAlong_data() {
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGKILL") << int(SIGKILL);
    }
    void theProgramTakesItsServerAlong() {
        QFETCH(int, signalNumber);
        QTemporaryDir out;
        const QString recording = out.filePath("talk.wav");
        QProcess program;
        startRecordingLive(program, recording);
        QVERIFY(program.waitForStarted());
        QTRY_COMPARE_WITH_TIMEOUT(childProcessIds("whisper-server", program.processId()).size(), 1,
                                  15000);
        const qint64 server = childProcessIds("whisper-server", program.processId()).first();
        QProcess player;
        m_sound.play(player, LIVE_PHRASES, "micfeed");
        QVERIFY(player.waitForStarted());
        QByteArray printed;
        QTRY_VERIFY_WITH_TIMEOUT(
            (printed += program.readAllStandardOutput()).contains("Tiny test model."), 30000);
        QVERIFY(printed.startsWith("[0:0"));
        ::kill(pid_t(program.processId()), signalNumber);
        QVERIFY(program.waitForFinished(15000));
        QTRY_VERIFY_WITH_TIMEOUT(!exists(server), 10000);
        if (signalNumber == SIGTERM) {
            QCOMPARE(program.exitCode(), 0);
            // The server goes without a word of Qt's on standard error.
            const QByteArray errors = program.readAllStandardError();
            QVERIFY2(!errors.contains("QProcess"), errors.constData());
            QVERIFY(
                AppFolder::readFile(out.filePath("talk.live.txt")).contains("Tiny test model."));
        }
        player.kill();
        player.waitForFinished();
    }

    // With the voice activity model in the models folder, varundo --record --live cuts by it;
    // its helper killed during the speech, the energy gate takes over: every phrase is still
    // captioned and the recording holds all that was played.
    void aVoiceHelperThatDiesLosesNothing() {
        const QDir recognizer = QFileInfo(QStringLiteral(LIVE_WHISPER_CLI)).dir();
        for (const QString& library : recognizer.entryList({QStringLiteral("lib*.so*")}))
            QVERIFY(QFile::link(recognizer.filePath(library), m_folder->path("bin/" + library)));
        m_folder->addModel(QStringLiteral("ggml-silero-v6.2.0.bin"),
                           AppFolder::readFile(VOICE_MODEL));
        QTemporaryDir out;
        const QString recording = out.filePath("talk.wav");
        QProcess program;
        startRecordingLive(program, recording);
        QVERIFY(program.waitForStarted());
        QByteArray errors;
        QTRY_VERIFY_WITH_TIMEOUT((errors += program.readAllStandardError())
                                     .contains("Cut at pauses by the voice activity model"),
                                 15000);
        QTRY_VERIFY2_WITH_TIMEOUT(childProcessIds("varundo", program.processId()).size() == 1,
                                  (errors += program.readAllStandardError()).constData(), 15000);
        const qint64 helper = childProcessIds("varundo", program.processId()).first();
        QTRY_COMPARE_WITH_TIMEOUT(childProcessIds("whisper-server", program.processId()).size(), 1,
                                  15000);
        QProcess player;
        m_sound.play(player, LIVE_PHRASES, "micfeed");
        QVERIFY(player.waitForStarted());
        QByteArray printed;
        QTRY_VERIFY_WITH_TIMEOUT(
            (printed += program.readAllStandardOutput()).contains("Tiny test model."), 30000);
        ::kill(pid_t(helper), SIGKILL);
        QTRY_VERIFY_WITH_TIMEOUT(
            (errors += program.readAllStandardError())
                .contains("Cut at pauses by loudness (the voice activity model failed: the helper "
                          "crashed (signal 9))"),
            10000);
        // On a busy machine the speech may have ended by now.
        QVERIFY(player.state() == QProcess::NotRunning || player.waitForFinished(30000));
        QTRY_COMPARE_WITH_TIMEOUT(
            (printed += program.readAllStandardOutput()).count("Tiny test model."), 3, 30000);
        ::kill(pid_t(program.processId()), SIGTERM);
        QVERIFY(program.waitForFinished(15000));
        QCOMPARE(program.exitCode(), 0);
        const qsizetype played = speechfixture::wavSamples(LIVE_PHRASES).size();
        QVERIFY2(speechfixture::wavSamples(recording).size() >= played,
                 qPrintable(QStringLiteral("%1 bytes recorded, %2 played")
                                .arg(speechfixture::wavSamples(recording).size())
                                .arg(played)));
    }
};

QTEST_MAIN(TestLiveCaptionsRecording)
#include "test_livecaptions_recording.moc"
