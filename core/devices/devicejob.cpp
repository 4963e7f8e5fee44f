#include "core/devices/devicejob.h"

#include "core/settings/inistore.h"
#include "platform/dialogs.h"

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

TranscriptionResult deviceResult(TranscriptionResult result, const GpuDevice& device,
                                 const DeviceWatch& watch) {
    result.deviceLabel = device.label();
    if (result.succeeded())
        return result;
    const bool crashed = result.outcome == TranscriptionResult::Outcome::Crashed;
    const DeviceFailure failure = watch.failure(crashed);
    if (failure == DeviceFailure::None)
        return result;
    result.outcome = TranscriptionResult::Outcome::DeviceFailed;
    result.deviceFailure = failure;
    result.deviceFailureLine = watch.failureLine();
    return result;
}

DeviceJobEnd concludeDeviceJob(const TranscriptionResult& result, const GpuDevice& device,
                               IniStore& store, Dialogs* dialogs) {
    DeviceJobEnd end;
    if (result.succeeded()) {
        recordDeviceSuccess(store, device);
        return end;
    }
    // A stop, a broken model and the like say nothing about the device.
    if (result.outcome != TranscriptionResult::Outcome::DeviceFailed)
        return end;
    if (recordDeviceFailure(store, device) == kDeviceFailuresToDrop)
        end.logLines << devicetexts::droppedNote(device.label());
    end.runAgainOnProcessor =
        dialogs &&
        dialogs->confirm(devicetexts::rerunCaption(),
                         devicetexts::rerunQuestion(result.deviceFailure, device.label()));
    return end;
}
