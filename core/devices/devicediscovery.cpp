/*
 * Starts a probe in a child process, collects its standard output up to a limit and parses it into
 * a list of graphics devices. A normal exit, a crash and a failed start all meet in conclude(),
 * which stores the reason and the devices before it emits finished(). The timeout does not
 * conclude by itself: it ends the child, and the child's own finished signal then reports it.
 */
#include "core/devices/devicediscovery.h"

#include "platform/vulkandevices.h"

#include <QDir>
#include <QFileInfo>

namespace {

// More than any machine's listing; a probe that prints more is not trusted further.
constexpr qint64 kListingLimit = 64 * 1024;

} // namespace

DeviceDiscovery::DeviceDiscovery(RunnerFactory runnerFactory, QObject* parent)
    : QObject(parent)
    , m_runnerFactory(std::move(runnerFactory)) {
    m_timeout.setSingleShot(true);
    m_timeout.setInterval(kTimeoutMs);
    connect(&m_timeout, &QTimer::timeout, this, [this] {
        // Set before terminate(): the finished handler tests this flag first, so it names the
        // timeout and not the crash or exit code that ending the child brings.
        m_timedOut = true;
        if (m_runner)
            m_runner->terminate(1);
    });
}

DeviceDiscovery::~DeviceDiscovery() {
    if (m_runner)
        m_runner->terminate(1);
}

void DeviceDiscovery::start(const QString& probe, const QStringList& arguments) {
    m_runner = m_runnerFactory ? m_runnerFactory() : createProcessRunner();
    ProcessRunner* runner = m_runner.get();
    connect(runner, &ProcessRunner::readyRead, this,
            [this, runner](ProcessRunner::Channel channel) {
                // Both channels are read, though only standard output is kept.
                const QByteArray bytes = runner->read(channel, runner->bytesAvailable(channel));
                // The size is tested before the chunk is added, so m_listing can pass the limit by
                // part of a chunk. conclude() cuts it back to the limit.
                if (channel == ProcessRunner::Channel::StandardOutput &&
                    m_listing.size() < kListingLimit)
                    m_listing += bytes;
            });
    connect(runner, &ProcessRunner::finished, this, [this, runner] {
        QString failure;
        if (m_timedOut)
            failure = QStringLiteral("the Vulkan loader did not answer within %1 seconds")
                          .arg(kTimeoutMs / 1000);
        else if (runner->crashed())
            failure =
                QStringLiteral("the Vulkan loader crashed (signal %1)").arg(runner->exitCode());
        else if (runner->exitCode() != 0)
            failure = QStringLiteral("the probe ended with exit code %1").arg(runner->exitCode());
        conclude(failure);
    });
    connect(runner, &ProcessRunner::failedToStart, this, [this](const QString& message) {
        conclude(message.isEmpty() ? QStringLiteral("the probe could not be started") : message);
    });
    m_timedOut = false;
    m_failure.clear();
    m_timeout.start();
    runner->start(probe, arguments, ProcessRunner::Pipes::Separate);
}

void DeviceDiscovery::conclude(const QString& failure) {
    m_timeout.stop();
    m_failure = failure;
    // What a failed probe printed may be incomplete, so it is dropped. m_devices is set all the
    // same: devices() then holds a value, which tells a failed probe from one that has not
    // answered.
    if (!failure.isEmpty())
        m_listing.clear();
    m_devices = parseGpuDeviceListing(QString::fromUtf8(m_listing.left(kListingLimit)));
    emit finished(*m_devices);
}

bool DeviceDiscovery::recognizerHasBackEnd(const QString& whisperExe) {
    const QString folder = QFileInfo(QFileInfo(whisperExe).canonicalFilePath()).absolutePath();
    return QFileInfo::exists(QDir(folder).filePath(vulkanModuleFileName()));
}
