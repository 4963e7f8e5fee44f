#pragma once

#include "core/devices/devicechoice.h"
#include "core/jobs/transcriptionoutcome.h"
#include "core/pipeline/transcriptionpipeline.h"

class IniStore;

// Puts where a job runs into its choices: the device's arguments after the others (also in
// the argument string), the recognizer's environment, and the device itself, so that the job
// watches it. devices: what the probe found, none while it has not answered.
void applyDevice(TranscriptionChoices& choices, const std::optional<GpuDevice>& device,
                 const std::optional<QList<GpuDevice>>& devices);

// After a job on a device, the settings learn from it: a success proves the device, a failure
// of the device counts against it. Returns the lines for the log (the device is dropped
// after its second failure in a row).
QStringList recordDeviceOutcome(IniStore& store, const TranscriptionResult& result,
                                const GpuDevice& device);
