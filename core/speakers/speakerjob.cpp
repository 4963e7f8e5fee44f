#include "core/speakers/speakerjob.h"

#include "core/jobs/childoutput.h"
#include "core/jobs/recognizermemory.h"
#include "core/speakers/speakerhelperlines.h"
#include "platform/systemmemory.h"

#include <QFileInfo>

namespace {

// Enough of the helper's standard error for the line that says why it ended.
constexpr qsizetype kErrorsKept = 4096;

// The helper's own reason, without its prefix, or the engine's last line.
QString lastReason(const QString& errors) {
    static const QString prefix = QStringLiteral("varundo: could not find the speakers: ");
    const QStringList lines = errors.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        const QString line = lines.at(i).trimmed();
        if (line.startsWith(prefix))
            return line.mid(prefix.size());
    }
    for (qsizetype i = lines.size() - 1; i >= 0; --i)
        if (!lines.at(i).trimmed().isEmpty())
            return lines.at(i).trimmed();
    return QString();
}

} // namespace

SpeakerJob::SpeakerJob(SpeakerRequest request, ProcessRunnerFactory runnerFactory, QObject* parent)
    : QObject(parent)
    , m_request(std::move(request))
    , m_runnerFactory(std::move(runnerFactory)) {}

SpeakerJob::~SpeakerJob() = default;

QStringList SpeakerJob::arguments() const {
    const SpeakerFinding& finding = m_request.finding;
    return {speakerHelperArgument(),        m_request.wavFile,
            finding.models.segmentation,    finding.models.embedding,
            QString::number(finding.count), QString::number(qMax(1, m_request.threads))};
}

qint64 SpeakerJob::memoryLimitFor(const SpeakerModels& models, const QString& wavFile) {
    return recognizermemory::limitFor(QFileInfo(models.segmentation).size() +
                                          QFileInfo(models.embedding).size(),
                                      QFileInfo(wavFile).size(), systemmemory::physicalBytes());
}

void SpeakerJob::start() {
    m_runner = m_runnerFactory ? m_runnerFactory() : createProcessRunner();
    ProcessRunner* runner = m_runner.get();
    runner->setMemoryLimit(m_request.memoryLimit);
    connect(runner, &ProcessRunner::readyRead, this, [this](ProcessRunner::Channel channel) {
        if (channel == ProcessRunner::Channel::StandardOutput)
            readOutput();
        else
            readErrors();
    });
    connect(runner, &ProcessRunner::finished, this, [this, runner] {
        readOutput();
        readErrors();
        m_running = false;
        SpeakerResult result;
        if (m_stopped) {
            result.outcome = SpeakerResult::Outcome::Halted;
        } else if (runner->exitCode() == 0 && !runner->crashed() && m_speakers >= 0) {
            result.outcome = SpeakerResult::Outcome::Found;
            result.turns = m_turns;
            result.speakers = m_speakers;
        } else {
            result.failure = failureOf(runner->exitCode(), runner->crashed());
        }
        conclude(result);
    });
    connect(runner, &ProcessRunner::failedToStart, this, [this](const QString& message) {
        m_running = false;
        SpeakerResult result;
        result.failure = QStringLiteral("The speaker finder could not be started: %1").arg(message);
        conclude(result);
    });
    m_running = true;
    runner->start(m_request.helperProgram, arguments(), ProcessRunner::Pipes::Separate);
}

bool SpeakerJob::setPaused(bool paused) {
    return m_runner && m_running && (paused ? m_runner->pause() : m_runner->resume());
}

void SpeakerJob::stop() {
    if (!m_runner || !m_running)
        return;
    m_stopped = true;
    m_runner->terminate(kStoppedStatus);
}

QString SpeakerJob::failureOf(int exitCode, bool crashed) const {
    const QString reason = lastReason(m_errors);
    // The helper refused with its reason: models missing or unreadable, the WAV, the engine.
    if (!crashed && exitCode == 1 && !reason.isEmpty())
        return QStringLiteral("The speakers could not be found: %1").arg(reason);
    const QString how = crashed ? QStringLiteral("it ended abnormally (%1)").arg(exitCode)
                                : QStringLiteral("it ended with exit code %1").arg(exitCode);
    QString text = QStringLiteral("The speaker finder failed: %1. The speaker models may be "
                                  "damaged, or not a segmentation and an embedding model of "
                                  "the kind it reads")
                       .arg(how);
    if (!reason.isEmpty())
        text += QStringLiteral("; it said: ") + reason;
    return text;
}

void SpeakerJob::readOutput() {
    const qint64 available = m_runner->bytesAvailable(ProcessRunner::Channel::StandardOutput);
    if (available > 0)
        m_pendingOutput += m_runner->read(ProcessRunner::Channel::StandardOutput, available);
    for (qsizetype end; (end = m_pendingOutput.indexOf('\n')) >= 0;) {
        const SpeakerHelperLine line =
            parseSpeakerHelperLine(QString::fromUtf8(m_pendingOutput.left(end)));
        m_pendingOutput.remove(0, end + 1);
        switch (line.kind) {
        case SpeakerHelperLine::Kind::Progress:
            emit progressChanged(line.done, line.total);
            break;
        case SpeakerHelperLine::Kind::Turn:
            m_turns << line.turn;
            break;
        case SpeakerHelperLine::Kind::Speakers:
            m_speakers = line.speakers;
            break;
        case SpeakerHelperLine::Kind::Other:
            break;
        }
    }
}

void SpeakerJob::readErrors() {
    const qint64 available = m_runner->bytesAvailable(ProcessRunner::Channel::StandardError);
    if (available > 0)
        m_errors += chunkText(m_runner->read(ProcessRunner::Channel::StandardError, available));
    m_errors = m_errors.right(kErrorsKept);
}

void SpeakerJob::conclude(SpeakerResult result) {
    emit finished(result);
}
