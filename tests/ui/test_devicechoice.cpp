// Where the recognizer runs, as the window offers it: the device list of the settings
// window, what it stores, and the jobs on a device.
#include "scopedenv.h"
#include "testdevices.h"
#include "ui/devicecombo.h"
#include "ui/settingswindow.h"
#include "windowfixture.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTest>

namespace {

const GpuDevice& kSoftware = kSoftwareDevice;
const GpuDevice kCard = testDevice(1, GpuDevice::Kind::Discrete, "Radeon Card");

} // namespace

Q_DECLARE_METATYPE(DeviceFailure)

class TestDeviceChoice : public QObject, protected WindowFixture {
    Q_OBJECT

    // Opens the settings window and returns its device list.
    DeviceCombo* openDevices() {
        form()->ButtonSettings->click();
        auto* window = form()->findChild<SettingsWindow*>();
        return window ? window->findChild<DeviceCombo*>() : nullptr;
    }
    static void accept(DeviceCombo* combo) {
        auto* window = qobject_cast<SettingsWindow*>(combo->window());
        QVERIFY(window);
        window->accept();
    }
    static void pick(DeviceCombo* combo, int index) {
        combo->setCurrentIndex(index);
        emit combo->activated(index);
    }
    QByteArray settingsFile() const { return AppFolder::readFile(m_folder->settingsFile()); }
    void writeSettings(const QByteArray& lines) {
        AppFolder::writeFile(m_folder->settingsFile(), "[user settings]\r\n" + lines);
    }
    QString argsFile() const { return m_folder->path("whisper-args.txt"); }
    // The argument lists of the recognizers started since the last call.
    QList<QStringList> takeRuns() {
        QList<QStringList> runs;
        const QString text = QString::fromUtf8(AppFolder::readFile(argsFile()));
        QFile::remove(argsFile());
        for (const QString& line : text.split('\n', Qt::SkipEmptyParts)) {
            if (line == QStringLiteral("--- whisper"))
                runs.append(QStringList());
            else if (!runs.isEmpty())
                runs.last().append(line);
        }
        return runs;
    }
    // Starts the window with these devices found and converts a media file with the fakes.
    void startWithMedia(const QList<GpuDevice>& devices) {
        QVERIFY(start());
        form()->setGraphicsDevices(devices);
        const QString media = m_folder->path(QStringLiteral("media/talk.mp3"));
        AppFolder::writeFile(media, "not really mp3");
        QVERIFY(load(QDir::toNativeSeparators(media)));
        QVERIFY(form()->ButtonTranscribe->isEnabled());
        form()->cbSrt->setChecked(false);
        form()->cbVtt->setChecked(false);
        form()->cbTxt->setChecked(true);
    }
    // Presses Transcribe and waits for that many ends of a job (a re-run is a second one).
    bool transcribe(int jobs = 1) {
        if (!transcript().isEmpty())
            m_dialogs.nextConfirm(true); // transcripts of an earlier job are replaced
        QSignalSpy ended(form(), &TFormWhisper::jobEnded);
        form()->ButtonTranscribe->click();
        const bool done = QTest::qWaitFor([&] { return ended.size() >= jobs; }, 60000);
        QTest::qWait(50); // a further end would show up here
        return done && ended.size() == jobs && !form()->isBusy();
    }
    QString transcript() const {
        return QString::fromUtf8(AppFolder::readFile(form()->outputBase + "-it.txt"));
    }

private slots:
    void init() {
        setUp();
        qputenv("TEMP", QDir::toNativeSeparators(m_folder->tempDir()).toLocal8Bit());
        qputenv("FAKE_WHISPER_ARGS_FILE", argsFile().toLocal8Bit());
        qunsetenv("FAKE_WHISPER_SCRIPT");
        qunsetenv("FAKE_WHISPER_DEVICE_SCRIPT");
    }
    void cleanup() { tearDown(); }

    void theListOffersTheProcessorAndEachDevice() {
        QVERIFY(start());
        form()->setGraphicsDevices(QList<GpuDevice>{kSoftware, kCard});
        DeviceCombo* combo = openDevices();
        QVERIFY(combo);
        QCOMPARE(combo->count(), 3);
        QCOMPARE(combo->itemText(0), QStringLiteral("Processor"));
        QCOMPARE(combo->itemText(1), kSoftware.name + QStringLiteral(" (software device, slow)"));
        QCOMPARE(combo->itemText(2), kCard.name);
        // Nothing chosen yet, nothing proven: the processor, also beside a real card.
        QCOMPARE(combo->currentIndex(), 0);
        // OK without a pick stores nothing about devices.
        accept(combo);
        QVERIFY(!settingsFile().contains("device"));
    }

    void aPickIsStoredAndShownNextTime() {
        QVERIFY(start());
        form()->setGraphicsDevices(QList<GpuDevice>{kSoftware, kCard});
        DeviceCombo* combo = openDevices();
        QVERIFY(combo);
        pick(combo, 1);
        accept(combo);
        QVERIFY(settingsFile().contains("\r\ndevice=" + kSoftware.name.toUtf8() + "\r\n"));
        QTRY_VERIFY(!form()->findChild<SettingsWindow*>());

        combo = openDevices();
        QVERIFY(combo);
        QCOMPARE(combo->currentIndex(), 1);
        // A pick of the processor is a choice too: stored as empty.
        pick(combo, 0);
        accept(combo);
        QVERIFY(settingsFile().contains("\r\ndevice=\r\n"));
    }

    void aChosenDeviceThatIsGoneIsShownAsSuch() {
        AppFolder::writeFile(m_folder->settingsFile(), "[user settings]\r\ndevice=Radeon Card\r\n");
        QVERIFY(start());
        form()->setGraphicsDevices(QList<GpuDevice>{kSoftware});
        DeviceCombo* combo = openDevices();
        QVERIFY(combo);
        QCOMPARE(combo->currentText(), QStringLiteral("Radeon Card (not found)"));
        // Cancel keeps the file as it was.
        qobject_cast<SettingsWindow*>(combo->window())->reject();
        QCOMPARE(settingsFile(), QByteArray("[user settings]\r\ndevice=Radeon Card\r\n"));
    }

    // The fake recognizer takes its device script only where the job made a device visible.
    void aJobOnTheChosenDeviceSaysWhichAndPassesItsOptions() {
        writeSettings("device=" + kSoftware.name.toUtf8() + "\r\n");
        startWithMedia({kSoftware, kCard});
        qputenv("FAKE_WHISPER_DEVICE_SCRIPT", "stderr whisper_backend_init_gpu: using Vulkan0 "
                                              "backend\\n;outputs");
        QVERIFY(transcribe());
        const QList<QStringList> runs = takeRuns();
        QCOMPARE(runs.size(), 1);
        QCOMPARE(runs.at(0).mid(runs.at(0).size() - 4, 3), (QStringList{"-dev", "0", "-nfa"}));
        QVERIFY(log().contains("Device: " + kSoftware.label()));
        // The recognizer's own word on the device is in the log too.
        QVERIFY(!log().filter("whisper_backend_init_gpu: using Vulkan0 backend").isEmpty());
        const QString commandLine = log().filter(QStringLiteral("whisper  --language")).value(0);
        QVERIFY2(commandLine.contains(QStringLiteral(" -dev 0 -nfa \"")), qPrintable(commandLine));
        QCOMPARE(form()->StatusBar->panelText(0), QStringLiteral("Transcriptions ready"));
        // A software device never becomes the one taken by itself.
        QVERIFY(!settingsFile().contains("proven device"));
    }

    void aProcessorJobKeepsTheRecognizerOffACard() {
        startWithMedia({kSoftware, kCard});
        QVERIFY(transcribe());
        QStringList run = takeRuns().value(0);
        QVERIFY(run.contains("-ng"));
        QVERIFY(!run.contains("-dev"));
        QVERIFY(log().filter("Device:").isEmpty());

        // Beside a software device alone the recognizer takes nothing by itself.
        form()->setGraphicsDevices(QList<GpuDevice>{kSoftware});
        QVERIFY(transcribe());
        run = takeRuns().value(0);
        QVERIFY(!run.contains("-ng") && !run.contains("-dev"));
    }

    void aDeviceFailureOffersTheProcessor_data() {
        QTest::addColumn<QByteArray>("deviceScript");
        QTest::addColumn<DeviceFailure>("failure");
        QTest::addColumn<bool>("runAgain");
        QTest::newRow("back end does not start, run again")
            << QByteArray("stderr whisper_backend_init_gpu: no GPU found\\n;sleep 20000;outputs")
            << DeviceFailure::BackEndDidNotStart << true;
        QTest::newRow("out of device memory, not again")
            << QByteArray("stderr ggml_vulkan: Device memory allocation of size 99 failed.\\n;"
                          "abort")
            << DeviceFailure::OutOfDeviceMemory << false;
        QTest::newRow("crash on the device, run again")
            << QByteArray("stderr whisper_backend_init_gpu: using Vulkan0 backend\\n;crash")
            << DeviceFailure::Crashed << true;
    }
    void aDeviceFailureOffersTheProcessor() {
        QFETCH(QByteArray, deviceScript);
        QFETCH(DeviceFailure, failure);
        QFETCH(bool, runAgain);
        writeSettings("device=" + kCard.name.toUtf8() + "\r\n");
        startWithMedia({kCard});
        qputenv("FAKE_WHISPER_DEVICE_SCRIPT", deviceScript);
        m_dialogs.nextConfirm(runAgain);
        QVERIFY(transcribe(runAgain ? 2 : 1));

        const auto calls = m_dialogs.calls();
        QCOMPARE(calls.size(), 2); // the open-file dialog, then the question
        QCOMPARE(calls.at(1).caption, devicetexts::rerunCaption());
        QCOMPARE(calls.at(1).text, devicetexts::rerunQuestion(failure, kCard.label()));
        QVERIFY(log().contains(devicetexts::failureLog(failure, kCard.label())));
        const QList<QStringList> runs = takeRuns();
        QCOMPARE(runs.size(), runAgain ? 2 : 1);
        QVERIFY(runs.at(0).contains("-dev"));
        QVERIFY(settingsFile().contains("\r\ndevice failures=1\r\n"));
        // The choice stays: nothing switched behind the user's back.
        QVERIFY(settingsFile().contains("\r\ndevice=" + kCard.name.toUtf8() + "\r\n"));
        if (runAgain) {
            QVERIFY(log().contains(devicetexts::rerunLine()));
            QVERIFY(!runs.at(1).contains("-dev"));
            QVERIFY(runs.at(1).contains("-ng"));
            QCOMPARE(form()->StatusBar->panelText(0), QStringLiteral("Transcriptions ready"));
            QVERIFY(!transcript().isEmpty());
        } else {
            QCOMPARE(form()->StatusBar->panelText(0), devicetexts::failedStatus());
            QVERIFY(transcript().isEmpty());
        }
    }

    void aDeviceThatFailedTwiceWaitsUntilChosenAgain() {
        writeSettings("device=" + kCard.name.toUtf8() + "\r\nproven device=" + kCard.name.toUtf8() +
                      "\r\n");
        startWithMedia({kCard});
        qputenv("FAKE_WHISPER_DEVICE_SCRIPT", "stderr whisper_backend_init_gpu: no GPU found\\n;"
                                              "sleep 20000");
        for (int failure = 1; failure <= 2; ++failure) {
            m_dialogs.nextConfirm(false);
            QVERIFY(transcribe());
        }
        QVERIFY(log().contains(devicetexts::droppedNote(kCard.label())));
        QVERIFY(!settingsFile().contains("proven device=R"));
        QCOMPARE(takeRuns().size(), 2);

        // The next job runs on the processor and says why; no question.
        QVERIFY(transcribe());
        QVERIFY(!takeRuns().value(0).contains("-dev"));
        QVERIFY(log().filter("failed in 2 jobs in a row").size() == 1);
        QCOMPARE(form()->StatusBar->panelText(0), QStringLiteral("Transcriptions ready"));

        // Chosen again in the settings window: the card has its chance again.
        DeviceCombo* combo = openDevices();
        QVERIFY(combo);
        QCOMPARE(combo->currentIndex(), 0);
        pick(combo, 1);
        accept(combo);
        qunsetenv("FAKE_WHISPER_DEVICE_SCRIPT");
        QVERIFY(transcribe());
        QVERIFY(takeRuns().value(0).contains("-dev"));
        QVERIFY(settingsFile().contains("\r\nproven device=" + kCard.name.toUtf8() + "\r\n"));
    }
};

QTEST_MAIN(TestDeviceChoice)
#include "test_devicechoice.moc"
