/*
 * Runs ffmpeg's silencedetect filter over one media file and turns what it prints on standard
 * error into a PauseSearch. start() resets the collected state, creates a runner and connects its
 * signals before launching it; readOutput() then feeds each chunk to the silence report and keeps
 * the beginning and the end of the text. When the process ends, the recording's length is looked
 * for in those two parts, and finished() carries the result. A process that could not be started
 * ends in finished() too, with only the failure message set.
 */
#include "core/jobs/pausefinder.h"

#include "core/jobs/childoutput.h"
#include "core/jobs/conversionjob.h"

namespace {

// Also the size of one read in readOutput(), so a single chunk never holds more than the tail can
// keep.
constexpr qsizetype kErrorTailBytes = 4096;
constexpr qsizetype kErrorHeadBytes = 65536;

// The input's length as ffmpeg told it before decoding, or, for an input that does not tell
// ("Duration: N/A"), how far its last report says it decoded ("time=01:02:03.45").
std::optional<double> lengthIn(const QByteArray& head, const QByteArray& tail) {
    if (const std::optional<double> told = ConversionJob::durationIn(head))
        return told;
    const qsizetype at = tail.lastIndexOf("time=");
    if (at < 0)
        return std::nullopt;
    // The 5 skips "time=" itself; the clock runs to the next space or, without one, to the end of
    // the tail.
    QByteArray clock = tail.mid(at + 5);
    clock.truncate(clock.indexOf(' ') < 0 ? clock.size() : clock.indexOf(' '));
    const QList<QByteArray> parts = clock.trimmed().split(':');
    // A clock such as "N/A" has no three parts, and the length then stays unknown.
    if (parts.size() != 3)
        return std::nullopt;
    // 01:02:03.45 gives 1 * 3600 + 2 * 60 + 3.45 = 3723.45 seconds.
    return parts[0].toDouble() * 3600 + parts[1].toDouble() * 60 + parts[2].toDouble();
}

} // namespace

PauseFinder::PauseFinder(const QString& ffmpegExe, const QString& mediaFile,
                         ProcessRunnerFactory runnerFactory, QObject* parent)
    : QObject(parent)
    , m_ffmpegExe(ffmpegExe)
    , m_mediaFile(mediaFile)
    , m_runnerFactory(std::move(runnerFactory)) {}

PauseFinder::~PauseFinder() = default;

QStringList PauseFinder::argumentList(const QString& mediaFile, double noiseDb,
                                      double minimumSeconds) {
    // Without its progress lines ffmpeg's standard error holds the length and the pauses.
    return {QStringLiteral("-nostdin"),
            QStringLiteral("-hide_banner"),
            QStringLiteral("-nostats"),
            QStringLiteral("-i"),
            mediaFile,
            QStringLiteral("-vn"),
            QStringLiteral("-sn"),
            QStringLiteral("-dn"),
            QStringLiteral("-af"),
            QStringLiteral("silencedetect=noise=%1dB:d=%2")
                .arg(QString::number(noiseDb), QString::number(minimumSeconds)),
            QStringLiteral("-f"),
            QStringLiteral("null"),
            QStringLiteral("-")};
}

void PauseFinder::start() {
    m_report = SilenceReport();
    m_errorHead.clear();
    m_errorTail.clear();
    m_runner = m_runnerFactory ? m_runnerFactory() : createProcessRunner();
    ProcessRunner* runner = m_runner.get();
    connect(runner, &ProcessRunner::readyRead, this, &PauseFinder::readOutput);
    connect(runner, &ProcessRunner::finished, this, [this, runner] {
        // Output may still be waiting when the process ends. Draining both channels first brings
        // the last lines into the report, the head and the tail before they are evaluated below.
        readOutput(ProcessRunner::Channel::StandardOutput);
        readOutput(ProcessRunner::Channel::StandardError);
        m_running = false;
        PauseSearch search;
        search.completed = !runner->crashed() && runner->exitCode() == 0;
        if (!search.completed)
            search.errorLine = lastTextLine(m_errorTail);
        search.recordingSeconds = lengthIn(m_errorHead, m_errorTail);
        // The length is handed on only from a completed run; -1 stands for a run that failed or a
        // length that was not found.
        search.pauses =
            m_report.pauses(search.completed ? search.recordingSeconds.value_or(-1) : -1);
        emit finished(search);
    });
    connect(runner, &ProcessRunner::failedToStart, this, [this](const QString& message) {
        m_running = false;
        PauseSearch search;
        search.startFailure = message;
        emit finished(search);
    });
    // Set before the launch, so that a start failure reported from within start() leaves it false.
    m_running = true;
    runner->start(m_ffmpegExe, argumentList(m_mediaFile), ProcessRunner::Pipes::Separate);
}

bool PauseFinder::setPaused(bool paused) {
    return m_running && (paused ? m_runner->pause() : m_runner->resume());
}

void PauseFinder::stop() {
    if (m_runner && m_running)
        m_runner->terminate(1);
}

void PauseFinder::readOutput(ProcessRunner::Channel channel) {
    // Standard output is read as well and dropped, because the loop ends only when the channel is
    // empty.
    while (m_runner->bytesAvailable(channel) > 0) {
        const QByteArray chunk = m_runner->read(channel, kErrorTailBytes);
        if (channel != ProcessRunner::Channel::StandardError)
            continue;
        m_report.feed(chunk);
        m_errorTail = (m_errorTail + chunk).right(kErrorTailBytes);
        // Only the room that is left gets filled: with 65000 bytes held, 536 more are taken, and
        // after that the head no longer changes.
        if (m_errorHead.size() < kErrorHeadBytes)
            m_errorHead += chunk.left(kErrorHeadBytes - m_errorHead.size());
    }
}
