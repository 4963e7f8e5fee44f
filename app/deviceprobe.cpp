#include "app/deviceprobe.h"

#include "core/devices/devicediscovery.h"
#include "core/devices/gpudevice.h"
#include "platform/vulkandevices.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

int print(std::FILE* stream, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
    return std::fflush(stream) == 0 ? 0 : 1;
}

} // namespace

bool isDeviceProbe(int argc, char** argv) {
    return argc == 2 && deviceProbeArgument() == QLatin1String(argv[1]);
}

bool isDeviceListing(int argc, char** argv) {
    return argc == 2 && deviceListingArgument() == QLatin1String(argv[1]);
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
    return print(stdout, gpuDeviceListing(devices));
}

int runDeviceListing(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    DeviceDiscovery discovery;
    QObject::connect(&discovery, &DeviceDiscovery::finished, &app,
                     [&discovery](const QList<GpuDevice>& devices) {
                         if (!discovery.failure().isEmpty()) {
                             print(stderr, QStringLiteral("varundo: could not list the graphics "
                                                          "devices: %1\n")
                                               .arg(discovery.failure()));
                             QCoreApplication::exit(1);
                             return;
                         }
                         QCoreApplication::exit(print(stdout, gpuDeviceListing(devices)));
                     });
    discovery.start(QCoreApplication::applicationFilePath(), {deviceProbeArgument()});
    return app.exec();
}
