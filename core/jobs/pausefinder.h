#pragma once

#include "core/jobs/mediapauses.h"
#include "platform/processrunner.h"

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// What a search for pauses found.
struct PauseSearch {
    bool completed = false; // the converter read the whole recording
    QString startFailure;   // the runner's message when the converter could not be started
    QString errorLine;      // the converter's last line on standard error when it failed
    std::optional<double> recordingSeconds; // the length the converter told
    QList<MediaPause> pauses;               // in order; complete only when completed
};
Q_DECLARE_METATYPE(PauseSearch)

// Finds the pauses of a media file with ffmpeg's own silencedetect filter, which decodes the
// sound and writes nothing: a stretch of at least minimum seconds that stays below the noise
// level (in dB under full scale) is a pause. Speech rarely stays under -30 dB for half a
// second between words, and does between sentences.
class PauseFinder final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PauseFinder)
public:
    static constexpr double kNoiseDb = -30;
    static constexpr double kMinimumSeconds = 0.5;

    PauseFinder(const QString& ffmpegExe, const QString& mediaFile,
                ProcessRunnerFactory runnerFactory = {}, QObject* parent = nullptr);
    ~PauseFinder() override;

    static QStringList argumentList(const QString& mediaFile, double noiseDb = kNoiseDb,
                                    double minimumSeconds = kMinimumSeconds);

    void start();
    // Ends the search; finished() follows, not completed, with the pauses found so far.
    void stop();
    // Stops the running search where it is, or lets it go on; false when nothing changed.
    bool setPaused(bool paused);
    bool isRunning() const { return m_running; }
    const QString& mediaFile() const { return m_mediaFile; }

signals:
    void finished(const PauseSearch& search);

private:
    void readOutput(ProcessRunner::Channel channel);

    QString m_ffmpegExe;
    QString m_mediaFile;
    ProcessRunnerFactory m_runnerFactory;
    std::unique_ptr<ProcessRunner> m_runner;
    SilenceReport m_report;
    QByteArray m_errorHead; // where ffmpeg tells the length
    QByteArray m_errorTail;
    bool m_running = false;
};
