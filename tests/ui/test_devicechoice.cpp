// Where the recognizer runs, as the window offers it: the device list of the settings
// window, what it stores, and the jobs on a device.
#include "ui/devicecombo.h"
#include "ui/settingswindow.h"
#include "windowfixture.h"

#include <QPushButton>
#include <QTest>

namespace {

GpuDevice device(int index, GpuDevice::Kind kind, const char* name) {
    GpuDevice made;
    made.loaderIndex = index;
    made.kind = kind;
    made.name = QString::fromUtf8(name);
    return made;
}

const GpuDevice kSoftware = device(0, GpuDevice::Kind::Cpu, "llvmpipe (LLVM 15.0.6, 256 bits)");
const GpuDevice kCard = device(1, GpuDevice::Kind::Discrete, "Radeon Card");

} // namespace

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

private slots:
    void init() { setUp(); }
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
};

QTEST_MAIN(TestDeviceChoice)
#include "test_devicechoice.moc"
