#pragma once

#include <QString>

// The program is its own graphics-device probe. Started with deviceListingArgument() it prints
// the Vulkan devices on standard output and ends, without a window; it asks a child of its
// own, started with deviceProbeArgument(), so that a loader that hangs or crashes takes that
// child with it and the listing still ends. The window starts that child itself.
inline QString deviceListingArgument() {
    return QStringLiteral("--list-graphics-devices");
}
inline QString deviceProbeArgument() {
    return QStringLiteral("--probe-graphics-devices");
}

bool isDeviceProbe(int argc, char** argv);
bool isDeviceListing(int argc, char** argv);
// Lists the devices in this process; the exit status is 0 also when there is no device or no
// loader.
int runDeviceProbe();
// Prints the probe child's listing; when the child does not answer in time or fails, says
// "could not list the graphics devices" and why on standard error, with exit status 1.
int runDeviceListing(int argc, char** argv);
