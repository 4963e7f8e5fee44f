#pragma once

#include <QList>
#include <QString>

// A graphics device as the Vulkan loader lists it.
struct GpuDevice {
    // The device types of Vulkan; a Cpu device is a software renderer such as lavapipe.
    enum class Kind { Other, Integrated, Discrete, Virtual, Cpu };

    // Its place in the loader's list: the index the recognizer's GGML_VK_VISIBLE_DEVICES takes.
    int loaderIndex = 0;
    Kind kind = Kind::Other;
    QString name;

    // A software device does the graphics work on the processor: it is never chosen by
    // itself, and it is slower than the processor back end.
    bool isSoftware() const;
    // The name shown to the user; a software device says that it is one.
    QString label() const;

    bool operator==(const GpuDevice& other) const {
        return loaderIndex == other.loaderIndex && kind == other.kind && name == other.name;
    }
};

// The device probe's answer, one device a line: "index<TAB>kind<TAB>name", kind one of
// "other", "integrated", "discrete", "virtual", "cpu".
QString gpuDeviceListing(const QList<GpuDevice>& devices);
// Reads that answer; lines that do not fit are skipped.
QList<GpuDevice> parseGpuDeviceListing(const QString& text);
// The first device of that name, or null.
const GpuDevice* findGpuDevice(const QList<GpuDevice>& devices, const QString& name);
