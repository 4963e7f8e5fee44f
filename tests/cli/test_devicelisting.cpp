// varundo --list-graphics-devices with a Vulkan loader that never answers or crashes: the
// listing still ends, says it could not list the devices, and leaves no probe behind.
#include "core/devices/devicediscovery.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTest>

// Runs the real program as a child process once per data row; the environment alone selects the
// loader and how it misbehaves.
class TestDeviceListing : public QObject {
    Q_OBJECT

private slots:
    void brokenLoader_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("reason");
        // The limit is literal text here, while the wait in brokenLoader() follows kTimeoutMs, so
        // a change to the reported limit must be made here too.
        QTest::newRow("hangs") << "hang"
                               << "did not answer within 10 seconds";
        QTest::newRow("crashes") << "crash"
                                 << "crashed (signal 11)";
    }
    void brokenLoader() {
        QFETCH(QString, mode);
        QFETCH(QString, reason);
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("VARUNDO_VULKAN_LOADER", FAKE_VULKAN_LOADER_PATH);
        env.insert("FAKE_VULKAN_LOADER", mode);
        process.setProcessEnvironment(env);
        QSignalSpy finished(&process, &QProcess::finished);
        process.start(VARUNDO_PROGRAM, {"--list-graphics-devices"});
        // The extra 10000 ms lets the program reach its own timeout and report it first. A program
        // that fails to start never emits finished, so that also ends here as false.
        const bool ended = finished.wait(DeviceDiscovery::kTimeoutMs + 10000);
        // Kill before the check below, because a failing QVERIFY2 returns from the function at
        // once.
        if (!ended) {
            process.kill();
            process.waitForFinished(5000);
        }
        QVERIFY2(ended, "the listing did not end");
        // The exit code means something only after a normal exit, so a crash of the program itself
        // must be ruled out first.
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 1);
        QCOMPARE(process.readAllStandardOutput(), QByteArray());
        const QString err = QString::fromUtf8(process.readAllStandardError());
        QVERIFY2(err.startsWith("varundo: could not list the graphics devices: the Vulkan loader "),
                 qPrintable(err));
        QVERIFY2(err.contains(reason), qPrintable(err));
    }
};

QTEST_GUILESS_MAIN(TestDeviceListing)
#include "test_devicelisting.moc"
