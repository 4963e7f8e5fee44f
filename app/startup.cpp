#include "app/startup.h"

#include "app/deviceprobe.h"
#include "core/temporaryname.h"
#include "platform/tempnames.h"
#include "platform/vulkandevices.h"
#include "ui/formabout.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QThreadPool>

VarundoWindows::~VarundoWindows() {
    devices.reset();
    // The About window is shown over the main one; it goes first.
    about.reset();
    main.reset();
}

std::unique_ptr<VarundoWindows> startVarundo(Dialogs& dialogs, const StartupOptions& options,
                                             bool show) {
    // Application set-up. Qt's painter would spread its fills over one thread per core, which
    // then compete with the recognizer's own threads while the log repaints; this window needs
    // none of them.
    QCoreApplication::setApplicationName(QStringLiteral("Varundo"));
    QThreadPool::globalInstance()->setMaxThreadCount(1);

    auto windows = std::make_unique<VarundoWindows>();
    windows->main = std::make_unique<TFormWhisper>(dialogs, options);
    if (!windows->main->FormCreate())
        return nullptr;
    // What a killed instance left in the temporary folder; never a running one's files.
    tempnames::removeStaleReservations(tempnames::temporaryDirectory(),
                                       QLatin1String(kTemporaryNamePrefix));
    windows->main->restoreSettings();
    windows->about = std::make_unique<TFormAbout>(windows->main.get());
    windows->about->hide();
    windows->main->setAboutWindow(windows->about.get());
    if (show)
        windows->main->showCentred();
    return windows;
}

void startDeviceDiscovery(VarundoWindows& windows, const QString& probe,
                          DeviceDiscovery::RunnerFactory runnerFactory) {
    if (probe.isEmpty() || !windows.main)
        return;
    // The recognizer loads its back ends from its own folder, wherever a link to it lies.
    const QString whisperFolder =
        QFileInfo(QFileInfo(windows.main->whisperExe).canonicalFilePath()).absolutePath();
    if (!QFileInfo::exists(QDir(whisperFolder).filePath(vulkanModuleFileName())))
        return;
    windows.devices = std::make_unique<DeviceDiscovery>(std::move(runnerFactory));
    TFormWhisper* form = windows.main.get();
    form->setGraphicsDevices(std::nullopt);
    QObject::connect(
        windows.devices.get(), &DeviceDiscovery::finished, form,
        [form](const QList<GpuDevice>& devices) { form->setGraphicsDevices(devices); });
    windows.devices->start(probe, {deviceProbeArgument()});
}
