// The graphics-device path with the real tools: the recognizer on Mesa's software Vulkan
// device writes the same transcripts as on the processor, and a recognizer folder without
// its Vulkan back end (a machine without Vulkan) still transcribes on the processor. Left out
// where the recognizer was built without the back end or no software device exists.
#include "app/deviceprobe.h"
#include "app/startup.h"
#include "appfolder.h"
#include "core/devices/devicechoice.h"
#include "platform/vulkandevices.h"
#include "scopedenv.h"
#include "scripteddialogs.h"
#include "ui/logpanel.h"
#include "ui/statuspanels.h"

#include <QCheckBox>
#include <QDir>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The software device compiles its shaders on its first run: minutes on a small machine.
constexpr int kDeviceJobTimeoutMs = 600000;

QString recognizerFolder() {
    return QFileInfo(QFileInfo(QStringLiteral(E2E_WHISPER_CLI)).canonicalFilePath()).absolutePath();
}

bool recognizerHasVulkan() {
    return QFileInfo::exists(QDir(recognizerFolder()).filePath(vulkanModuleFileName()));
}

// What the program's own probe finds, as the program finds it.
QList<GpuDevice> probedDevices() {
    DeviceDiscovery discovery;
    QSignalSpy finished(&discovery, &DeviceDiscovery::finished);
    discovery.start(QStringLiteral(E2E_VARUNDO), {deviceProbeArgument()});
    if (finished.isEmpty())
        finished.wait(DeviceDiscovery::kTimeoutMs + 5000);
    return discovery.devices().value_or(QList<GpuDevice>());
}

} // namespace

class TestEndToEndDevices : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_work;
    std::unique_ptr<AppFolder> m_folder;
    std::unique_ptr<ScopedEnv> m_temp;
    ScriptedDialogs m_dialogs;
    std::unique_ptr<VarundoWindows> m_windows;
    QString m_mediaFile;

    TFormWhisper* form() { return m_windows->main.get(); }
    QString statusText() { return form()->StatusBar->panelText(0); }
    QString transcript(const QString& extension) const {
        return QFileInfo(m_mediaFile).absolutePath() + '/' +
               QFileInfo(m_mediaFile).completeBaseName() + "-en" + extension;
    }

    bool startProgram(const QString& whisper) {
        m_folder->addTool("whisper", "bin", whisper);
        m_folder->addTool("ffmpeg", "bin", E2E_FFMPEG);
        m_folder->addTool("ggml-tiny.en.bin", "models", E2E_MODEL_ENGLISH);
        m_folder->addModel("ggml-base.bin");
        m_windows = startVarundo(m_dialogs, m_folder->options(), false);
        if (!m_windows)
            return false;
        form()->findChild<QRadioButton*>("rbModelTinyEn")->click();
        form()->findChild<QRadioButton*>("rbLangEn")->click();
        for (QCheckBox* format : {form()->cbTxt, form()->cbSrt, form()->cbVtt})
            format->setChecked(true);
        QSignalSpy ended(form(), &TFormWhisper::jobEnded);
        m_dialogs.nextOpenFile(m_mediaFile);
        form()->ButtonLoad->click();
        return (!ended.isEmpty() || ended.wait(90000)) && form()->ButtonTranscribe->isEnabled();
    }

    bool transcribe(int timeoutMs = 90000) {
        if (QFile::exists(transcript(".txt")))
            m_dialogs.nextConfirm(true);
        QSignalSpy ended(form(), &TFormWhisper::jobEnded);
        form()->ButtonTranscribe->click();
        return (!ended.isEmpty() || ended.wait(timeoutMs)) &&
               statusText() == QStringLiteral("Transcriptions ready");
    }

    // The end of the log, for a failure's message.
    QByteArray logTail() {
        const QStringList lines = form()->MemoLog->lines();
        return lines.mid(qMax(0, lines.size() - 25)).join('\n').toUtf8();
    }

    QList<QByteArray> transcripts() const {
        QList<QByteArray> files;
        for (const char* extension : {".txt", ".srt", ".vtt"})
            files << AppFolder::readFile(transcript(QLatin1String(extension)));
        return files;
    }

private slots:
    void init() {
        m_work = std::make_unique<QTemporaryDir>();
        QVERIFY(m_work->isValid());
        const QString temp = m_work->path() + "/temp";
        QVERIFY(QDir().mkpath(temp) && QDir().mkpath(m_work->path() + "/media"));
        m_temp = std::make_unique<ScopedEnv>("TEMP", QFile::encodeName(temp));
        m_mediaFile = m_work->path() + "/media/speech.ogg";
        QVERIFY(QFile::copy(E2E_SHORT_SPEECH, m_mediaFile));
        m_folder = std::make_unique<AppFolder>();
        m_dialogs.clear();
    }

    void cleanup() {
        QVERIFY2(m_dialogs.unexpected().isEmpty(), qPrintable(m_dialogs.unexpected().join("; ")));
        QCOMPARE(m_dialogs.pendingAnswers(), 0);
        m_windows.reset();
        m_folder.reset();
        m_temp.reset();
        m_work.reset();
    }

    void theSoftwareDeviceWritesWhatTheProcessorWrites() {
        if (!recognizerHasVulkan())
            QSKIP("the recognizer was built without its Vulkan back end");
        const QList<GpuDevice> devices = probedDevices();
        const GpuDevice* software = nullptr;
        for (const GpuDevice& device : devices)
            if (device.isSoftware() && !software)
                software = &device;
        if (!software)
            QSKIP("no software Vulkan device (Mesa's lavapipe) on this machine");
        // Shaders compiled afresh, as on a machine's first run: the driver's compiler then
        // takes memory of its own.
        const ScopedEnv shaderCache("MESA_SHADER_CACHE_DIR",
                                    QFile::encodeName(m_work->path() + "/shader-cache"));
        QVERIFY(startProgram(E2E_WHISPER_CLI));
        form()->setGraphicsDevices(devices);

        storeDeviceChoice(form()->IniConfig, QString());
        QVERIFY2(transcribe(), logTail().constData());
        const QList<QByteArray> onProcessor = transcripts();
        QVERIFY(!onProcessor.at(0).isEmpty());

        storeDeviceChoice(form()->IniConfig, software->name);
        QVERIFY2(transcribe(kDeviceJobTimeoutMs), logTail().constData());
        const QString log = form()->MemoLog->text();
        QVERIFY(log.contains("Device: " + software->label()));
        // The recognizer says itself that it ran on the device.
        QVERIFY(log.contains("whisper_backend_init_gpu: using Vulkan0 backend"));
        QVERIFY(log.contains("ggml_vulkan: 0 = " + software->name));
        QCOMPARE(transcripts(), onProcessor);
    }

    // A machine without Vulkan: the recognizer's folder without its Vulkan back end, and a
    // loader that is not there.
    void withoutVulkanTheProcessorStillTranscribes() {
        QTemporaryDir bin;
        for (const QFileInfo& file : QDir(recognizerFolder()).entryInfoList(QDir::Files)) {
            if (file.fileName() != vulkanModuleFileName())
                QVERIFY(QFile::copy(file.absoluteFilePath(), bin.filePath(file.fileName())));
        }
        const QString whisper = bin.filePath(QFileInfo(E2E_WHISPER_CLI).fileName());
        QVERIFY(QFile::exists(whisper));
        QVERIFY(startProgram(whisper));
        // No back end beside the recognizer: nothing is looked for.
        startDeviceDiscovery(*m_windows, QStringLiteral(E2E_VARUNDO));
        QVERIFY(!m_windows->devices);
        QCOMPARE(form()->graphicsDevices(), std::optional(QList<GpuDevice>()));
        QVERIFY2(transcribe(), logTail().constData());
        QVERIFY(!transcripts().at(0).isEmpty());
        QVERIFY(!form()->MemoLog->text().contains("Device:"));

        const ScopedEnv noLoader("VARUNDO_VULKAN_LOADER", "/nonexistent/libvulkan.so.1");
        QCOMPARE(probedDevices(), QList<GpuDevice>());
    }
};

QTEST_MAIN(TestEndToEndDevices)
#include "test_e2e_devices.moc"
