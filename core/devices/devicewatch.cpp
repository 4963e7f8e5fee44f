/*
 * Searches the recognizer's output for lines that name the device in use or show that it failed,
 * and words the messages about such a failure. inspect() takes the output in chunks, rebuilds
 * whole lines and remembers the first failure; its return value says whether the child should be
 * ended. failure() joins what was remembered with whether the child crashed, and the functions in
 * devicetexts turn the result into sentences.
 */
#include "core/devices/devicewatch.h"

#include <QStringList>

#include <array>

namespace {

// What the recognizer (whisper.cpp 1.9.1 with ggml's Vulkan back end) prints when its back
// end cannot start on the device, or the device runs out of memory.
constexpr std::array<const char*, 6> kBackEndMarkers{
    "whisper_backend_init_gpu: no GPU found",
    "whisper_backend_init_gpu: failed to initialize",
    "ggml_vulkan: No devices found",
    "ggml_vulkan: Error:",
    "Invalid Vulkan device index",
    "failed to initialize Vulkan",
};
constexpr std::array<const char*, 5> kMemoryMarkers{
    "OutOfDeviceMemory",
    "ggml_vulkan: Device memory allocation of size",
    "ggml_vulkan: Memory allocation of size",
    "failed to allocate Vulkan",
    "ErrorOutOfHostMemory",
};
// This prefix and the next must stand at the start of a line, while the failure markers above may
// stand anywhere in it.
constexpr const char* kDeviceInUse = "whisper_backend_init_gpu: using ";
constexpr const char* kVulkanDevice = "ggml_vulkan: 0 = ";

template <size_t N>
bool containsAny(const QString& line, const std::array<const char*, N>& markers) {
    for (const char* marker : markers) {
        if (line.contains(QLatin1String(marker)))
            return true;
    }
    return false;
}

} // namespace

bool DeviceWatch::inspect(const QString& chunk) {
    bool endChild = false;
    // A line cut between two chunks is looked at once it is whole.
    QStringList lines = (m_partialLine + chunk).split(QLatin1Char('\n'));
    // The last piece is the text after the final newline, empty when the chunk ends with one.
    // "ggml_vulkan: Er" followed by "ror: x\n" is therefore seen once, as "ggml_vulkan: Error: x".
    // split() gives at least one piece even for empty text, so takeLast() has something to take.
    m_partialLine = lines.takeLast();
    for (QString line : lines) {
        line = line.trimmed();
        if (line.startsWith(QLatin1String(kDeviceInUse)) ||
            line.startsWith(QLatin1String(kVulkanDevice)))
            m_deviceLines += (m_deviceLines.isEmpty() ? QString() : QStringLiteral("\n")) + line;
        // Only the first failure counts, as later ones may just follow from it. Device lines are
        // still collected above.
        if (m_reported != DeviceFailure::None)
            continue;
        // Memory markers are tested first because a line can hold both kinds: "ggml_vulkan: Error:
        // OutOfDeviceMemory" would otherwise count as a back end that did not start. This branch
        // leaves endChild false, so the child is not ended for it.
        if (containsAny(line, kMemoryMarkers)) {
            m_reported = DeviceFailure::OutOfDeviceMemory;
            m_failureLine = line;
        } else if (containsAny(line, kBackEndMarkers)) {
            m_reported = DeviceFailure::BackEndDidNotStart;
            m_failureLine = line;
            endChild = true;
        }
    }
    return endChild;
}

DeviceFailure DeviceWatch::failure(bool crashed) const {
    // A printed reason outranks the crash: a child that reports lack of memory and then crashes
    // counts as out of memory.
    if (m_reported != DeviceFailure::None)
        return m_reported;
    return crashed ? DeviceFailure::Crashed : DeviceFailure::None;
}

namespace devicetexts {

QString deviceLine(const QString& deviceLabel) {
    return QStringLiteral("Device: ") + deviceLabel;
}

// Each reason is a clause without a capital or full stop, because the callers put it after a colon
// and add the punctuation. None gives an empty string.
QString failureReason(DeviceFailure failure) {
    switch (failure) {
    case DeviceFailure::BackEndDidNotStart:
        return QStringLiteral("the transcription program could not start its Vulkan back end on "
                              "it");
    case DeviceFailure::OutOfDeviceMemory:
        return QStringLiteral("it ran out of memory");
    case DeviceFailure::Crashed:
        return QStringLiteral("the transcription program crashed while it ran on it");
    case DeviceFailure::None:
        break;
    }
    return QString();
}

QString failureLog(DeviceFailure failure, const QString& deviceLabel) {
    // Both values go into one arg() call, so a "%2" inside the label is not taken for a
    // placeholder.
    return QStringLiteral("The job failed on the device %1: %2.")
        .arg(deviceLabel, failureReason(failure));
}

QString failedStatus() {
    return QStringLiteral("Transcription failed on the graphics device");
}

QString rerunCaption() {
    return QStringLiteral("The graphics device failed");
}

QString rerunQuestion(DeviceFailure failure, const QString& deviceLabel) {
    return QStringLiteral("The transcription failed on the device %1: %2.\n\nDo you want to "
                          "transcribe the same file again on the processor?")
        .arg(deviceLabel, failureReason(failure));
}

QString rerunLine() {
    return QStringLiteral("Transcribing the same file again on the processor");
}

// The word "twice" is fixed text and must agree with kDeviceFailuresToDrop, which is 2.
QString droppedNote(const QString& deviceLabel) {
    return QStringLiteral("The device %1 failed twice in a row: later jobs run on the processor "
                          "until you choose the device again in Settings.")
        .arg(deviceLabel);
}

} // namespace devicetexts
