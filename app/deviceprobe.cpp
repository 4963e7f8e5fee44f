#include "app/deviceprobe.h"

#include "core/devices/gpudevice.h"
#include "platform/vulkandevices.h"

#include <cstdio>

bool isDeviceProbe(int argc, char** argv) {
    return argc == 2 && deviceProbeArgument() == QLatin1String(argv[1]);
}

int runDeviceProbe() {
    QList<GpuDevice> devices;
    for (const VulkanDeviceInfo& info : listVulkanDevices()) {
        GpuDevice device;
        device.loaderIndex = info.index;
        if (info.type >= 0 && info.type <= static_cast<int>(GpuDevice::Kind::Cpu))
            device.kind = static_cast<GpuDevice::Kind>(info.type);
        device.name = info.name;
        devices.append(device);
    }
    const QByteArray listing = gpuDeviceListing(devices).toUtf8();
    std::fwrite(listing.constData(), 1, static_cast<size_t>(listing.size()), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
