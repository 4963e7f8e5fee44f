// The program's own start-up (runVarundo, as app/main.cpp runs it) with the first-frame
// probe added; like the program it is its own graphics-device probe.
// Usage: bench-varundo-start APP_FOLDER SETTINGS_FILE
#include "app/deviceprobe.h"
#include "app/runvarundo.h"
#include "app/startup.h"
#include "app/varundoapplication.h"
#include "firstframe.h"

int main(int argc, char** argv) {
    if (isDeviceProbe(argc, argv))
        return runDeviceProbe();
    VarundoApplication app(argc, argv);
    if (argc != 3)
        return 2;
    FirstFrameProbe probe(1000);

    StartupOptions options;
    options.workingDirectory = QString::fromLocal8Bit(argv[1]);
    options.executableBaseName = QStringLiteral("varundo");
    options.settingsFile = QString::fromLocal8Bit(argv[2]);
    return runVarundo(app, options, VarundoApplication::applicationFilePath(),
                      [&probe](VarundoWindows& windows) {
                          if (windows.devices)
                              QObject::connect(windows.devices.get(), &DeviceDiscovery::finished,
                                               &probe, [&probe] { probe.devicesKnown(); });
                      });
}
