#include "core/conversionjob.h"

#include "platform/processrunner.h"

namespace {

QString quoted(const QString& text) {
    return QLatin1Char('"') + text + QLatin1Char('"');
}

} // namespace

ConversionJob::ConversionJob(QObject* parent)
    : QObject(parent) {}

ConversionJob::~ConversionJob() = default;

QString ConversionJob::argumentText(const QString& mediaFile, const QString& wavFile) {
    return QStringLiteral(" -i ") + quoted(mediaFile) + QStringLiteral(" -ar 16000 -ac 2 ") +
           quoted(wavFile);
}

QStringList ConversionJob::argumentList(const QString& mediaFile, const QString& wavFile) {
    return {QStringLiteral("-i"),
            mediaFile,
            QStringLiteral("-ar"),
            QStringLiteral("16000"),
            QStringLiteral("-ac"),
            QStringLiteral("2"),
            wavFile};
}

void ConversionJob::start(const QString& ffmpegExe, const QString& mediaFile,
                          const QString& wavFile) {
    m_runner = createProcessRunner();
    ProcessRunner* runner = m_runner.get();
    connect(runner, &ProcessRunner::finished, this, [this, runner] {
        m_running = false;
        emit finished(!runner->crashed() && runner->exitCode() == 0);
    });
    connect(runner, &ProcessRunner::failedToStart, this, [this](const QString& message) {
        m_running = false;
        emit failedToStart(message);
    });
    m_running = true;
    runner->start(ffmpegExe, argumentList(mediaFile, wavFile), ProcessRunner::Pipes::None);
}

void ConversionJob::stop() {
    if (m_runner)
        m_runner->terminate(1);
}

bool ConversionJob::isRunning() const {
    return m_running;
}
