/*
 * Runs ffmpeg as a child process to turn a media file into a temporary WAV, and looks after that
 * WAV until this object goes. prepare() takes a name and builds the path from it; start() calls it
 * when there is no path yet, then launches the child. An exit, a crash and a failed start all
 * arrive as finished().
 */
#include "core/conversionjob.h"

#include "core/quoting.h"
#include "platform/filesystem.h"

namespace {

QString wavSuffix() {
    return QStringLiteral(".out.wav");
}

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
    // The previous WAV must go while m_wavFile still holds its path, which is overwritten below.
    deleteWav();
    m_name.take(temporaryDirectory);
    m_wavFile = m_name.name() + wavSuffix();
    // The arguments hold no -y, without which ffmpeg does not simply overwrite an existing file,
    // so the path must be free.
    filesystem::deleteFile(m_wavFile);
    return m_wavFile;
}

void ConversionJob::start() {
    if (m_wavFile.isEmpty())
        prepare();
    m_runner = m_runnerFactory ? m_runnerFactory() : createProcessRunner();
    ProcessRunner* runner = m_runner.get();
    connect(runner, &ProcessRunner::finished, this, [this, runner] {
        // Cleared before the signal, so that a slot calling stop() does not terminate a child that
        // has already ended.
        m_running = false;
        emit finished({!runner->crashed() && runner->exitCode() == 0, QString()});
    });
    connect(runner, &ProcessRunner::failedToStart, this, [this](const QString& message) {
        m_running = false;
        emit finished({false, message});
    });
    m_running = true;
    runner->start(m_ffmpegExe, argumentList(m_mediaFile, m_wavFile), ProcessRunner::Pipes::None);
}

void ConversionJob::stop() {
    if (m_runner && m_running)
        m_runner->terminate(1);
}

void ConversionJob::deleteWav() {
    if (!m_wavFile.isEmpty() && filesystem::fileExists(m_wavFile))
        filesystem::deleteFile(m_wavFile);
    // The name is given up only after the deletion, because the WAV's path was built from it.
    m_name.release();
}
