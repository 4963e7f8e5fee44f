#pragma once

#include "core/devices/devicediscovery.h"
#include "ui/formwhisper.h"

#include <QObject>

#include <memory>

class FirstStartWindow;
class QNetworkAccessManager;
class TFormAbout;

// The windows of a started program, and the network access their downloads share.
struct VarundoWindows {
    std::unique_ptr<QNetworkAccessManager> network;
    std::unique_ptr<TFormWhisper> main;
    std::unique_ptr<TFormAbout> about;
    // Looks for the graphics devices once the window is up; null when none are looked for.
    std::unique_ptr<DeviceDiscovery> devices;
    VarundoWindows();
    ~VarundoWindows();
};

// Start-up in its fixed order: window, create handler (tools, catalogue), settings restore,
// the About window hidden, the main window shown centred. When the models folder holds no
// standard model, the first-start window offers one for download first; the start goes on
// once it has arrived, and ends in the fatal stop when the user quits instead.
class VarundoStartup final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VarundoStartup)
public:
    // Without offerDownload a missing model is the fatal stop at once.
    VarundoStartup(Dialogs& dialogs, StartupOptions options, bool show = true,
                   bool offerDownload = true);
    ~VarundoStartup() override;

    // Runs as far as it can at once: started() or stopped() may come before it returns.
    void run();

    VarundoWindows* windows() const { return m_started ? m_windows.get() : nullptr; }
    std::unique_ptr<VarundoWindows> takeWindows();
    // While it waits for a model.
    FirstStartWindow* firstStartWindow() const { return m_firstStart.get(); }

signals:
    // The main window is up.
    void started();
    // A fatal stop: its message has been shown, the main window never was.
    void stopped();

private:
    void offerFirstModel();
    void firstModelArrived();
    void quitWithoutModel();
    void finishStart();

    Dialogs& m_dialogs;
    StartupOptions m_options;
    bool m_show;
    bool m_offerDownload;
    bool m_started = false;
    std::unique_ptr<VarundoWindows> m_windows;
    std::unique_ptr<FirstStartWindow> m_firstStart;
};

// The same start for callers that cannot wait (tests, benchmarks): a missing model is the
// fatal stop at once. Null after a fatal stop, whose message has been shown.
std::unique_ptr<VarundoWindows> startVarundo(Dialogs& dialogs, const StartupOptions& options,
                                             bool show = true);

// Starts the device probe in the background when the recognizer has its Vulkan back end
// beside it; the main window learns the devices when the probe answers.
void startDeviceDiscovery(VarundoWindows& windows, const QString& probe,
                          DeviceDiscovery::RunnerFactory runnerFactory = {});
