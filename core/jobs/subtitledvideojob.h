#pragma once

#include "core/jobs/subtitledvideo.h"
#include "core/jobs/temporaryname.h"
#include "platform/processrunner.h"

#include <QByteArray>
#include <QMetaType>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

// What one run of ffmpeg that puts subtitles into a video is given.
struct SubtitledVideoRequest {
    QString ffmpegExe;
    QString videoPath;
    // The subtitles as they are to appear (the viewer's corrected text), and the extension of
    // their format (".srt", ".vtt" or ".ass").
    QByteArray subtitles;
    QString subtitleExtension;
    QString outputPath;
    subtitledvideo::Mode mode = subtitledvideo::Mode::Track;
    QString temporaryDirectory; // for the subtitles' copy; empty: the system's
};

struct SubtitledVideoResult {
    enum class Outcome {
        Done,          // the new file is in place
        Stopped,       // stopped on request; nothing was left behind
        Failed,        // ffmpeg failed: errorLine says why
        FailedToStart, // ffmpeg could not be started, or the subtitles not written
    };
    Outcome outcome = Outcome::FailedToStart;
    QString errorLine; // ffmpeg's last line on standard error, or the reason
    QString outputPath;

    // One sentence for the user.
    QString text() const;
};
Q_DECLARE_METATYPE(SubtitledVideoResult)

struct SubtitledVideoProgress {
    std::optional<int> percent;
    std::optional<qint64> remainingMs;
};
Q_DECLARE_METATYPE(SubtitledVideoProgress)

// One subtitled copy of a video. It owns everything its run creates: the copy of the
// subtitles in the temporary folder (ffmpeg reads a file), and the partial output beside the
// output under a name of this run's own, which becomes the output only once ffmpeg has ended
// well and is deleted otherwise.
// The video itself is only read.
class SubtitledVideoJob final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SubtitledVideoJob)
public:
    static constexpr int kStoppedStatus = 255;

    explicit SubtitledVideoJob(SubtitledVideoRequest request,
                               ProcessRunnerFactory runnerFactory = {}, QObject* parent = nullptr);
    ~SubtitledVideoJob() override;

    void start();
    void stop();
    bool isRunning() const { return m_running; }
    const SubtitledVideoRequest& request() const { return m_request; }
    // The arguments of the last start, for the log.
    const QStringList& arguments() const { return m_arguments; }

signals:
    void progressChanged(const SubtitledVideoProgress& progress);
    void finished(const SubtitledVideoResult& result);

private:
    void readOutput(ProcessRunner::Channel channel);
    void conclude(SubtitledVideoResult result);
    void takePartialName();
    void removePartial();

    SubtitledVideoRequest m_request;
    ProcessRunnerFactory m_runnerFactory;
    TemporaryName m_subtitleName;
    TemporaryName m_partialName;
    QString m_subtitleFile;
    QString m_partialPath;
    QStringList m_arguments;
    std::unique_ptr<ProcessRunner> m_runner;
    subtitledvideo::Progress m_progress;
    QByteArray m_errorTail;
    qint64 m_startedAt = 0;
    bool m_running = false;
    bool m_stopRequested = false;
};
