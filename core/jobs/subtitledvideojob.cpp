#include "core/jobs/subtitledvideojob.h"

#include "core/jobs/childoutput.h"
#include "platform/filesystem.h"
#include "platform/tempnames.h"

#include <QDateTime>
#include <QFileInfo>

namespace {

// ffmpeg's last lines say why it failed; its log may run long before them.
constexpr qsizetype kErrorTailBytes = 4096;
constexpr qint64 kReadSize = 64 * 1024;

} // namespace

QString SubtitledVideoResult::text() const {
    switch (outcome) {
    case Outcome::Done:
        return QStringLiteral("The subtitled video is ready: %1").arg(outputPath);
    case Outcome::Stopped:
        return QStringLiteral("Stopped; no file was made");
    case Outcome::Failed:
        return errorLine.isEmpty()
                   ? QStringLiteral("ffmpeg could not make the subtitled video")
                   : QStringLiteral("ffmpeg could not make the subtitled video: %1").arg(errorLine);
    case Outcome::FailedToStart:
        break;
    }
    return QStringLiteral("The subtitled video could not be started: %1").arg(errorLine);
}

SubtitledVideoJob::SubtitledVideoJob(SubtitledVideoRequest request,
                                     ProcessRunnerFactory runnerFactory, QObject* parent)
    : QObject(parent)
    , m_request(std::move(request))
    , m_runnerFactory(std::move(runnerFactory)) {}

SubtitledVideoJob::~SubtitledVideoJob() {
    // The child goes before the files it writes and reads.
    const bool wasRunning = m_running;
    m_runner.reset();
    if (wasRunning)
        removePartial();
}

void SubtitledVideoJob::start() {
    const QString extension = m_request.subtitleExtension;
    m_subtitleName.take(m_request.temporaryDirectory, {extension}, m_request.videoPath);
    m_subtitleFile = m_subtitleName.name() + extension;
    if (m_request.mode == subtitledvideo::Mode::Track &&
        subtitledvideo::trackCodec(m_request.outputPath, extension).isEmpty()) {
        conclude({SubtitledVideoResult::Outcome::FailedToStart,
                  QStringLiteral("a %1 file takes no subtitle track (MP4, MOV, MKV and WebM "
                                 "do); burn the subtitles in instead")
                      .arg(QFileInfo(m_request.outputPath).suffix().toUpper()),
                  m_request.outputPath});
        return;
    }
    takePartialName();
    QString error;
    if (!filesystem::writeFileAtomically(m_subtitleFile, m_request.subtitles, &error)) {
        conclude({SubtitledVideoResult::Outcome::FailedToStart,
                  QStringLiteral("the subtitles could not be written to %1: %2")
                      .arg(m_subtitleFile, error),
                  m_request.outputPath});
        return;
    }
    m_arguments = subtitledvideo::arguments(m_request.mode, m_request.videoPath, m_subtitleFile,
                                            m_partialPath);
    m_progress = subtitledvideo::Progress();
    m_errorTail.clear();
    m_stopRequested = false;
    m_startedAt = QDateTime::currentMSecsSinceEpoch();
    m_runner = m_runnerFactory ? m_runnerFactory() : createProcessRunner();
    ProcessRunner* runner = m_runner.get();
    connect(runner, &ProcessRunner::readyRead, this, &SubtitledVideoJob::readOutput);
    connect(runner, &ProcessRunner::finished, this, [this, runner] {
        readOutput(ProcessRunner::Channel::StandardOutput);
        readOutput(ProcessRunner::Channel::StandardError);
        m_running = false;
        using Outcome = SubtitledVideoResult::Outcome;
        SubtitledVideoResult result{Outcome::Failed, QString(), m_request.outputPath};
        if (m_stopRequested) {
            result.outcome = Outcome::Stopped;
        } else if (runner->crashed() || runner->exitCode() != 0) {
            result.errorLine = lastTextLine(m_errorTail);
        } else if (QFileInfo(m_partialPath).size() <= 0) {
            result.errorLine = QStringLiteral("it wrote no file");
        } else {
            QString error;
            if (filesystem::replaceFile(m_partialPath, m_request.outputPath, &error))
                result.outcome = Outcome::Done;
            else
                result.errorLine = QStringLiteral("%1 could not be put in place: %2")
                                       .arg(m_request.outputPath, error);
        }
        if (result.outcome != Outcome::Done)
            removePartial();
        conclude(result);
    });
    connect(runner, &ProcessRunner::failedToStart, this, [this](const QString& message) {
        m_running = false;
        removePartial();
        conclude({SubtitledVideoResult::Outcome::FailedToStart, message, m_request.outputPath});
    });
    m_running = true;
    runner->start(m_request.ffmpegExe, m_arguments, ProcessRunner::Pipes::Separate);
}

void SubtitledVideoJob::stop() {
    if (m_runner && m_running) {
        m_stopRequested = true;
        m_runner->terminate(kStoppedStatus);
    }
}

void SubtitledVideoJob::readOutput(ProcessRunner::Channel channel) {
    bool moved = false;
    while (m_runner->bytesAvailable(channel) > 0) {
        const QByteArray chunk = m_runner->read(channel, kReadSize);
        if (channel == ProcessRunner::Channel::StandardOutput) {
            m_progress.feedProgress(chunk);
            moved = true;
        } else {
            m_progress.feedLog(chunk);
            m_errorTail = (m_errorTail + chunk).right(kErrorTailBytes);
        }
    }
    if (moved && m_running)
        emit progressChanged(
            {m_progress.percent(),
             m_progress.remainingMs(QDateTime::currentMSecsSinceEpoch() - m_startedAt)});
}

void SubtitledVideoJob::takePartialName() {
    const subtitledvideo::PartialName partial = subtitledvideo::partialFor(m_request.outputPath);
    // What a killed run for this output left goes; the files of one that still runs stay.
    tempnames::removeStaleReservations(partial.folder, partial.prefix);
    m_partialName.take(partial.folder, {partial.extension}, m_request.videoPath, partial.prefix);
    m_partialPath = m_partialName.name() + partial.extension;
}

void SubtitledVideoJob::removePartial() {
    if (!m_partialPath.isEmpty())
        filesystem::deleteFile(m_partialPath);
}

void SubtitledVideoJob::conclude(SubtitledVideoResult result) {
    m_subtitleName.release();
    m_partialName.release();
    emit finished(result);
}
