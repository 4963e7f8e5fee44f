#include "core/jobs/conversionjob.h"

#include "core/jobs/childoutput.h"
#include "core/jobs/quoting.h"
#include "platform/filesystem.h"

namespace {

QString wavSuffix() {
    return QStringLiteral(".out.wav");
}

// ffmpeg's last lines say why it failed; its progress may run to megabytes before them.
constexpr qsizetype kErrorTailBytes = 4096;

} // namespace

ConversionJob::ConversionJob(const QString& ffmpegExe, const QString& mediaFile,
                             ProcessRunnerFactory runnerFactory, QObject* parent)
    : QObject(parent)
    , m_ffmpegExe(ffmpegExe)
    , m_mediaFile(mediaFile)
    , m_runnerFactory(std::move(runnerFactory)) {}

ConversionJob::~ConversionJob() {
    // The child must be gone before the WAV it writes is deleted.
    m_runner.reset();
    deleteWav();
}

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

QString ConversionJob::prepare(const QString& temporaryDirectory) {
    deleteWav();
    m_name.take(temporaryDirectory, {wavSuffix()}, m_mediaFile);
    m_wavFile = m_name.name() + wavSuffix();
    filesystem::deleteFile(m_wavFile);
    return m_wavFile;
}

void ConversionJob::start() {
    if (m_wavFile.isEmpty())
        prepare();
    m_runner = m_runnerFactory ? m_runnerFactory() : createProcessRunner();
    ProcessRunner* runner = m_runner.get();
    m_errorTail.clear();
    connect(runner, &ProcessRunner::readyRead, this, &ConversionJob::readOutput);
    connect(runner, &ProcessRunner::finished, this, [this, runner] {
        readOutput(ProcessRunner::Channel::StandardOutput);
        readOutput(ProcessRunner::Channel::StandardError);
        m_running = false;
        const bool converted = !runner->crashed() && runner->exitCode() == 0;
        emit finished({converted, QString(), converted ? QString() : lastTextLine(m_errorTail)});
    });
    connect(runner, &ProcessRunner::failedToStart, this, [this](const QString& message) {
        m_running = false;
        emit finished({false, message, QString()});
    });
    m_running = true;
    runner->start(m_ffmpegExe, argumentList(m_mediaFile, m_wavFile),
                  ProcessRunner::Pipes::Separate);
}

void ConversionJob::stop() {
    if (m_runner && m_running)
        m_runner->terminate(1);
}

void ConversionJob::readOutput(ProcessRunner::Channel channel) {
    while (m_runner->bytesAvailable(channel) > 0) {
        const QByteArray chunk = m_runner->read(channel, kErrorTailBytes);
        if (channel == ProcessRunner::Channel::StandardError)
            m_errorTail = (m_errorTail + chunk).right(kErrorTailBytes);
    }
}

void ConversionJob::deleteWav() {
    if (!m_wavFile.isEmpty() && filesystem::fileExists(m_wavFile))
        filesystem::deleteFile(m_wavFile);
    m_name.release();
}
