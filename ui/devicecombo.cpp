/*
 * Fills the device list from the probe's answer and selects what decideDevice() picks for the
 * stored settings. Each entry carries the device name as its data, empty for the processor, and
 * both the selection and chosenName() work on that data.
 */
#include "ui/devicecombo.h"

DeviceCombo::DeviceCombo(QWidget* parent)
    : QComboBox(parent) {
    setObjectName(QStringLiteral("ComboDevice"));
    // Qt emits activated for a user's pick, not for setCurrentIndex(), so the selection made in
    // setDevices() does not count as chosen.
    connect(this, &QComboBox::activated, this, [this] { m_chosen = true; });
}

void DeviceCombo::setDevices(const std::optional<QList<GpuDevice>>& devices,
                             const DeviceSettings& settings) {
    clear();
    m_chosen = false;
    addItem(QStringLiteral("Processor"), QString());
    for (const GpuDevice& device : devices.value_or(QList<GpuDevice>()))
        addItem(device.label(), device.name);
    const DeviceDecision decision = decideDevice(settings, devices);
    const QString chosen = settings.chosen.value_or(QString());
    if (decision.device) {
        setCurrentIndex(findData(decision.device->name));
    } else if (!chosen.isEmpty() && findData(chosen) < 0) {
        // A device chosen earlier that is not there now is shown, not silently replaced.
        addItem(chosen + QStringLiteral(" (not found)"), chosen);
        setCurrentIndex(count() - 1);
    }
    // No value means the probe has not answered; an empty list means it found nothing.
    if (!devices)
        setToolTip(QStringLiteral("Still looking for graphics devices"));
    else if (devices->isEmpty())
        setToolTip(QStringLiteral("No graphics device with a Vulkan driver was found"));
    else
        setToolTip(QStringLiteral("A graphics device runs the recognizer through Vulkan; a "
                                  "software device only shows that the path works"));
}
