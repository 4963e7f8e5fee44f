#pragma once

#include "core/devices/gpudevice.h"
#include "platform/processrunner.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

// Finds the graphics devices without holding up the program: a probe in a child process
// asks the Vulkan loader (whose drivers take tens of milliseconds to load) and prints the
// device listing, which arrives through the runner's signals.
class DeviceDiscovery final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DeviceDiscovery)
public:
    using RunnerFactory = std::function<std::unique_ptr<ProcessRunner>()>;
    // A probe that has not answered by then is ended and counts as finding nothing.
    static constexpr int kTimeoutMs = 10000;

    explicit DeviceDiscovery(RunnerFactory runnerFactory = {}, QObject* parent = nullptr);
    ~DeviceDiscovery() override;

    // Whether the recognizer can run on a graphics device at all: its Vulkan back end lies
    // beside it (in its own folder, wherever a link to it lies). Without, none is looked for.
    static bool recognizerHasBackEnd(const QString& whisperExe);

    void start(const QString& probe, const QStringList& arguments);
    // None until the probe has answered.
    const std::optional<QList<GpuDevice>>& devices() const { return m_devices; }
    // Once finished: why the probe gave no listing (it did not answer, crashed, failed or
    // could not be started); empty when it answered, also with no device.
    const QString& failure() const { return m_failure; }

signals:
    void finished(const QList<GpuDevice>& devices);

private:
    void conclude(const QString& failure);

    RunnerFactory m_runnerFactory;
    std::unique_ptr<ProcessRunner> m_runner;
    QTimer m_timeout;
    QByteArray m_listing;
    std::optional<QList<GpuDevice>> m_devices;
    QString m_failure;
    bool m_timedOut = false;
};
