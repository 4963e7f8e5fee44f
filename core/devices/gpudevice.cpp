#include "core/devices/gpudevice.h"

#include <QStringList>

#include <array>

namespace {

constexpr std::array<const char*, 5> kKindWords{"other", "integrated", "discrete", "virtual",
                                                "cpu"};

// Drivers that render in software, whatever device type they report.
constexpr std::array<const char*, 3> kSoftwareNames{"llvmpipe", "lavapipe", "swiftshader"};

} // namespace

bool GpuDevice::isSoftware() const {
    if (kind == Kind::Cpu)
        return true;
    for (const char* software : kSoftwareNames) {
        if (name.contains(QLatin1String(software), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

QString GpuDevice::label() const {
    if (isSoftware())
        return name + QStringLiteral(" (software device, slow)");
    return name;
}

QString gpuDeviceListing(const QList<GpuDevice>& devices) {
    QString text;
    for (const GpuDevice& device : devices) {
        // A name cannot break the line format.
        QString name = device.name;
        name.replace(QLatin1Char('\t'), QLatin1Char(' '))
            .replace(QLatin1Char('\n'), QLatin1Char(' '));
        text += QString::number(device.loaderIndex) + QLatin1Char('\t') +
                QLatin1String(kKindWords.at(static_cast<size_t>(device.kind))) + QLatin1Char('\t') +
                name + QLatin1Char('\n');
    }
    return text;
}

QList<GpuDevice> parseGpuDeviceListing(const QString& text) {
    QList<GpuDevice> devices;
    const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& line : lines) {
        const QStringList fields = line.trimmed().split(QLatin1Char('\t'));
        if (fields.size() != 3 || fields.at(2).trimmed().isEmpty())
            continue;
        bool isNumber = false;
        const int index = fields.at(0).toInt(&isNumber);
        if (!isNumber || index < 0)
            continue;
        GpuDevice device;
        device.loaderIndex = index;
        device.name = fields.at(2).trimmed();
        for (size_t kind = 0; kind < kKindWords.size(); ++kind) {
            if (fields.at(1) == QLatin1String(kKindWords.at(kind)))
                device.kind = static_cast<GpuDevice::Kind>(kind);
        }
        devices.append(device);
    }
    return devices;
}

const GpuDevice* findGpuDevice(const QList<GpuDevice>& devices, const QString& name) {
    for (const GpuDevice& device : devices) {
        if (device.name == name)
            return &device;
    }
    return nullptr;
}
