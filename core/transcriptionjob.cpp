#include "core/transcriptionjob.h"

#include "platform/processrunner.h"

#include <QIODevice>

TranscriptionJob::TranscriptionJob(QObject* parent)
    : QObject(parent) {}

TranscriptionJob::~TranscriptionJob() = default;

void TranscriptionJob::start(const QString& whisperExe, const QStringList& arguments,
                             QIODevice* rawLog) {
    m_rawLog = rawLog;
    m_errorWatch = ErrorWatch();
    m_runner = createProcessRunner();
    ProcessRunner* runner = m_runner.get();
    // A broken model makes the recognizer abort with a backtrace on standard output, which
    // would land in the transcript's raw log.
    runner->setEnvironmentValue(QStringLiteral("GGML_NO_BACKTRACE"), QStringLiteral("1"));
    connect(runner, &ProcessRunner::readyRead, this, [this](ProcessRunner::Channel channel) {
        if (channel == ProcessRunner::Channel::StandardOutput)
            drainStandardOutput();
        else
            drainStandardError();
    });
    connect(runner, &ProcessRunner::finished, this, [this, runner] {
        drainStandardOutput();
        drainStandardError();
        m_running = false;
        const int status = errorLine().isEmpty() ? runner->exitCode() : kErrorStatus;
        emit finished(status, errorLine().isEmpty() && runner->crashed());
    });
    connect(runner, &ProcessRunner::failedToStart, this, [this](const QString& message) {
        m_running = false;
        emit failedToStart(message);
    });
    m_running = true;
    runner->start(whisperExe, arguments, ProcessRunner::Pipes::Separate);
}

void TranscriptionJob::stop() {
    if (m_runner && m_running)
        m_runner->terminate(kStoppedStatus);
}

bool TranscriptionJob::isRunning() const {
    return m_running;
}

QByteArray TranscriptionJob::nextChunk(ProcessRunner::Channel channel) {
    const qint64 available = m_runner->bytesAvailable(channel);
    return available > 0 ? m_runner->read(channel, qMin(available, kChunkSize)) : QByteArray();
}

void TranscriptionJob::drainStandardOutput() {
    for (QByteArray chunk;
         !(chunk = nextChunk(ProcessRunner::Channel::StandardOutput)).isEmpty();) {
        if (m_rawLog)
            m_rawLog->write(chunk);
        emit standardOutput(chunk);
        emit output(chunkText(chunk));
    }
}

void TranscriptionJob::drainStandardError() {
    for (QByteArray chunk; !(chunk = nextChunk(ProcessRunner::Channel::StandardError)).isEmpty();) {
        const QString text = chunkText(chunk);
        emit output(text);
        if (m_errorWatch.inspect(text))
            m_runner->terminate(kErrorStatus);
    }
}
