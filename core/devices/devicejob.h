#pragma once

#include "core/devices/devicechoice.h"
#include "core/devices/devicewatch.h"
#include "core/jobs/transcriptionoutcome.h"
#include "core/pipeline/transcriptionpipeline.h"

// Puts where a job runs into its choices: the device's arguments after the others (also in
// the argument string), the recognizer's environment, and the device itself, so that the
// pipeline watches the job on it. devices: what the probe found, none while it has not
// answered.
void applyDevice(TranscriptionChoices& choices, const std::optional<GpuDevice>& device,
                 const std::optional<QList<GpuDevice>>& devices);

// The result of a job on a device: a failure of the device path is reported as one, with
// what the recognizer said; any other result stays as it was.
TranscriptionResult deviceResult(TranscriptionResult result, const GpuDevice& device,
                                 const DeviceWatch& watch);

class Dialogs;
class IniStore;

// After a job on a device: the settings learn from it, and after a failure of the device the
// user is asked whether to run the same file again on the processor (without dialogs, as
// when the window is closing, nobody is asked).
struct DeviceJobEnd {
    QStringList logLines;
    bool runAgainOnProcessor = false;
};
DeviceJobEnd concludeDeviceJob(const TranscriptionResult& result, const GpuDevice& device,
                               IniStore& store, Dialogs* dialogs);
