/*
 * Runs the recognizer program over one piece and keeps its output, outcome and progress for the
 * owning job. start() configures a runner and launches it; drain() then routes standard output to
 * the kept segments and the progress, and standard error to a bounded tail and the error watch,
 * which can end the process early. Whether the process ends or fails to start, the outcome is set
 * before finished() is emitted, so succeeded(), failure() and errorReport() are meant to be read
 * from that signal on.
 */
#include "core/jobs/piecerecognizer.h"

namespace {

// The codes asked for when the piece is ended by the job; a whole job's are the same.
constexpr int kErrorStatus = 3;
// Enough for everything the recognizer says about its model and the audio before it fails,
// and for its error report at the end.
constexpr qsizetype kHeldErrorBytes = 16 * 1024;

} // namespace

PieceRecognizer::PieceRecognizer(ProcessRunnerFactory runnerFactory, QObject* parent)
    : QObject(parent)
    , m_runnerFactory(std::move(runnerFactory)) {}

PieceRecognizer::~PieceRecognizer() = default;

void PieceRecognizer::start(const QString& whisperExe, const QStringList& arguments,
                            qint64 memoryLimit, const QList<QPair<QString, QString>>& environment,
                            std::optional<double> seconds) {
    m_runner = m_runnerFactory ? m_runnerFactory() : createProcessRunner();
    ProcessRunner* runner = m_runner.get();
    runner->setEnvironmentValue(QStringLiteral("GGML_NO_BACKTRACE"), QStringLiteral("1"));
    runner->setMemoryLimit(memoryLimit);
    for (const auto& [name, value] : environment)
        runner->setEnvironmentValue(name, value);
    connect(runner, &ProcessRunner::readyRead, this, &PieceRecognizer::drain);
    connect(runner, &ProcessRunner::finished, this, [this, runner] {
        // Chunks can still be waiting when the process ends, and an error line among them must
        // reach the watch before success is judged.
        drain(ProcessRunner::Channel::StandardOutput);
        drain(ProcessRunner::Channel::StandardError);
        m_running = false;
        m_exitCode = runner->exitCode();
        m_crashed = runner->crashed();
        // Status 0 alone is not enough: an error line on standard error makes the piece a failure
        // as well.
        m_succeeded = m_errorWatch.errorLine().isEmpty() && !m_crashed && m_exitCode == 0;
        emit finished();
    });
    connect(runner, &ProcessRunner::failedToStart, this, [this](const QString& message) {
        m_running = false;
        m_succeeded = false;
        // Passed through the same watch as the program's own output, so that failure() can give
        // the message as the error line.
        m_errorWatch.inspect(QStringLiteral("error: ") + message + QLatin1Char('\n'));
        emit finished();
    });
    m_running = true;
    m_succeeded = false;
    m_standardOutput.clear();
    m_standardError.clear();
    m_progress.begin(seconds, 0);
    runner->start(whisperExe, arguments, ProcessRunner::Pipes::Separate);
}

void PieceRecognizer::drain(ProcessRunner::Channel channel) {
    // The amount is asked for anew in each round, so bytes that arrive while a chunk is handled
    // are read in the same call.
    for (qint64 available; (available = m_runner->bytesAvailable(channel)) > 0;) {
        const QByteArray chunk = m_runner->read(channel, available);
        if (channel == ProcessRunner::Channel::StandardOutput) {
            m_standardOutput += chunk;
            m_progress.feed(chunk);
            emit progressed();
            continue;
        }
        m_standardError = (m_standardError + chunk).right(kHeldErrorBytes);
        // Terminating does not leave the loop: what is still buffered is read on, and the runner's
        // finished signal settles the outcome.
        if (m_errorWatch.inspect(chunkText(chunk)))
            m_runner->terminate(kErrorStatus);
    }
}

void PieceRecognizer::stop(int exitCode) {
    if (m_runner && m_running)
        m_runner->terminate(exitCode);
}

bool PieceRecognizer::setPaused(bool paused) {
    return m_runner && m_running && (paused ? m_runner->pause() : m_runner->resume());
}

// The error line goes first because it names the cause; once drain() has ended the process over
// it, the status may be no more than the one asked for there.
QString PieceRecognizer::failure() const {
    if (!m_errorWatch.errorLine().isEmpty())
        return m_errorWatch.errorLine();
    if (m_crashed)
        return QStringLiteral("the recognizer of a piece crashed");
    return QStringLiteral("the recognizer of a piece ended with status %1").arg(m_exitCode);
}

QString PieceRecognizer::errorReport(const QString& name) const {
    QStringList held = chunkText(m_standardError).split(QLatin1Char('\n'));
    if (m_standardError.size() >= kHeldErrorBytes)
        held.removeFirst(); // cut off at its start
    QStringList lines;
    for (const QString& line : held)
        if (!line.trimmed().isEmpty())
            lines << name + QStringLiteral(": ") + line.trimmed();
    // Why it failed, where its own lines do not say: a crash, a status, a failure to start.
    if (lines.isEmpty() || m_errorWatch.errorLine().isEmpty())
        lines << name + QStringLiteral(": ") + failure();
    return lines.join(QLatin1Char('\n'));
}

// A piece counts as done only when it has ended and succeeded; a failed or stopped one keeps
// counting just the seconds it had processed.
pieceprogress::Piece PieceRecognizer::progress() const {
    return {m_progress.totalSeconds(), m_progress.processedSeconds(), !m_running && m_succeeded};
}
