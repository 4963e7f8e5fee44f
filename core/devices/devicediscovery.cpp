#include "core/devices/devicediscovery.h"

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
                const QByteArray bytes = runner->read(channel, runner->bytesAvailable(channel));
                if (channel == ProcessRunner::Channel::StandardOutput &&
                    m_listing.size() < kListingLimit)
                    m_listing += bytes;
            });
    connect(runner, &ProcessRunner::finished, this, [this, runner] {
        if (runner->crashed() || runner->exitCode() != 0)
            m_listing.clear();
        conclude();
    });
    connect(runner, &ProcessRunner::failedToStart, this, [this] {
        m_listing.clear();
        conclude();
    });
    m_timeout.start();
    runner->start(probe, arguments, ProcessRunner::Pipes::Separate);
}

void DeviceDiscovery::conclude() {
    m_timeout.stop();
    m_devices = parseGpuDeviceListing(QString::fromUtf8(m_listing.left(kListingLimit)));
    emit finished(*m_devices);
}
