#pragma once

#include <QString>

// How a job on a graphics device failed because of the device.
enum class DeviceFailure {
    None,
    BackEndDidNotStart, // the recognizer could not start its Vulkan back end on the device
    OutOfDeviceMemory,
    Crashed, // the recognizer died while it ran on the device
};

// Watches what the recognizer prints during a job on a graphics device: the line that says
// which device it uses, and the reports of a device that cannot do the job. The recognizer
// itself would go on on the processor when its back end does not start; the job must then
// be ended instead, as the user asked for the device.
class DeviceWatch final {
public:
    // True when the child must be ended because of this chunk.
    bool inspect(const QString& chunk);

    // The recognizer's own lines naming the device it runs on, as it printed them.
    const QString& deviceLines() const { return m_deviceLines; }
    // Looks at a last line the recognizer did not end.
    bool finish() { return inspect(QStringLiteral("\n")); }
    // The failure after the run; crashed: the recognizer died of a signal nobody asked for.
    DeviceFailure failure(bool crashed) const;
    // The recognizer's line that reported the failure; empty for a crash with no report.
    const QString& failureLine() const { return m_failureLine; }

private:
    QString m_partialLine;
    QString m_deviceLines;
    QString m_failureLine;
    DeviceFailure m_reported = DeviceFailure::None;
};

// The texts of a device failure, for the log, the status bar and the re-run question.
namespace devicetexts {
QString deviceLine(const QString& deviceLabel);
QString failureReason(DeviceFailure failure);
QString failureLog(DeviceFailure failure, const QString& deviceLabel);
QString failedStatus();
QString rerunCaption();
QString rerunQuestion(DeviceFailure failure, const QString& deviceLabel);
QString rerunLine();
QString droppedNote(const QString& deviceLabel);
} // namespace devicetexts
