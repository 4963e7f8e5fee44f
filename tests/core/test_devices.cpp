// Graphics devices: the probe's listing, where a job runs, the recognizer's options for it,
// what the settings file learns from jobs, and the watch on a job's output.
#include "core/devices/devicechoice.h"
#include "core/devices/devicediscovery.h"
#include "core/devices/devicewatch.h"
#include "core/jobs/recognizermemory.h"
#include "core/jobs/transcriptionjob.h"
#include "core/settings/inistore.h"
#include "scopedenv.h"
#include "testdevices.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A shorter name for the shared software device; the two cards after it are built here. The index
// given to testDevice() matters, as the card's 1 returns in the expected environment of
// arguments_data().
const GpuDevice& kSoftware = kSoftwareDevice;
const GpuDevice kCard =
    testDevice(1, GpuDevice::Kind::Discrete, "AMD Radeon RX 6600 (RADV NAVI23)");
const GpuDevice kIntegrated =
    testDevice(2, GpuDevice::Kind::Integrated, "Intel(R) UHD Graphics 620");

using DeviceList = std::optional<QList<GpuDevice>>;

} // namespace

// Needed for the table columns. The list is an optional on purpose: empty means that the probe has
// not answered, while a list without entries means that it found nothing.
Q_DECLARE_METATYPE(DeviceSettings)
Q_DECLARE_METATYPE(DeviceList)
Q_DECLARE_METATYPE(std::optional<GpuDevice>)

class TestDevices final : public QObject {
    Q_OBJECT

private slots:
    // The slots run in the order of declaration. Those ending in _data only fill the table for the
    // test that follows them.
    void listingRoundTrip();
    void listingSkipsWhatDoesNotFit();
    void softwareDevicesAreMarked();
    void decision_data();
    void decision();
    void arguments_data();
    void arguments();
    void settingsLearnFromJobs();
    void aDeviceJobHasALargerMemoryLimit();
    void watch_data();
    void watch();
    void watchSeesALineCutBetweenChunks();
    void discoveryTakesTheProbesAnswer();
    void discoveryOfAFailedProbeFindsNothing();
};

// Writes a listing and reads it back, so that the writer and the parser cannot drift apart.
void TestDevices::listingRoundTrip() {
    const QList<GpuDevice> devices{kSoftware, kCard, kIntegrated,
                                   testDevice(3, GpuDevice::Kind::Virtual, "virtio"),
                                   testDevice(4, GpuDevice::Kind::Other, "odd\tname")};
    const QList<GpuDevice> read = parseGpuDeviceListing(gpuDeviceListing(devices));
    QCOMPARE(read.size(), devices.size());
    // The loop stops before the fifth device, because writing changes its name on purpose and it
    // no longer equals the original.
    for (int i = 0; i < 4; ++i)
        QCOMPARE(read.at(i), devices.at(i));
    // A tab in a name cannot shift the fields.
    QCOMPARE(read.at(4).name, QStringLiteral("odd name"));
    // Had the tab split the name, this line would carry an extra field and the name would not come
    // back in one piece.
    QCOMPARE(read.at(4).kind, GpuDevice::Kind::Other);
}

// A line is an index, a kind and a name with tabs between them. Each bad line breaks one rule: no
// fields, an index that is no number, a negative index, an empty name, a missing name and an empty
// line.
void TestDevices::listingSkipsWhatDoesNotFit() {
    const QString text = QStringLiteral("garbage\n"
                                        "x\tdiscrete\tNaN index\n"
                                        "-1\tdiscrete\tnegative\n"
                                        "2\tdiscrete\t\n"
                                        "3\tdiscrete\n"
                                        "\n"
                                        "5\tunknown-kind\tStill a device\r\n");
    const QList<GpuDevice> read = parseGpuDeviceListing(text);
    // Bad lines are dropped one by one and do not spoil the listing, so the good line after six
    // bad ones is still found.
    QCOMPARE(read.size(), 1);
    QCOMPARE(read.at(0).loaderIndex, 5);
    // An unknown kind becomes Other rather than a reason to drop the device, and the carriage
    // return at the line's end does not stay in the name.
    QCOMPARE(read.at(0).kind, GpuDevice::Kind::Other);
    QCOMPARE(read.at(0).name, QStringLiteral("Still a device"));
    QVERIFY(parseGpuDeviceListing(QString()).isEmpty());
}

// The mark matters beyond the label: decideDevice() does not take a software device unless the
// user chose it.
void TestDevices::softwareDevicesAreMarked() {
    QVERIFY(kSoftware.isSoftware());
    QVERIFY(kSoftware.label().endsWith(QStringLiteral("(software device, slow)")));
    // A software renderer is one whatever type it reports.
    QVERIFY(testDevice(0, GpuDevice::Kind::Other, "SwiftShader Device (Subzero)").isSoftware());
    QVERIFY(!kCard.isSoftware());
    // Hardware gets no addition to its label, so what the user sees is the plain name.
    QCOMPARE(kCard.label(), kCard.name);
}

// Each row pairs saved settings and a device list with the device to use, and says whether the
// user must be told about it.
void TestDevices::decision_data() {
    QTest::addColumn<DeviceSettings>("settings");
    QTest::addColumn<DeviceList>("devices");
    QTest::addColumn<std::optional<GpuDevice>>("expected");
    QTest::addColumn<bool>("noted");
    const QList<GpuDevice> all{kSoftware, kCard};
    // The chosen name has three states: no value means never chosen, an empty string means that
    // the processor was chosen, and any other text names a device.
    const auto settings = [](std::optional<QString> chosen, QString proven, int failures) {
        return DeviceSettings{std::move(chosen), std::move(proven), failures};
    };
    // An expected device without a value stands for running on the processor.
    const std::optional<GpuDevice> processor;

    QTest::newRow("never chosen, nothing proven: processor")
        << settings({}, {}, 0) << DeviceList(all) << processor << false;
    QTest::newRow("never chosen, a card proven here: the card")
        << settings({}, kCard.name, 0) << DeviceList(all) << std::optional(kCard) << false;
    // Two failures in a row rule the card out, while the row below with one failure keeps it.
    // Nothing is noted here because the user never asked for the card.
    QTest::newRow("never chosen, proven card failed twice: processor")
        << settings({}, kCard.name, 2) << DeviceList(all) << processor << false;
    QTest::newRow("never chosen, proven card gone: processor")
        << settings({}, kCard.name, 0) << DeviceList({kSoftware}) << processor << false;
    QTest::newRow("never chosen, a software device is never taken by itself")
        << settings({}, kSoftware.name, 0) << DeviceList(all) << processor << false;
    // DeviceList() has no value, so the probe is still unanswered. A proven card is not used until
    // the listing confirms that it is present.
    QTest::newRow("never chosen, probe not answered: processor")
        << settings({}, kCard.name, 0) << DeviceList() << processor << false;
    // An explicit choice of the processor wins over a proven card, which is how it differs from
    // never having chosen.
    QTest::newRow("chosen processor")
        << settings(QString(), kCard.name, 0) << DeviceList(all) << processor << false;
    // A software device is allowed when the user names it, though it is not taken by itself.
    QTest::newRow("chosen software device")
        << settings(kSoftware.name, {}, 0) << DeviceList(all) << std::optional(kSoftware) << false;
    QTest::newRow("chosen card, failed once: still the card")
        << settings(kCard.name, {}, 1) << DeviceList(all) << std::optional(kCard) << false;
    QTest::newRow("chosen card, failed twice: processor, said")
        << settings(kCard.name, {}, 2) << DeviceList(all) << processor << true;
    // The user named this card, so using the processor instead is explained in the note.
    QTest::newRow("chosen card not found: processor, said")
        << settings(kCard.name, {}, 0) << DeviceList({kSoftware}) << processor << true;
}

void TestDevices::decision() {
    QFETCH(DeviceSettings, settings);
    QFETCH(DeviceList, devices);
    QFETCH(std::optional<GpuDevice>, expected);
    QFETCH(bool, noted);
    const DeviceDecision decision = decideDevice(settings, devices);
    QCOMPARE(decision.device, expected);
    QCOMPARE(!decision.note.isEmpty(), noted);
    // The note must name the device that was asked for. Reading the optional requires a chosen
    // name, so a row may expect a note only if it sets one.
    if (noted)
        QVERIFY(decision.note.contains(*settings.chosen));
}

// Rows give the chosen device and the listing, then the recognizer's arguments and the value of
// its environment variable. An empty value means that no variable may be set.
void TestDevices::arguments_data() {
    QTest::addColumn<std::optional<GpuDevice>>("device");
    QTest::addColumn<DeviceList>("devices");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("visibleDevices");
    const std::optional<GpuDevice> processor;
    const QStringList noGpu{QStringLiteral("-ng")};
    // The environment shows the recognizer a single device, which is then number 0 whatever its
    // own index is. The card has index 1: the variable says 1 and the argument still says 0.
    const QStringList firstShown{QStringLiteral("-dev"), QStringLiteral("0")};

    QTest::newRow("processor, no device at all")
        << processor << DeviceList(QList<GpuDevice>()) << QStringList() << QString();
    // The recognizer shows itself no software device: nothing to switch off.
    QTest::newRow("processor, only a software device")
        << processor << DeviceList({kSoftware}) << QStringList() << QString();
    // The recognizer would pick the integrated card by itself, so running on the processor has to
    // be requested.
    QTest::newRow("processor, a card the recognizer would take")
        << processor << DeviceList({kSoftware, kIntegrated}) << noGpu << QString();
    // Without an answer there may be a card, so the switch is given here too. With an empty
    // listing, as in the first row, it is left out.
    QTest::newRow("processor, probe not answered")
        << processor << DeviceList() << noGpu << QString();
    // A software device gets one more argument, -nfa, which the card below does not.
    QTest::newRow("software device")
        << std::optional(kSoftware) << DeviceList({kSoftware, kCard})
        << firstShown + QStringList{QStringLiteral("-nfa")} << QStringLiteral("0");
    QTest::newRow("card") << std::optional(kCard) << DeviceList({kSoftware, kCard}) << firstShown
                          << QStringLiteral("1");
}

void TestDevices::arguments() {
    QFETCH(std::optional<GpuDevice>, device);
    QFETCH(DeviceList, devices);
    QFETCH(QStringList, arguments);
    QFETCH(QString, visibleDevices);
    const DeviceArguments result = deviceArguments(device, devices);
    QCOMPARE(result.arguments, arguments);
    if (visibleDevices.isEmpty()) {
        QVERIFY(result.environment.isEmpty());
    } else {
        // The size is checked first, so that exactly one variable is passed and reading entry 0 is
        // valid.
        QCOMPARE(result.environment.size(), 1);
        QCOMPARE(result.environment.at(0).first, QStringLiteral("GGML_VK_VISIBLE_DEVICES"));
        QCOMPARE(result.environment.at(0).second, visibleDevices);
    }
}

// One store goes through a chain of steps, and each step starts from what the last one wrote.
// Moving a step changes what the later checks see.
void TestDevices::settingsLearnFromJobs() {
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("Varundo.conf"));
    {
        QFile seed(file);
        QVERIFY(seed.open(QIODevice::WriteOnly));
        // The file has Windows line ends and a comment after the last key, so the check at the end
        // can tell whether saving rewrites what it did not have to.
        seed.write("[user settings]\r\nlanguage=English\r\n; kept\r\n");
    }
    IniStore store;
    store.setIniFileName(file);
    // A missing key reads as no value, which means never chosen, and not as the empty string that
    // stands for the processor.
    QVERIFY(!readDeviceSettings(store).chosen.has_value());

    // A software device never becomes the proven one.
    recordDeviceSuccess(store, kSoftware);
    QVERIFY(readDeviceSettings(store).proven.isEmpty());
    recordDeviceSuccess(store, kCard);
    QCOMPARE(readDeviceSettings(store).proven, kCard.name);
    QCOMPARE(decideDevice(readDeviceSettings(store), QList<GpuDevice>{kCard}).device,
             std::optional(kCard));

    // Returns the number of failures in a row. The first leaves the card proven; the second clears
    // that, and the decision goes back to the processor.
    QCOMPARE(recordDeviceFailure(store, kCard), 1);
    QCOMPARE(readDeviceSettings(store).proven, kCard.name);
    QCOMPARE(recordDeviceFailure(store, kCard), 2);
    QVERIFY(readDeviceSettings(store).proven.isEmpty());
    QVERIFY(!decideDevice(readDeviceSettings(store), QList<GpuDevice>{kCard}).device);

    // Choosing the card again gives it its chance back; a success proves it again.
    storeDeviceChoice(store, kCard.name);
    // Storing a choice also resets the count from 2 to 0. Without that the newly chosen card would
    // be turned down at once.
    DeviceSettings settings = readDeviceSettings(store);
    QCOMPARE(settings.chosen, std::optional(kCard.name));
    QCOMPARE(settings.failuresInRow, 0);
    QCOMPARE(decideDevice(settings, QList<GpuDevice>{kCard}).device, std::optional(kCard));
    // A success between failures ends the row, so single failures spread over many jobs do not add
    // up to two.
    recordDeviceFailure(store, kCard);
    recordDeviceSuccess(store, kCard);
    QCOMPARE(readDeviceSettings(store).failuresInRow, 0);

    // Choosing the processor is written as an empty value and must come back as an empty string,
    // not as a missing choice.
    storeDeviceChoice(store, QString());
    QCOMPARE(readDeviceSettings(store).chosen, std::optional(QString()));

    // The keys are added to the section; what was there stays as it was.
    QFile written(file);
    QVERIFY(written.open(QIODevice::ReadOnly));
    const QByteArray after = written.readAll();
    // The text must still begin with the language line and end with the comment, so the new keys
    // can only lie between them. They use the file's own line ends.
    QVERIFY2(after.startsWith("[user settings]\r\nlanguage=English\r\n") &&
                 after.endsWith("; kept\r\n") && after.contains("\r\ndevice=\r\n") &&
                 after.contains("\r\ndevice failures=0\r\n"),
             after.constData());
}

void TestDevices::aDeviceJobHasALargerMemoryLimit() {
    // The software device's first shader compile ran the 7.5 MB test model under 1300 MiB.
    constexpr qint64 mb = qint64(1) << 20;
    using recognizermemory::deviceLimitFor;
    // Asks for more than 2600 MiB, twice what the small model was seen to exceed.
    QVERIFY(deviceLimitFor(qint64(7.5 * mb), 0, 0) > 1300 * mb * 2);
    // The limit must not grow without bounds either: a 75 MiB model with 200 MiB as the second
    // argument stays under 5 GiB.
    QVERIFY(deviceLimitFor(75 * mb, 200 * mb, 0) < 5 * 1024 * mb);
    // With 8 GiB as the third argument the result is exactly 6 GiB, three quarters of it. The unit
    // is a qint64, as these products do not fit in 32 bits.
    QCOMPARE(deviceLimitFor(2900 * mb, 0, 8 * 1024 * mb), 6 * 1024 * mb);
    TranscriptionRequest request;
    request.arguments.modelFile = QStringLiteral(FAKE_WHISPER_PATH); // any file of some size
    // The limit without a device is taken first. Afterwards only the device changes, so the
    // difference comes from it alone.
    const qint64 processorLimit = TranscriptionJob(request).memoryLimit();
    request.device = kCard;
    QVERIFY(TranscriptionJob(request).memoryLimit() > processorLimit);
}

// endsChild is the answer expected from inspect(): true means that the recognizer should be
// stopped now. The failure is judged afterwards, together with whether the process crashed.
void TestDevices::watch_data() {
    QTest::addColumn<QString>("output");
    QTest::addColumn<bool>("crashed");
    QTest::addColumn<bool>("endsChild");
    QTest::addColumn<DeviceFailure>("failure");
    QTest::addColumn<QString>("deviceLines");

    const QString usingDevice = QStringLiteral(
        "ggml_vulkan: 0 = llvmpipe (LLVM 15.0.6, 256 bits) (llvmpipe) | uma: 0 | fp16: 1\n"
        "whisper_backend_init_gpu: using Vulkan0 backend\n");
    // The same lines without the last line end, because deviceLines() puts line ends between lines
    // and none after the last.
    const QString shownLines = QStringLiteral(
        "ggml_vulkan: 0 = llvmpipe (LLVM 15.0.6, 256 bits) (llvmpipe) | uma: 0 | fp16: 1\n"
        "whisper_backend_init_gpu: using Vulkan0 backend");

    QTest::newRow("a good run names its device")
        << usingDevice + QStringLiteral("[00:00:00.000 --> 00:00:02.000]   Hello\n") << false
        << false << DeviceFailure::None << shownLines;
    QTest::newRow("no device: the recognizer would go on on the processor")
        << QStringLiteral("whisper_backend_init_gpu: no GPU found\n") << false << true
        << DeviceFailure::BackEndDidNotStart << QString();
    QTest::newRow("back end fails to start")
        << QStringLiteral("whisper_backend_init_gpu: failed to initialize Vulkan0 backend\n")
        << false << true << DeviceFailure::BackEndDidNotStart << QString();
    // The process did crash, yet the memory line gives the more exact reason and wins over
    // Crashed.
    QTest::newRow("out of device memory, then a crash")
        << usingDevice +
               QStringLiteral("ggml_vulkan: Device memory allocation of size 1234 failed.\n"
                              "terminate called after throwing an instance of "
                              "'vk::OutOfDeviceMemoryError'\n")
        << true << false << DeviceFailure::OutOfDeviceMemory << shownLines;
    // The run counts as out of memory even without a crash. It is not stopped early, since
    // inspect() asks for that only when the back end did not start.
    QTest::newRow("out of memory in the allocator")
        << QStringLiteral("ggml_gallocr_reserve_n: failed to allocate Vulkan0 buffer of size 9\n"
                          "error: failed to initialize whisper context\n")
        << false << false << DeviceFailure::OutOfDeviceMemory << QString();
    // Crashed is what remains when the process crashed and no line told why.
    QTest::newRow("a crash on the device")
        << usingDevice << true << false << DeviceFailure::Crashed << shownLines;
    // An error line alone does not blame the device, so a bad audio file does not count against
    // the card.
    QTest::newRow("an ordinary error is not the device's")
        << usingDevice + QStringLiteral("error: failed to read audio file 'x.wav'\n") << false
        << false << DeviceFailure::None << shownLines;
}

void TestDevices::watch() {
    QFETCH(QString, output);
    QFETCH(bool, crashed);
    QFETCH(bool, endsChild);
    QFETCH(DeviceFailure, failure);
    QFETCH(QString, deviceLines);
    DeviceWatch watch;
    // The output must be fed in before the failure is asked for, because the verdict rests on the
    // lines seen so far.
    QCOMPARE(watch.inspect(output), endsChild);
    QCOMPARE(watch.failure(crashed), failure);
    QCOMPARE(watch.deviceLines(), deviceLines);
    // A crash is known from the process and not from a line, so it is left out here. The check for
    // empty text is needed because any string contains the empty one.
    if (failure != DeviceFailure::None && failure != DeviceFailure::Crashed)
        QVERIFY(output.contains(watch.failureLine()) && !watch.failureLine().isEmpty());
    // Every failure has its reason in the texts the user sees.
    if (failure != DeviceFailure::None) {
        // The question for the user must carry the reason. The next check keeps this one from
        // passing with an empty reason.
        QVERIFY(devicetexts::rerunQuestion(failure, kCard.label())
                    .contains(devicetexts::failureReason(failure)));
        QVERIFY(!devicetexts::failureReason(failure).isEmpty());
    }
}

// Output arrives in pieces of any length, so the watch has to keep an unfinished line. Here "no "
// and "GPU found" come in separate calls and are recognized together.
void TestDevices::watchSeesALineCutBetweenChunks() {
    DeviceWatch watch;
    QVERIFY(!watch.inspect(QStringLiteral("whisper_init: loading\nwhisper_backend_init_gpu: no ")));
    QVERIFY(watch.inspect(QStringLiteral("GPU found\nmore\n")));
    QCOMPARE(watch.failure(false), DeviceFailure::BackEndDidNotStart);

    DeviceWatch unended;
    // A line without its line end is not judged yet, as more of it could follow. finish() then
    // treats the rest as a complete line.
    QVERIFY(!unended.inspect(QStringLiteral("whisper_backend_init_gpu: no GPU found")));
    QVERIFY(unended.finish());
}

void TestDevices::discoveryTakesTheProbesAnswer() {
    // The fake tool stands in for the probe: it prints a listing and ends.
    ScopedEnv script("FAKE_WHISPER_SCRIPT", "stdout 0\\tcpu\\tllvmpipe (LLVM 15.0.6, 256 "
                                            "bits)\\n1\\tdiscrete\\tCard\\n;stderr noise\\n");
    // Before the probe has run there is no value, the state that decideDevice() treats as not
    // answered.
    DeviceDiscovery discovery;
    QVERIFY(!discovery.devices().has_value());
    // The spy is connected before the start, so that the signal cannot be missed.
    QSignalSpy finished(&discovery, &DeviceDiscovery::finished);
    discovery.start(QStringLiteral(FAKE_WHISPER_PATH), {QStringLiteral("--list")});
    QVERIFY(finished.wait(30000));
    QVERIFY(discovery.devices().has_value());
    // Two devices come from standard output. The text on standard error adds none.
    QCOMPARE(discovery.devices()->size(), 2);
    QVERIFY(discovery.devices()->at(0).isSoftware());
    QCOMPARE(discovery.devices()->at(1).name, QStringLiteral("Card"));
}

void TestDevices::discoveryOfAFailedProbeFindsNothing() {
    // Both scripts print a valid listing before they fail, one by crashing and one with exit code
    // 1. The listing must be thrown away, because a probe that failed cannot be relied on.
    for (const QByteArray& script : {QByteArray("stdout 0\\tdiscrete\\tCard\\n;crash"),
                                     QByteArray("stdout 0\\tdiscrete\\tCard\\n;exit 1")}) {
        ScopedEnv set("FAKE_WHISPER_SCRIPT", script);
        DeviceDiscovery discovery;
        QSignalSpy finished(&discovery, &DeviceDiscovery::finished);
        discovery.start(QStringLiteral(FAKE_WHISPER_PATH), {});
        QVERIFY(finished.wait(30000));
        // A failed probe still counts as answered: the value is there, with an empty list in it.
        QVERIFY(discovery.devices().has_value());
        QVERIFY(discovery.devices()->isEmpty());
    }
    DeviceDiscovery missing;
    QSignalSpy finished(&missing, &DeviceDiscovery::finished);
    missing.start(QStringLiteral("/nonexistent/probe"), {});
    // The signal may already have come during start() when the program cannot be started. wait()
    // looks for a new signal and would run into its time limit, so the count is checked first.
    QVERIFY(finished.count() == 1 || finished.wait(30000));
    QVERIFY(missing.devices().has_value() && missing.devices()->isEmpty());
}

QTEST_GUILESS_MAIN(TestDevices)
#include "test_devices.moc"
