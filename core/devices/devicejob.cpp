#include "core/devices/devicejob.h"

#include "core/settings/inistore.h"

namespace {

// The arguments the device adds, as pieces of the argument string.
QString argumentText(const QStringList& arguments) {
    QString text;
    for (const QString& argument : arguments)
        text += QLatin1Char(' ') + argument;
    return text;
}

} // namespace

void applyDevice(TranscriptionChoices& choices, const std::optional<GpuDevice>& device,
                 const std::optional<QList<GpuDevice>>& devices) {
    const DeviceArguments added = deviceArguments(device, devices);
    choices.additionalArguments += added.arguments;
    choices.additionalText += argumentText(added.arguments);
    choices.environment += added.environment;
    choices.device = device;
}

QStringList recordDeviceOutcome(IniStore& store, const TranscriptionResult& result,
                                const GpuDevice& device) {
    if (result.succeeded()) {
        recordDeviceSuccess(store, device);
        return {};
    }
    // A stop, a broken model and the like say nothing about the device.
    if (result.outcome != TranscriptionResult::Outcome::DeviceFailed)
        return {};
    if (recordDeviceFailure(store, device) == kDeviceFailuresToDrop)
        return {devicetexts::droppedNote(device.label())};
    return {};
}
