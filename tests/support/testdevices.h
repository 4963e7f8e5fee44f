#pragma once

#include "core/devices/gpudevice.h"

// Devices as the probe would list them, for tests that need no real one.
inline GpuDevice testDevice(int loaderIndex, GpuDevice::Kind kind, const char* name) {
    GpuDevice device;
    device.loaderIndex = loaderIndex;
    device.kind = kind;
    device.name = QString::fromUtf8(name);
    return device;
}

inline const GpuDevice kSoftwareDevice =
    testDevice(0, GpuDevice::Kind::Cpu, "llvmpipe (LLVM 15.0.6, 256 bits)");
