// The recording window over the main window, recording from a PulseAudio server of the
// test's own: Record…, the inputs, the level, Pause, and the recording loaded (and
// transcribed by the fake recognizer) when it ends.
#include "core/settings/settingskeys.h"
#include "killedmark.h"
#include "platform/audio/audiorecorder.h"
#include "platform/recordingfile.h"
#include "soundserver.h"
#include "ui/recordingwindow.h"
#include "windowfixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QtEndian>

class TestRecordingWindow final : public QObject, public WindowFixture {
    Q_OBJECT

    SoundServer m_server;
    QTemporaryDir m_sounds;
    QString m_tone;
    std::unique_ptr<QTemporaryDir> m_out;

    RecordingWindow* openRecordingWindow() {
        form()->ButtonRecord->click();
        RecordingWindow* window = form()->recordingWindow();
        return window && window->isVisible() ? window : nullptr;
    }

private slots:
    void initTestCase() {
        const QString failure = m_server.start();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        m_tone = m_sounds.filePath("tone.wav");
        QProcess ffmpeg;
        ffmpeg.start("ffmpeg",
                     {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                      "sine=frequency=440:duration=30", "-ar", "16000", "-ac", "1", m_tone});
        QVERIFY(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0);
    }
    void init() {
        setUp();
        QVERIFY(start(QByteArray(), true));
        m_out = std::make_unique<QTemporaryDir>();
        form()->recognizerOptions.outputDirectory = QDir::toNativeSeparators(m_out->path());
        qunsetenv("FAKE_WHISPER_SCRIPT");
    }
    void cleanup() {
        if (form() && form()->recordingWindow())
            form()->recordingWindow()->close();
        tearDown();
    }

    // A recording that a killed Varundo left is repaired when the window starts, and the
    // log says so.
    void theStartRepairsACutRecording() {
        m_windows.reset();
        const QString cut = QDir::toNativeSeparators(m_out->filePath("cut.wav"));
        AppFolder::writeFile(cut, RecordingFile::header(RecordingFile::Format(), 0) +
                                      QByteArray(48000, '\x21'));
        QVERIFY(leaveMarkAsKilled(RecordingMarks::besideSettings(m_folder->settingsFile()), cut));
        QVERIFY(start(QByteArray(), true));
        QVERIFY2(log().contains("The recording " + cut +
                                " was cut short when Varundo ended; it has been repaired and "
                                "plays for 0:02."),
                 qPrintable(log().join('\n')));
        const QByteArray bytes = AppFolder::readFile(cut);
        QCOMPARE(qFromLittleEndian<quint32>(bytes.constData() + 40), 48000u);
    }

    void theWindowOffersTheInputs() {
        RecordingWindow* window = openRecordingWindow();
        QVERIFY(window);
        QStringList inputs;
        for (int i = 0; i < window->inputBox()->count(); ++i)
            inputs << window->inputBox()->itemText(i);
        QVERIFY2(inputs.contains("Microphone") && inputs.contains("The system's sound: Speakers"),
                 qPrintable(inputs.join(", ")));
        QCOMPARE(window->folderLabel()->text(),
                 "Recordings go to " + QDir::toNativeSeparators(m_out->path()));
        QVERIFY(window->recordButton()->isEnabled());
        QVERIFY(!window->pauseButton()->isEnabled() && !window->stopButton()->isEnabled());
        QCOMPARE(window->transcribeBox()->text(),
                 QStringLiteral("transcribe when the recording stops"));
        QCOMPARE(window->liveCaptionsBox()->text(), QStringLiteral("Live captions"));
        QVERIFY(window->captionView()->isReadOnly());
        // Opened again, it is the same window.
        form()->ButtonRecord->click();
        QCOMPARE(form()->recordingWindow(), window);
    }

    // "transcribe when the recording stops" is kept from one start to the next (off at
    // first), and writing it leaves the rest of the settings file as it was.
    void theTranscribeChoiceIsKept() {
        m_windows.reset();
        const QByteArray mine = "; mine\r\n[user settings]\r\nlanguage = English ; said\r\n";
        const QByteArray other = "[other]\r\nx=1\r\n";
        QVERIFY(start(mine + "\r\n" + other, true));
        RecordingWindow* window = openRecordingWindow();
        QVERIFY(window);
        QVERIFY(!window->transcribeBox()->isChecked());
        window->transcribeBox()->click();
        const QByteArray written = AppFolder::readFile(m_folder->settingsFile());
        QVERIFY2(written.startsWith(mine) && written.endsWith(other), written.constData());
        IniStore store;
        store.setIniFileName(m_folder->settingsFile());
        QVERIFY(readSetting(store, settingskeys::kTranscribeRecording));

        for (const bool ticked : {true, false}) {
            window->close();
            m_windows.reset();
            QVERIFY(start(QByteArray(), true));
            window = openRecordingWindow();
            QVERIFY(window);
            QCOMPARE(window->transcribeBox()->isChecked(), ticked);
            window->transcribeBox()->setChecked(false);
        }
    }

    // Stop (or closing the window) ends the recording; the main window loads it, and with
    // "transcribe when the recording stops" the job runs at once.
    void aRecordingIsLoadedWhenItEnds_data() {
        QTest::addColumn<bool>("transcribe");
        QTest::addColumn<bool>("byClosing");
        QTest::newRow("Stop, then transcribed") << true << false;
        QTest::newRow("the window closed, only loaded") << false << true;
    }
    void aRecordingIsLoadedWhenItEnds() {
        QFETCH(bool, transcribe);
        QFETCH(bool, byClosing);
        QProcess player;
        m_server.play(player, m_tone, "micfeed");
        QVERIFY(player.waitForStarted());
        RecordingWindow* window = openRecordingWindow();
        QVERIFY(window);
        window->inputBox()->setCurrentIndex(window->inputBox()->findText("Microphone"));
        window->transcribeBox()->setChecked(transcribe);
        QSignalSpy started(window, &RecordingWindow::recordingStarted);
        window->recordButton()->click();
        QCOMPARE(started.size(), 1);
        QVERIFY(!window->recordButton()->isEnabled() && !window->inputBox()->isEnabled());
        int loudest = 0;
        connect(window->levelMeter(), &QProgressBar::valueChanged, this,
                [&loudest](int value) { loudest = qMax(loudest, value); });
        QTRY_VERIFY_WITH_TIMEOUT(window->recorder()->recordedMs() > 1200, 15000);
        QCOMPARE(window->elapsedLabel()->text(), QStringLiteral("0:00:01"));
        QVERIFY(loudest >= 10); // the tone is at an eighth of full scale

        window->pauseButton()->click();
        QCOMPARE(window->pauseButton()->text(), QStringLiteral("Resume"));
        const qint64 paused = window->recorder()->recordedMs();
        QTest::qWait(700);
        QCOMPARE(window->recorder()->recordedMs(), paused);
        window->pauseButton()->click();
        QCOMPARE(window->pauseButton()->text(), QStringLiteral("Pause"));
        QTRY_VERIFY_WITH_TIMEOUT(window->recorder()->recordedMs() > paused + 300, 10000);

        const QString file = started.first().first().toString();
        QVERIFY2(QFileInfo(file).fileName().startsWith("Recording ") && file.endsWith(".wav"),
                 qPrintable(file));
        QCOMPARE(QFileInfo(file).absolutePath(), QFileInfo(m_out->path()).absoluteFilePath());
        QSignalSpy jobs(form(), &TFormWhisper::jobEnded);
        if (byClosing)
            window->close();
        else
            window->stopButton()->click();
        QVERIFY(!window->recorder()->isRecording());
        QTRY_VERIFY2(window->messageLabel()->text().startsWith("Recorded 0:0"),
                     qPrintable(window->messageLabel()->text()));
        // The file is whole: its header counts every sample.
        const QByteArray bytes = AppFolder::readFile(file);
        QCOMPARE(qint64(qFromLittleEndian<quint32>(bytes.constData() + 40)), bytes.size() - 44LL);

        QTRY_COMPARE(form()->EditFileName->text(), file);
        QTRY_VERIFY_WITH_TIMEOUT(jobs.size() >= (transcribe ? 2 : 1), 60000);
        QVERIFY(log().contains("Media file \"" + QFileInfo(file).fileName() +
                               "\" is ready to be transcribed."));
        QCOMPARE(log().contains("Your file has been transcribed"), transcribe);
        if (!transcribe)
            QVERIFY(form()->ButtonTranscribe->isEnabled());
        player.kill();
        player.waitForFinished();
    }
};

QTEST_MAIN(TestRecordingWindow)
#include "test_recordingwindow.moc"
