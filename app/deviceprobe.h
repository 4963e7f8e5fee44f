#pragma once

#include <QString>

// The program is its own graphics-device probe: started with this argument, it lists the
// Vulkan devices on standard output and ends, without a window.
inline QString deviceProbeArgument() {
    return QStringLiteral("--list-graphics-devices");
}

bool isDeviceProbe(int argc, char** argv);
// Prints the listing; the exit status is 0 also when there is no device or no loader.
int runDeviceProbe();
