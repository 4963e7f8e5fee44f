#pragma once

#include "core/devicediscovery.h"
#include "ui/formwhisper.h"

#include <memory>

class TFormAbout;

// The two windows of a started program.
struct VarundoWindows {
    std::unique_ptr<TFormWhisper> main;
    std::unique_ptr<TFormAbout> about;
    // Looks for the graphics devices once the window is up; null when none are looked for.
    std::unique_ptr<DeviceDiscovery> devices;
    ~VarundoWindows();
};

// Start-up in its fixed order: window, create handler (tools, catalogue), settings restore,
// the About window hidden, the main window shown centred. Null after a fatal stop, whose
// message has been shown; no window was shown then.
std::unique_ptr<VarundoWindows> startVarundo(Dialogs& dialogs, const StartupOptions& options,
                                             bool show = true);

// Starts the device probe in the background when the recognizer has its Vulkan back end
// beside it; the main window learns the devices when the probe answers.
void startDeviceDiscovery(VarundoWindows& windows, const QString& probe,
                          DeviceDiscovery::RunnerFactory runnerFactory = {});
