#pragma once

#include "core/devices/devicechoice.h"

#include <QComboBox>

#include <optional>

// Where the recognizer runs: "Processor" or a graphics device by name, a software device
// marked as one. It starts at the device the next job would use, and tells whether the user
// picked an entry, since only a choice of the user's is stored.
class DeviceCombo final : public QComboBox {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DeviceCombo)
public:
    explicit DeviceCombo(QWidget* parent = nullptr);

    // devices: what the probe found; none while it has not answered.
    void setDevices(const std::optional<QList<GpuDevice>>& devices, const DeviceSettings& settings);
    bool wasChosen() const { return m_chosen; }
    // The device's name; empty for the processor.
    QString chosenName() const { return currentData().toString(); }

private:
    bool m_chosen = false;
};
