#pragma once

#include "core/devices/gpudevice.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

class IniStore;

// What the settings file says about the devices: the user's choice and what jobs on this
// machine have shown.
struct DeviceSettings {
    // "device": the chosen device's name, empty for the processor; none when never chosen.
    std::optional<QString> chosen;
    // "proven device": a graphics card (never a software device) a job has succeeded on.
    QString proven;
    // "device failures": the device jobs that failed in a row since the last success or the
    // last choice.
    int failuresInRow = 0;
};

// A device that failed this many times in a row is no longer used until it is chosen again.
inline constexpr int kDeviceFailuresToDrop = 2;

DeviceSettings readDeviceSettings(const IniStore& store);
// The user chose in the settings window (empty: the processor); a new choice starts the
// failure count afresh.
void storeDeviceChoice(IniStore& store, const QString& deviceName);
// A job on the device succeeded: a graphics card becomes the proven one.
void recordDeviceSuccess(IniStore& store, const GpuDevice& device);
// A job on the device failed on the device path; returns the failures in a row now.
int recordDeviceFailure(IniStore& store, const GpuDevice& device);

// Where the next job runs: a device, or the processor (none). note explains, for the log,
// why a chosen device is not used.
struct DeviceDecision {
    std::optional<GpuDevice> device;
    QString note;
};
// devices: what the probe found; none while it has not answered.
DeviceDecision decideDevice(const DeviceSettings& settings,
                            const std::optional<QList<GpuDevice>>& devices);

// The recognizer's options for a job: on a device, only that device made visible to the
// recognizer and "-dev 0" (and no flash attention on a software device); on the processor, "-ng"
// whenever the recognizer could take a graphics card by itself (it does so by default), or might,
// because the probe has not answered.
struct DeviceArguments {
    QStringList arguments;
    QList<QPair<QString, QString>> environment;
};
DeviceArguments deviceArguments(const std::optional<GpuDevice>& device,
                                const std::optional<QList<GpuDevice>>& devices);
