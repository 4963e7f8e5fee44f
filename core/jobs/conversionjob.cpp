#include "core/jobs/conversionjob.h"

#include "core/jobs/childoutput.h"
#include "core/jobs/quoting.h"
#include "platform/filesystem.h"

#include <QRegularExpression>
#include <QTimer>

#include <algorithm>

namespace {

QString wavSuffix() {
    return QStringLiteral(".out.wav");
}

// ffmpeg's last lines say why it failed; its progress may run to megabytes before them.
constexpr qsizetype kErrorTailBytes = 4096;
// ffmpeg tells the input's length before it converts anything.
constexpr qsizetype kErrorHeadBytes = 65536;
// A WAV's sizes are 32-bit: the RIFF size (36 bytes of header and the data) must fit.
constexpr qint64 kWavLimitBytes = 4294967295LL - 36;
// The bytes of a second of the recognizer's WAV, per channel.
constexpr double kBytesPerChannelSecond = 16000.0 * 2.0;
// How far before a part the converter starts decoding: decoders of compressed audio need
// some of what comes before a position to give its samples as they are in a whole run.
constexpr qint64 kLeadInMs = 1000;

// "12.345": milliseconds as ffmpeg's seconds, exactly.
QString secondsText(qint64 ms) {
    return QStringLiteral("%1.%2").arg(ms / 1000).arg(ms % 1000, 3, 10, QLatin1Char('0'));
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

QStringList ConversionJob::argumentList(const QString& mediaFile, const QString& wavFile,
                                        int channels) {
    return {QStringLiteral("-i"),
            mediaFile,
            QStringLiteral("-ar"),
            QStringLiteral("16000"),
            QStringLiteral("-ac"),
            QString::number(channels),
            wavFile};
}

QStringList ConversionJob::argumentList(const QString& mediaFile, const QString& wavFile,
                                        int channels, const MediaPart& part) {
    const qint64 fromMs = std::max<qint64>(0, part.fromMs);
    const qint64 seekMs = std::max<qint64>(0, fromMs - kLeadInMs);
    QStringList arguments = argumentList(mediaFile, wavFile, channels);
    arguments.insert(arguments.size() - 1, QStringLiteral("-ss"));
    arguments.insert(arguments.size() - 1, secondsText(fromMs - seekMs));
    arguments.insert(arguments.size() - 1, QStringLiteral("-t"));
    arguments.insert(arguments.size() - 1, secondsText(std::max<qint64>(0, part.toMs - fromMs)));
    return QStringList{QStringLiteral("-ss"), secondsText(seekMs)} + arguments;
}

qint64 ConversionJob::wavLimitBytes() {
    return kWavLimitBytes;
}

bool ConversionJob::passesWavLimit(double seconds, int channels, qint64 limitBytes) {
    return seconds * kBytesPerChannelSecond * channels > double(limitBytes);
}

double ConversionJob::secondsUnderLimit(int channels, qint64 limitBytes) {
    return double(limitBytes) / (kBytesPerChannelSecond * channels);
}

void ConversionJob::setPiece(const MediaPiece& piece, bool last, int channels) {
    // The last piece takes all to the end, whatever the length told was short of.
    const qint64 endMs = qint64(piece.endSeconds * 1000) + (last ? 60000 : 0);
    m_part = MediaPart{qint64(piece.startSeconds * 1000), endMs};
    m_channels = channels;
}

std::optional<double> ConversionJob::durationIn(const QByteArray& standardError) {
    static const QRegularExpression duration(
        QStringLiteral("Duration: (\\d+):(\\d\\d):(\\d\\d(?:\\.\\d+)?)"));
    const QRegularExpressionMatch match = duration.match(QString::fromUtf8(standardError));
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1).toDouble() * 3600 + match.captured(2).toDouble() * 60 +
           match.captured(3).toDouble();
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
    m_errorHead.clear();
    m_recordingSeconds.reset();
    m_needsPieces = false;
    connect(runner, &ProcessRunner::readyRead, this, &ConversionJob::readOutput);
    connect(runner, &ProcessRunner::finished, this, [this, runner] {
        readOutput(ProcessRunner::Channel::StandardOutput);
        readOutput(ProcessRunner::Channel::StandardError);
        if (m_restarting) {
            // The runner that emits this must not be destroyed inside its own signal.
            QTimer::singleShot(0, this, &ConversionJob::restartWithOneChannel);
            return;
        }
        m_running = false;
        m_paused = false;
        ConversionResult result;
        result.needsPieces = m_needsPieces;
        result.converted = m_needsPieces || (!runner->crashed() && runner->exitCode() == 0);
        if (!result.converted)
            result.errorLine = lastTextLine(m_errorTail);
        result.mono = result.converted && !m_needsPieces && !m_part && m_channels == 1;
        result.recordingSeconds = m_recordingSeconds;
        if (m_needsPieces) // the converter was ended before it wrote anything worth keeping
            filesystem::deleteFile(m_wavFile);
        emit finished(result);
    });
    connect(runner, &ProcessRunner::failedToStart, this, [this](const QString& message) {
        m_running = false;
        m_paused = false;
        ConversionResult result;
        result.startFailure = message;
        emit finished(result);
    });
    m_running = true;
    runner->start(m_ffmpegExe,
                  m_part ? argumentList(m_mediaFile, m_wavFile, m_channels, *m_part)
                         : argumentList(m_mediaFile, m_wavFile, m_channels),
                  ProcessRunner::Pipes::Separate);
}

void ConversionJob::stop() {
    m_restarting = false;
    if (m_runner && m_running)
        m_runner->terminate(1);
}

void ConversionJob::watchLength(const QByteArray& chunk) {
    // The length told is the whole recording's, not the part's.
    if (m_part || m_restarting || m_needsPieces || m_errorHead.size() >= kErrorHeadBytes)
        return;
    m_errorHead += chunk.left(kErrorHeadBytes - m_errorHead.size());
    const std::optional<double> seconds = durationIn(m_errorHead);
    if (!seconds)
        return;
    m_errorHead.resize(kErrorHeadBytes); // known: no need to look further
    m_recordingSeconds = seconds;
    if (!passesWavLimit(*seconds, m_channels, m_wavLimit))
        return;
    if (m_channelsNeeded < m_channels && !passesWavLimit(*seconds, 1, m_wavLimit)) {
        m_channels = 1;
        m_restarting = true;
    } else {
        m_needsPieces = true;
    }
    m_runner->terminate(1);
}

void ConversionJob::restartWithOneChannel() {
    if (!m_restarting) { // stopped meanwhile
        m_running = false;
        m_paused = false;
        emit finished({});
        return;
    }
    m_restarting = false;
    m_runner.reset();
    filesystem::deleteFile(m_wavFile);
    start();
    // Paused while the first converter was ending: the one that starts again waits too.
    if (m_paused)
        m_runner->pause();
}

bool ConversionJob::setPaused(bool paused) {
    if (!m_running || paused == m_paused)
        return false;
    // While the first converter ends for the restart, the answer is for the one that follows.
    if (!m_restarting && !(paused ? m_runner->pause() : m_runner->resume()))
        return false;
    m_paused = paused;
    return true;
}

void ConversionJob::readOutput(ProcessRunner::Channel channel) {
    while (m_runner->bytesAvailable(channel) > 0) {
        const QByteArray chunk = m_runner->read(channel, kErrorTailBytes);
        if (channel == ProcessRunner::Channel::StandardError) {
            m_errorTail = (m_errorTail + chunk).right(kErrorTailBytes);
            watchLength(chunk);
        }
    }
}

void ConversionJob::deleteWav() {
    if (!m_wavFile.isEmpty() && filesystem::fileExists(m_wavFile))
        filesystem::deleteFile(m_wavFile);
    m_name.release();
}
