#include "core/devices/devicechoice.h"

#include "core/jobs/quoting.h"
#include "core/settings/settingskeys.h"

DeviceSettings readDeviceSettings(const IniStore& store) {
    using namespace settingskeys;
    DeviceSettings settings;
    settings.chosen = readStoredSetting(store, kDevice);
    settings.proven = readSetting(store, kProvenDevice);
    settings.failuresInRow = readSetting(store, kDeviceFailures);
    return settings;
}

void storeDeviceChoice(IniStore& store, const QString& deviceName) {
    using namespace settingskeys;
    store.writeValues({settingValue(kDevice, deviceName), settingValue(kDeviceFailures, 0)});
}

void recordDeviceSuccess(IniStore& store, const GpuDevice& device) {
    using namespace settingskeys;
    IniStore::Values values = {settingValue(kDeviceFailures, 0)};
    if (!device.isSoftware())
        values.append(settingValue(kProvenDevice, device.name));
    store.writeValues(values);
}

int recordDeviceFailure(IniStore& store, const GpuDevice& device) {
    using namespace settingskeys;
    const int failures = readDeviceSettings(store).failuresInRow + 1;
    IniStore::Values values = {settingValue(kDeviceFailures, failures)};
    if (failures >= kDeviceFailuresToDrop && readSetting(store, kProvenDevice) == device.name)
        values.append(settingValue(kProvenDevice, QString()));
    store.writeValues(values);
    return failures;
}

DeviceDecision decideDevice(const DeviceSettings& settings,
                            const std::optional<QList<GpuDevice>>& devices) {
    const QList<GpuDevice> known = devices.value_or(QList<GpuDevice>());
    DeviceDecision decision;
    if (!settings.chosen) {
        // Never chosen: only a graphics card that has done a job here is taken by itself.
        const GpuDevice* proven = findGpuDevice(known, settings.proven);
        if (!settings.proven.isEmpty() && proven && !proven->isSoftware() &&
            settings.failuresInRow < kDeviceFailuresToDrop)
            decision.device = *proven;
        return decision;
    }
    const QString& name = *settings.chosen;
    if (name.isEmpty())
        return decision;
    const GpuDevice* chosen = findGpuDevice(known, name);
    if (!chosen) {
        decision.note = QStringLiteral("The device %1 chosen in Settings was not found: this job "
                                       "runs on the processor.")
                            .arg(quoted(name));
    } else if (settings.failuresInRow >= kDeviceFailuresToDrop) {
        decision.note = QStringLiteral("The device %1 failed in %2 jobs in a row: this job runs "
                                       "on the processor. Choose the device again in Settings to "
                                       "use it.")
                            .arg(quoted(name))
                            .arg(settings.failuresInRow);
    } else {
        decision.device = *chosen;
    }
    return decision;
}

DeviceArguments deviceArguments(const std::optional<GpuDevice>& device,
                                const std::optional<QList<GpuDevice>>& devices) {
    DeviceArguments result;
    if (device) {
        // The recognizer counts only the devices it is shown, and by itself it shows no
        // software device: showing it this one alone makes "-dev 0" mean this device.
        result.environment.append(
            {QStringLiteral("GGML_VK_VISIBLE_DEVICES"), QString::number(device->loaderIndex)});
        result.arguments << QStringLiteral("-dev") << QStringLiteral("0");
        // whisper.cpp 1.9.1's flash attention crashes on Mesa's software device in most runs
        // (a segmentation fault in the beam search); without it every run held.
        if (device->isSoftware())
            result.arguments << QStringLiteral("-nfa");
        return result;
    }
    bool recognizerMayTakeOne = !devices.has_value();
    for (const GpuDevice& found : devices.value_or(QList<GpuDevice>())) {
        // The recognizer takes any device that is not of the software type by itself.
        if (found.kind != GpuDevice::Kind::Cpu)
            recognizerMayTakeOne = true;
    }
    if (recognizerMayTakeOne)
        result.arguments << QStringLiteral("-ng");
    return result;
}
